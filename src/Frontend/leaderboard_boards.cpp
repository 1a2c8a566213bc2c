/*
 * Holds the constant table of boards and hands it to the service's AddBoard row by row. A row's
 * position serves as both board id and platform id, so inserting or reordering rows renumbers
 * boards that SelectLeaderboardBoard and leaderboard_keeps_details name by number.
 */
#include "Frontend/leaderboard_boards.h"

#include <vector>

#include "Frontend/leaderboard.h"

namespace {

// A row's key_column indexes this array to give the column id AddBoard expects; both row helpers
// leave it at 0.
constexpr int32_t column_ids[2] = {0, 1};
constexpr uint8_t i64 = cLeaderboardRow::type_int64;
constexpr uint8_t end = cLeaderboardRow::type_end;

constexpr leaderboard_board_row_t plain(const char* name) { return {name, 0, 0, {{0, i64}, {0, end}, {0, end}}}; }
constexpr leaderboard_board_row_t detailed(const char* name) { return {name, 0, 0, {{0, i64}, {1, i64}, {0, end}}}; }

} // namespace

const leaderboard_board_row_t leaderboard_boards[leaderboard_board_count] = {
    plain("Story_Easy"),
    plain("Story_Normal"),
    detailed("Arcade_Normal"),
    detailed("Arcade_Hard"),
    detailed("ScoreAttack_Hard_Stage1"),
    detailed("ScoreAttack_Hard_Stage2"),
    detailed("ScoreAttack_Hard_Stage3"),
    detailed("ScoreAttack_Hard_Stage4"),
    detailed("ScoreAttack_Hard_Stage5"),
    detailed("ScoreAttack_Hard_Stage6"),
    detailed("ScoreAttack_Hard_Stage7"),
    detailed("ScoreAttack_Insane_Stage1"),
    detailed("ScoreAttack_Insane_Stage2"),
    detailed("ScoreAttack_Insane_Stage3"),
    detailed("ScoreAttack_Insane_Stage4"),
    detailed("ScoreAttack_Insane_Stage5"),
    detailed("ScoreAttack_Insane_Stage6"),
    detailed("ScoreAttack_Insane_Stage7"),
    plain("Story_Easy_Coop"),
    plain("Story_Normal_Coop"),
};

int32_t register_leaderboard_boards(cLeaderboard& service) {
    for (int32_t id = 0; id < leaderboard_board_count; ++id) {
        const leaderboard_board_row_t& row = leaderboard_boards[id];
        std::vector<cLeaderboardColumn> columns;
        for (const cLeaderboardColumn& c : row.columns) {
            // The end marker stops the copy, so a plain row yields one column and a detailed row
            // two.
            if (c.type == end)
                break;
            columns.push_back(c);
        }
        // Rows added before a refusal stay registered; nothing is rolled back.
        const int32_t result = service.AddBoard(id, row.name, id, columns, column_ids[row.key_column], row.flag);
        if (result != 0)
            return result;
    }
    return 0;
}
