/*
 * Turns leaderboards into text and back, and ties the service's boards to one file on disk.
 * Loading empties the boards, parses the file, groups its lines by board and hands them to
 * set_leaderboard; saving walks the boards and writes the text whole. The record behind kept()
 * links the two: loading sets its path and its writable flag, and keep_leaderboards checks both.
 * The flag stays false for a file that was not read in full, so keep_leaderboards cannot overwrite
 * lines that were dropped.
 */
#include "Platform/Online/leaderboards_file.h"

#include <charconv>
#include <cstdio>
#include <map>

#include "Platform/System/files.h"
#include "Platform/System/leftover_temporaries.h"
#include "Platform/System/process.h"

namespace platform::online {
namespace {

constexpr std::string_view header = "kelodrav leaderboards 1";
constexpr size_t max_board_name = 64;
constexpr size_t max_details = 64;
constexpr size_t max_persona_name = 255;
constexpr size_t max_entries = 100000;

// An empty path means no file is kept. writable turns true only when a load found the file missing
// or read it without an error.
struct kept_file_t {
    std::string path;
    bool writable = false;
};
kept_file_t& kept() {
    static kept_file_t k;
    return k;
}

bool board_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The next word of the line (up to a space) and the rest after that space.
std::string_view take_word(std::string_view& line) {
    // Without a space the word is the whole line and the rest becomes empty. Two spaces in a row
    // give an empty word, which parse_entry refuses for its fields.
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    return word;
}

// Accepts a word only when from_chars consumes all of it: "12x" stops early and a value outside
// T's range sets ec, so both fail.
template <class T>
bool parse_number(std::string_view word, T& out) {
    if (word.empty())
        return false;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size();
}

// One entry line; the reason it cannot be read otherwise.
const char* parse_entry(std::string_view line, board_file_entry_t& out) {
    // Fields are cut off the front in order, and what is left is the name, which may hold spaces
    // or be empty. "race 42 -150 0aff Ann Lee" gives board race, user 42, score -150, detail bytes
    // 10 and 255 and the name "Ann Lee".
    const std::string_view board = take_word(line);
    if (board.empty() || board.size() > max_board_name)
        return "board name missing or too long";
    for (char c : board)
        if (!board_name_char(c))
            return "board name with a character other than a letter, digit or '_'";
    if (!parse_number(take_word(line), out.entry.user_id))
        return "user id not a 64-bit number";
    if (!parse_number(take_word(line), out.entry.score))
        return "score not a 32-bit number";
    const std::string_view details = take_word(line);
    if (details != "-") {
        if (details.empty() || details.size() % 2 != 0 || details.size() / 2 > max_details)
            return "details not an even run of at most 128 hex digits";
        for (size_t i = 0; i < details.size(); i += 2) {
            const int hi = hex_digit(details[i]), lo = hex_digit(details[i + 1]);
            if (hi < 0 || lo < 0)
                return "details not hex";
            // Appends, so out must arrive with empty details. A later failure leaves out half
            // filled, and the caller drops it.
            out.entry.details.push_back(uint8_t(hi * 16 + lo));
        }
    }
    if (line.size() > max_persona_name)
        return "persona name longer than 255 bytes";
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from turning negative where char is
    // signed and being refused as control characters.
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20)
            return "persona name with a control character";
    out.board.assign(board);
    out.entry.persona_name.assign(line);
    return nullptr;
}

void report(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "leaderboards: %s: %s\n", path.c_str(), what.c_str());
}

} // namespace

board_file_t parse_leaderboards_file(std::string_view text) {
    board_file_t file;
    size_t line_number = 0;
    bool header_seen = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++line_number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!header_seen) {
            if (line != header) {
                file.error = "line 1: not a leaderboards file (no \"kelodrav leaderboards 1\")";
                return file;
            }
            header_seen = true;
            continue;
        }
        // Blank lines are skipped before the entry limit is checked, so empty lines after entry
        // 100000 are no error.
        if (line.empty())
            continue;
        if (file.entries.size() == max_entries) {
            if (file.error.empty())
                file.error = "line " + std::to_string(line_number) + ": more than 100000 entries; the rest are left out";
            break;
        }
        board_file_entry_t entry;
        if (const char* reason = parse_entry(line, entry)) {
            if (file.error.empty())
                file.error = "line " + std::to_string(line_number) + ": " + reason;
            continue;
        }
        file.entries.push_back(std::move(entry));
    }
    // Empty text never enters the loop, so its lack of a header is caught here.
    if (!header_seen)
        file.error = "line 1: not a leaderboards file (no \"kelodrav leaderboards 1\")";
    return file;
}

std::string leaderboards_file_text() {
    std::string text(header);
    text += '\n';
    char hex[3];
    for (const std::string& board : leaderboard_names()) {
        const std::vector<board_entry_t>* entries = find_leaderboard(board);
        for (const board_entry_t& e : *entries) {
            text += board + ' ' + std::to_string(e.user_id) + ' ' + std::to_string(e.score) + ' ';
            if (e.details.empty())
                text += '-';
            // The caps here and on the name match parse_entry's, so a longer value is cut rather
            // than making the line unreadable. Two padded digits a byte keep the run even: 10 is
            // written 0a.
            for (size_t i = 0; i < e.details.size() && i < max_details; ++i) {
                std::snprintf(hex, sizeof hex, "%02x", e.details[i]);
                text += hex;
            }
            text += ' ';
            // A name the file cannot hold as it is keeps its place with '?' for each control byte.
            for (size_t i = 0; i < e.persona_name.size() && i < max_persona_name; ++i) {
                const char c = e.persona_name[i];
                text += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
            }
            text += '\n';
        }
    }
    return text;
}

std::string leaderboards_file_path() {
    const std::optional<std::string> path = environment_variable("KELODRAV_LEADERBOARDS");
    return path ? *path : std::string();
}

void load_leaderboards_file(const std::string& path) {
    // The reset comes first because it also forgets the kept file; after the assignment below it
    // would wipe the new path.
    reset_leaderboards();
    kept() = {path, false};
    // Runs killed as they wrote the file left their temporaries beside it.
    if (const std::string removed = remove_leftovers_beside(path); !removed.empty())
        report(path, removed);
    const file_read_t read = read_file(path, leaderboards_file_max_bytes);
    if (read.status == read_status::missing) {
        // Nothing on disk can be lost, so the first save may create the file.
        kept().writable = true;
        return;
    }
    if (read.status != read_status::ok) {
        report(path, read.status == read_status::too_large ? "larger than 4 MiB, not read; it is left as it is"
                                                           : "could not be read; it is left as it is");
        return;
    }
    board_file_t file = parse_leaderboards_file(
        std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
    if (!file.error.empty())
        report(path, file.error + "; the lines that could be read are on the boards, and the file is left as it is");
    // set_leaderboard replaces a whole board, so a board's lines, which may be scattered through
    // the file, are gathered first. File order is kept within a board, as it decides ties and
    // which of a user's duplicate entries stays.
    std::map<std::string, std::vector<board_entry_t>> boards;
    for (board_file_entry_t& e : file.entries)
        boards[e.board].push_back(std::move(e.entry));
    for (auto& [name, entries] : boards)
        set_leaderboard(name, std::move(entries));
    kept().writable = file.error.empty();
}

bool save_leaderboards_file(const std::string& path, std::string* why) {
    const std::string text = leaderboards_file_text();
    return write_file_whole(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), why) == write_status::ok;
}

void keep_leaderboards() {
    const kept_file_t& k = kept();
    if (k.path.empty() || !k.writable)
        return;
    // A failed write leaves the path and flag as they are, so the next call tries again.
    std::string why;
    if (!save_leaderboards_file(k.path, &why))
        report(k.path, "could not be written (" + why + "); the boards of this run are kept in memory only");
}

void forget_leaderboards_file() { kept() = {}; }

} // namespace platform::online
