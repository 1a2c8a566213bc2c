/*
 * Maps a run's mode, difficulty and stage to a row number of the board table, and a failure code
 * to the text keys of its dialog.
 */
#include "Frontend/leaderboard_choice.h"

int32_t SelectLeaderboardBoard(bool story, bool coop, bool score_attack, int32_t difficulty, int32_t stage) {
    if (story) {
        if (difficulty == 0)
            return coop ? 18 : 0;
        if (difficulty == 1)
            return coop ? 19 : 1;
        return 0;
    }
    if (score_attack) {
        if (difficulty != 2 && difficulty != 3)
            return 4;
        if (stage < 1 || stage > 7)
            return -1;
        // Rows 4-10 are the hard stages and rows 11-17 the insane ones: stage 3 gives 6 on hard
        // and 13 on insane.
        return difficulty == 2 ? stage + 3 : stage + 10;
    }
    return difficulty == 1 ? 2 : 3;
}

const char* LeaderboardErrorLabel(int32_t code) {
    switch (code) {
    case 12: return "dialog:leaderboard_post_offline:label";
    case 13: return "dialog:leaderboard_agerating:label";
    default: return "dialog:leaderboard_general:label";
    }
}

const char* LeaderboardErrorText(int32_t code) {
    switch (code) {
    case 12: return "dialog:leaderboard_offline:text";
    case 13: return "dialog:leaderboard_agerating:text";
    default: return "dialog:leaderboard_general:text";
    }
}
