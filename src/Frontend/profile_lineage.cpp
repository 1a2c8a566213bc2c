/*
 * Keeps a line-based text record beside the save that names profile copies by a fingerprint of
 * their bytes. The writer and the parser mirror each other, so a change to one format needs the
 * same change in the other. Parsing is all or nothing: any bad line discards the entire record.
 * Reading from disk turns every failure into an empty record and a cleared flag, so callers go on
 * without it.
 */
#include "Frontend/profile_lineage.h"

#include <cstdio>

#include "Platform/System/files.h"

namespace {

// Compared in full, version digit included, so changing this text makes existing records
// unreadable.
constexpr std::string_view header = "kelodrav profile lineage 1";

// Cuts the first word and exactly one space off the line. Two spaces in a row therefore give an
// empty second word, and without a space the whole line is the word and nothing remains.
std::string_view take_word(std::string_view& line) {
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    return word;
}

// Takes exactly 16 digits in either case, though the writer uses lower case. On a bad digit out
// holds a partial value, so it counts only after a true answer.
bool parse_print(std::string_view word, uint64_t& out) {
    if (word.size() != 16)
        return false;
    out = 0;
    for (char c : word) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        // Each digit moves the earlier ones up four bits: 1 and then f give 0x1f. Sixteen digits
        // fill the 64 bits exactly, so none is pushed out.
        out = out << 4 | uint64_t(digit);
    }
    return true;
}

std::string print_text(uint64_t print) {
    // Sixteen digits and the terminator. The zero padding matters, because the parser refuses a
    // shorter number.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(print));
    return text;
}

// One line after the header; the reason it cannot be read otherwise.
const char* parse_line(std::string_view line, profile_lineage_t& out) {
    // The fingerprint is tested before the key is known, so a line with an unknown key and no
    // number is reported for its fingerprint.
    const std::string_view key = take_word(line);
    uint64_t print = 0;
    if (!parse_print(take_word(line), print))
        return "not a 16-digit fingerprint";
    if (key == "head" || key == "saving") {
        std::optional<uint64_t>& field = key == "head" ? out.head : out.saving;
        if (field)
            return "a second line of the same kind";
        if (!line.empty())
            return "more than a fingerprint after head or saving";
        field = print;
        return nullptr;
    }
    // Points at the field to fill, so local and cloud share the checks that follow; null means an
    // unknown key.
    std::optional<profile_lineage_t::side_t>* side = key == "local"   ? &out.local
                                                     : key == "cloud" ? &out.cloud
                                                                      : nullptr;
    if (!side)
        return "not a line of head, saving, local or cloud";
    if (*side)
        return "a second line of the same copy";
    profile_lineage_t::side_t s;
    s.print = print;
    // By now the line holds everything after the second word and must match exactly, so even a
    // trailing space is refused.
    if (line == "carried")
        s.how = profile_lineage_t::standing::carried;
    else if (line == "kept")
        s.how = profile_lineage_t::standing::kept;
    else
        return "not carried or kept after the fingerprint";
    *side = s;
    return nullptr;
}

} // namespace

// A 64-bit FNV-1a hash: each byte is mixed in before the multiplication, which wraps at 64 bits.
// Stored records hold its results, so any change to it would make known copies look unknown. No
// bytes at all give the starting value.
uint64_t profile_copy_print(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

profile_lineage_read_t parse_profile_lineage(std::string_view text) {
    profile_lineage_read_t result;
    if (text.size() > profile_lineage_max_bytes) {
        result.error = "over " + std::to_string(profile_lineage_max_bytes) + " bytes";
        return result;
    }
    size_t number = 0;
    bool headed = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A final newline leaves the text empty and ends the loop, so no extra blank line is
        // parsed after it.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        // Lets a record saved with CR LF line ends read the same.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const char* problem = nullptr;
        // The game ends every line it writes: a last line without its newline is what is left of a
        // record cut short, whatever the line holds so far.
        if (end == std::string_view::npos) {
            problem = "cut short: the line has no newline at its end";
        } else if (!headed) {
            // The first line must be the header even if it is blank or a comment; those are
            // skipped only after it.
            headed = true;
            if (line != header)
                problem = "not the line \"kelodrav profile lineage 1\"";
        } else if (!line.empty() && line[0] != '#') {
            problem = parse_line(line, result.lineage);
        }
        if (problem) {
            // Earlier lines may already have filled fields; clearing them keeps half a record from
            // being used.
            result.lineage = {};
            result.error = "line " + std::to_string(number) + ": " + problem;
            return result;
        }
    }
    // Only a text of no bytes gets here without a header. The header alone is a valid record that
    // names nothing.
    if (!headed)
        result.error = "empty";
    return result;
}

std::string profile_lineage_text(const profile_lineage_t& lineage) {
    std::string text = std::string(header) + "\n";
    text += "# What the game's runs on this computer last loaded and saved of the profile's copies\n"
            "# (fingerprints of their bytes). A copy it does not name is one no run here has loaded:\n"
            "# the game keeps it aside before anything replaces it.\n";
    // An unset field writes no line, and parsing leaves it unset again, so the round trip keeps
    // the difference between absent and zero.
    if (lineage.head)
        text += "head " + print_text(*lineage.head) + "\n";
    if (lineage.saving)
        text += "saving " + print_text(*lineage.saving) + "\n";
    const std::pair<const char*, const std::optional<profile_lineage_t::side_t>*> sides[] = {
        {"local", &lineage.local}, {"cloud", &lineage.cloud}};
    for (const auto& [name, side] : sides)
        if (*side)
            text += std::string(name) + " " + print_text((*side)->print) + " " +
                    ((*side)->how == profile_lineage_t::standing::kept ? "kept" : "carried") + "\n";
    return text;
}

std::string profile_lineage_path(const std::string& profile_path) { return profile_path + ".lineage"; }

profile_lineage_t read_profile_lineage(const std::string& profile_path, bool& whole) {
    // Becomes true only after a full parse. A missing file also leaves it false, but returns
    // without the message printed for the other failures.
    whole = false;
    const std::string path = profile_lineage_path(profile_path);
    // The limit is the parser's own, so an oversized file is turned down with the same wording by
    // either.
    const platform::file_read_t file = platform::read_file(path, profile_lineage_max_bytes);
    std::string problem;
    switch (file.status) {
    case platform::read_status::missing: return {};
    case platform::read_status::too_large:
        problem = "over " + std::to_string(profile_lineage_max_bytes) + " bytes";
        break;
    case platform::read_status::failed: problem = "it could not be read"; break;
    case platform::read_status::ok: {
        const profile_lineage_read_t read = parse_profile_lineage(
            std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
        // An empty error is the parser's only sign of success.
        if (read.error.empty()) {
            whole = true;
            return read.lineage;
        }
        problem = read.error;
        break;
    }
    }
    std::fprintf(stderr, "profile: %s: %s; it is not used, and a copy it would have placed is kept aside\n",
                 path.c_str(), problem.c_str());
    return {};
}

bool write_profile_lineage(const std::string& profile_path, const profile_lineage_t& lineage, std::string& why) {
    const std::string text = profile_lineage_text(lineage);
    const std::string path = profile_lineage_path(profile_path);
    if (platform::write_file_whole(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &why) ==
        platform::write_status::ok)
        return true;
    why = path + ": " + why; // the write's reason names no file
    return false;
}
