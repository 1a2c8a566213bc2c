#pragma once
// The twenty online leaderboards: board id = row = platform id. Every board's key column is column 0,
// the score (int64); the arcade and score-attack boards have a second int64 column, 1, holding the
// run's 8 detail bytes.
#include <cstdint>

#include "Frontend/leaderboard_row.h"

class cLeaderboard;

struct leaderboard_board_row_t {
    const char* name;
    int32_t key_column; // an index into the column ids {0, 1}
    uint8_t flag;
    cLeaderboardColumn columns[3]; // ended by a column of type 8
};

constexpr int32_t leaderboard_board_count = 20;
extern const leaderboard_board_row_t leaderboard_boards[leaderboard_board_count];

// Registers every row with the service in order, as the leaderboard screen does when it starts; the
// first result that is not 0, else 0.
int32_t register_leaderboard_boards(cLeaderboard& service);
