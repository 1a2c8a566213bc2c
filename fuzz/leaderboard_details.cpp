// The details encoding of leaderboard columns: the bytes are parsed; what parses is written again over a
// board that declares each column with its parsed type (and a key column none of them uses), and parsed
// once more. With every column id once, writing succeeds and gives the same columns back.
#include <vector>

#include "Frontend/leaderboard.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<cLeaderboardRow> columns;
    uint8_t kind = 0;
    if (!cLeaderboard::ParseDetails(data, size, columns, &kind))
        return 0;
    if (kind > 7)
        __builtin_trap();

    cLeaderboardBoard board;
    board.columns.push_back({16, cLeaderboardRow::type_int64}); // the key: no parsed column has id 16
    board.key_column = 0;
    bool unique = true;
    uint32_t seen = 0;
    for (const cLeaderboardRow& c : columns) {
        if (c.id < 0 || c.id > 15 || cLeaderboardRow::ValueSize(c.type) < 0)
            __builtin_trap();
        if (seen & (1u << c.id))
            unique = false;
        else
            board.columns.push_back({c.id, c.type});
        seen |= 1u << c.id;
    }

    std::vector<uint8_t> out;
    cLeaderboardRow key;
    const uint32_t alignment = uint32_t(size % 9);
    const bool written = cLeaderboard::WriteDetails(board, columns, alignment, out, key);
    if (!unique)
        return 0;
    if (!written || (alignment > 1 && out.size() % alignment != 0))
        __builtin_trap();
    std::vector<cLeaderboardRow> again;
    if (!cLeaderboard::ParseDetails(out.data(), out.size(), again) || again.size() != columns.size())
        __builtin_trap();
    for (size_t i = 0; i < again.size(); ++i)
        if (!(again[i] == columns[i]))
            __builtin_trap();
    return 0;
}
