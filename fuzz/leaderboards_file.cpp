// The online stand-in's boards file: whatever the bytes, the reader gives at most one entry a line and
// 100,000 in all, each within the file's bounds (a board name of letters, digits and '_', details of
// at most 64 bytes, a name of at most 255 bytes without control bytes); the boards made of them write
// a file that reads back whole into the same boards.
#include <map>
#include <string_view>

#include "Platform/Online/leaderboards_file.h"
#include "Platform/Online/stats.h"
#include "fuzz_target.h"

namespace online = platform::online;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const online::board_file_t file = online::parse_leaderboards_file(text);
    size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    if (file.entries.size() >= lines || file.entries.size() > 100000)
        __builtin_trap();
    std::map<std::string, std::vector<online::board_entry_t>> boards;
    for (const online::board_file_entry_t& e : file.entries) {
        if (e.board.empty() || e.board.size() > 64 || e.entry.details.size() > 64 || e.entry.persona_name.size() > 255)
            __builtin_trap();
        for (char c : e.board)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
                __builtin_trap();
        for (char c : e.entry.persona_name)
            if (static_cast<unsigned char>(c) < 0x20)
                __builtin_trap();
        boards[e.board].push_back(e.entry);
    }
    online::reset_leaderboards();
    for (auto& [name, entries] : boards)
        online::set_leaderboard(name, entries);
    const std::string written = online::leaderboards_file_text();
    const online::board_file_t again = online::parse_leaderboards_file(written);
    if (!again.error.empty())
        __builtin_trap();
    online::reset_leaderboards();
    std::map<std::string, std::vector<online::board_entry_t>> reread;
    for (const online::board_file_entry_t& e : again.entries)
        reread[e.board].push_back(e.entry);
    for (auto& [name, entries] : reread)
        online::set_leaderboard(name, entries);
    if (online::leaderboards_file_text() != written)
        __builtin_trap();
    online::reset_leaderboards();
    return 0;
}
