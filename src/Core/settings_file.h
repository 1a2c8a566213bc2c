#pragma once
// Key=value settings files ("kelodravvn.settings", "resolution.settings"): every line's key and
// value, untrimmed and case-sensitive, with the value's text, integer and float forms. A later line
// with the same key wins.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct settings_entry_t {
    std::string text;    // exactly as written after the first equals sign
    int32_t integer = 0; // read as atoi reads, saturated to the 32-bit range
    float number = 0.0f; // read as atof reads
};

// Settings files are a few lines long. A larger one is not a settings file (a device, a wrong
// file) and is refused rather than read into memory without end.
constexpr size_t settings_file_max_size = 1u << 20;

class settings_file_t {
public:
    // Adds the file's entries; false, with nothing changed, when the file cannot be read or is
    // larger than settings_file_max_size.
    bool load(const char* path);
    // Adds the entries of a file's bytes.
    void parse(std::string_view bytes);

    int32_t get_int(const std::string& key) const;
    // Stores the integer in `destination` when the key is present.
    bool get_int_if_present(int32_t& destination, const std::string& key) const;
    float get_float(const std::string& key) const;
    const settings_entry_t* find(const std::string& key) const;

    const std::map<std::string, settings_entry_t>& entries() const { return entries_; }

private:
    std::map<std::string, settings_entry_t> entries_;
};

// atoi with the overflow defined: leading white space, a sign and the leading digits, clamped to
// the 32-bit range; 0 when there are no digits.
int32_t read_int_saturating(const char* text);
