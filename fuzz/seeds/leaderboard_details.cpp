/*
 * Registers leaderboard detail blobs: four are spelled out byte by byte, and the last is produced
 * by WriteDetails from a board and matching rows.
 */
#include "Frontend/leaderboard.h"
#include "seeds/seed_registry.h"

KD_FUZZ_SEEDS(leaderboard_details) {
    sink.add("one_int64.bin", std::vector<uint8_t>{0xBF, 0xEF, 0xFE, 0xFB, 0, 1, 0x10, 5, 0, 0, 0, 0, 0, 0, 0});
    sink.add("old_form.bin", std::vector<uint8_t>{0xAF, 0xEF, 0xFE, 0xFA, 2, 0x23, 0, 0, 0x80, 0x3F, 0x75});
    sink.add("type4.bin", std::vector<uint8_t>{0xBF, 0xEF, 0xFE, 0xFB, 0, 1, 0x45, 5, 0, 0, 0});
    sink.add("duplicate_ids.bin", std::vector<uint8_t>{0xBF, 0xEF, 0xFE, 0xFB, 3, 2, 0x71, 0x01, 1, 0, 0, 0});
    // Every type, written by the project's own writer and padded to 8.
    cLeaderboardBoard board;
    // Columns 0 to 4 have a row below; column 15 has none.
    board.columns = {{15, 1}, {0, 0}, {1, 2}, {2, 3}, {3, 6}, {4, 7}};
    cLeaderboardRow none;
    none.id = 4;
    std::vector<uint8_t> out;
    cLeaderboardRow key;
    // The seed is added only if the writer succeeds. Otherwise every_type.bin is not made, and
    // make_seeds removes an older copy.
    if (cLeaderboard::WriteDetails(board,
                                   {cLeaderboardRow::Int32(0, -3), cLeaderboardRow::Float(1, 0.5f),
                                    cLeaderboardRow::Double(2, -1e300), cLeaderboardRow::UInt64(3, ~0ull), none},
                                   8, out, key))
        sink.add("every_type.bin", out);
}
