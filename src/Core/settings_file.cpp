/*
 * Reads key=value text into a map and answers typed lookups from it. load collects the whole file
 * before calling parse, so a failed read leaves the entries alone. parse converts each value to
 * its integer and float forms once, and the getters only pick a stored form. Several files can be
 * loaded into one object, later ones replacing equal keys.
 */
#include "Core/settings_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

int32_t read_int_saturating(const char* text) {
    long long value = std::strtoll(text, nullptr, 10); // saturates at the 64-bit range
    // The 64-bit result leaves room to compare before narrowing: "3000000000" becomes 2147483647
    // instead of wrapping to a negative number.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

bool settings_file_t::load(const char* path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file)
        return false;
    // The bytes actually read, not a size asked in advance: a file that is not a plain file (a
    // folder, a pipe) must neither hang nor add entries.
    std::string bytes;
    char chunk[4096];
    size_t got = 0;
    // A read of 0 means end of file or an error; ferror below tells them apart, so a partly read
    // file is never parsed.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.append(chunk, got);
        if (bytes.size() > settings_file_max_size)
            return false;
    }
    if (std::ferror(file.get()))
        return false;
    parse(bytes);
    return true;
}

void settings_file_t::parse(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        std::string key;
        // Remembers which byte ended the key, then the line; 0 means the input ran out.
        char end = 0;
        while (i < n) {
            char c = bytes[i++];
            // Only the first equals sign splits the line, as the value loop does not look for
            // another: "a=b=c" gives key "a" and value "b=c".
            if (c == '=' || c == '\r' || c == '\n') {
                end = c;
                break;
            }
            key += c;
        }
        std::string value;
        if (end == '=') {
            end = 0;
            while (i < n) {
                char c = bytes[i++];
                if (c == '\r' || c == '\n') {
                    end = c;
                    break;
                }
                value += c;
            }
        }
        // A line without an equals sign still makes an entry, with empty text and zero numbers; a
        // blank line does so under the empty key.
        settings_entry_t& entry = entries_[key];
        entry.integer = read_int_saturating(value.c_str());
        entry.number = std::strtof(value.c_str(), nullptr);
        entry.text = std::move(value);
        // The byte after a carriage return is taken as its line feed, whatever it is.
        if (end == '\r' && i < n)
            ++i;
    }
}

// A missing key and a value without digits both give 0; get_int_if_present tells them apart.
int32_t settings_file_t::get_int(const std::string& key) const {
    const settings_entry_t* entry = find(key);
    return entry ? entry->integer : 0;
}

bool settings_file_t::get_int_if_present(int32_t& destination, const std::string& key) const {
    const settings_entry_t* entry = find(key);
    if (!entry)
        return false;
    // Written only when the key exists, so the caller's default survives a missing one.
    destination = entry->integer;
    return true;
}

float settings_file_t::get_float(const std::string& key) const {
    const settings_entry_t* entry = find(key);
    return entry ? entry->number : 0.0f;
}

// The pointer leads into the map: parsing the same key again changes the entry behind it.
const settings_entry_t* settings_file_t::find(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}
