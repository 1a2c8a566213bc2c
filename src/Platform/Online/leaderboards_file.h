#pragma once
// The local service's boards kept across runs: when KELODRAV_LEADERBOARDS names a file, the instance's
// init reads the boards from it and every score the service takes writes them back, so a score posted
// in one run is on the board in the next. Without the variable the boards live for one run.
//
// The file is text, one entry a line after the header line "kelodrav leaderboards 1":
//   BOARD USER SCORE DETAILS NAME
// BOARD a name of letters, digits and '_' (at most 64), USER the 64-bit user id and SCORE the 32-bit
// score in decimal, DETAILS the detail bytes in hex (at most 64 bytes) or "-" for none, and NAME the
// persona name, the rest of the line (at most 255 bytes, no control bytes). Entries of a board are
// listed in board order; a file holds at most 100,000.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Online/stats.h"

namespace platform::online {

struct board_file_entry_t {
    std::string board;
    board_entry_t entry;
};

struct board_file_t {
    std::vector<board_file_entry_t> entries; // in file order
    // The first problem met, with its 1-based line ("" when the file is whole). A file with a damaged
    // line keeps its other lines; one without the header gives no entries.
    std::string error;
};

constexpr size_t leaderboards_file_max_bytes = 4u << 20;

// Reads the text of a boards file; never reads outside it, whatever it holds.
board_file_t parse_leaderboards_file(std::string_view text);
// The text of the service's boards, board by board in name order.
std::string leaderboards_file_text();

// The path KELODRAV_LEADERBOARDS names, "" when it is unset or empty.
std::string leaderboards_file_path();
// Replaces the service's boards with those of the file at path (none when it is missing), and keeps
// them there from now on. A file that is too large or not whole is reported on standard error and its
// entries that could be read are taken; such a file is not written again, so nothing it held is lost.
void load_leaderboards_file(const std::string& path);
// Writes the service's boards to path whole (beside it, then renamed); false when it could not, with
// the reason in why when given.
bool save_leaderboards_file(const std::string& path, std::string* why = nullptr);
// After a change of the boards: writes them to the file they were loaded from, when there is one that
// may be written. A failed write is reported on standard error.
void keep_leaderboards();
// The boards are kept in no file (reset_leaderboards does this too).
void forget_leaderboards_file();

} // namespace platform::online
