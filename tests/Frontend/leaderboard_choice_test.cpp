/*
 * Checks which leaderboard a run belongs to, which dialog strings go with an error code, and that
 * the fixed set of boards registers as expected. The choice maps run mode, difficulty and stage to
 * a board id; registration then has to provide a board under each id, with the columns that id
 * calls for. The last test also feeds AddBoard bad definitions and reads its result codes.
 */
#include <gtest/gtest.h>

#include <string>

#include "Frontend/leaderboard_boards.h"
#include "Frontend/leaderboard_choice.h"
#include "Frontend/leaderboard_win32.h"

namespace {

TEST(LeaderboardChoice, TheBoardOfARun) {
    struct choice {
        bool story, coop, score_attack;
        int32_t difficulty, stage, board;
    };
    // Hard stages 1 to 7 map to 3 + stage, so stage 7 gives board 10; insane ones map to 10 +
    // stage, so stage 1 gives 11. Stages 0 and 8 lie outside both ranges and give -1, but on easy
    // and normal the stage makes no difference: 5 and 9 both end at board 4.
    const choice cases[] = {
        // story: easy and normal have their boards, co-op apart; harder runs share the easy one
        {true, false, false, 0, 8, 0},   {true, true, false, 0, 8, 18},  {true, false, false, 1, 8, 1},
        {true, true, false, 1, 8, 19},   {true, true, false, 2, 8, 0},   {true, false, false, 3, 8, 0},
        {true, true, true, 1, 8, 19}, // story wins over score attack
        // score attack: a board per stage on hard and insane, the first hard one otherwise
        {false, false, true, 2, 1, 4},   {false, false, true, 2, 7, 10}, {false, false, true, 3, 1, 11},
        {false, true, true, 3, 7, 17},   {false, false, true, 0, 5, 4},  {false, false, true, 1, 9, 4},
        {false, false, true, 2, 0, -1},  {false, false, true, 2, 8, -1}, {false, false, true, 3, 0, -1},
        {false, false, true, 3, 8, -1},
        // arcade
        {false, false, false, 1, 3, 2},  {false, false, false, 0, 3, 3}, {false, true, false, 2, 3, 3},
        {false, false, false, 3, 3, 3},
    };
    for (const choice& c : cases)
        EXPECT_EQ(SelectLeaderboardBoard(c.story, c.coop, c.score_attack, c.difficulty, c.stage), c.board)
            << c.story << c.coop << c.score_attack << " " << c.difficulty << " " << c.stage;
}

TEST(LeaderboardChoice, ErrorTexts) {
    EXPECT_STREQ(LeaderboardErrorLabel(12), "dialog:leaderboard_post_offline:label");
    EXPECT_STREQ(LeaderboardErrorText(12), "dialog:leaderboard_offline:text");
    EXPECT_STREQ(LeaderboardErrorLabel(13), "dialog:leaderboard_agerating:label");
    EXPECT_STREQ(LeaderboardErrorText(13), "dialog:leaderboard_agerating:text");
    // Codes without texts of their own, here 0 and -1 among them, fall back to the general pair.
    for (int32_t code : {0, 1, 7, 10, 11, 14, -1}) {
        EXPECT_STREQ(LeaderboardErrorLabel(code), "dialog:leaderboard_general:label") << code;
        EXPECT_STREQ(LeaderboardErrorText(code), "dialog:leaderboard_general:text") << code;
    }
}

TEST(LeaderboardBoards, TheTwentyBoardsRegister) {
    cLeaderboard_Win32 service;
    ASSERT_EQ(register_leaderboard_boards(service), 0);
    ASSERT_EQ(service.boards.size(), 20u);
    for (int32_t id = 0; id < 20; ++id) {
        const cLeaderboardBoard* b = service.FindBoard(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->platform_id, id);
        EXPECT_EQ(b->key_column, 0);
        EXPECT_EQ(b->flag, 0);
        // Boards 2 to 17, arcade and score attack, carry a second column for details; the story
        // boards 0, 1, 18 and 19 hold the score alone.
        const bool details = id >= 2 && id <= 17;
        EXPECT_EQ(b->columns.size(), details ? 2u : 1u) << id;
        EXPECT_EQ(leaderboard_keeps_details(id), details) << id;
        for (size_t i = 0; i < b->columns.size(); ++i)
            EXPECT_EQ(b->columns[i], (cLeaderboardColumn{int32_t(i), cLeaderboardRow::type_int64})) << id;
    }
    EXPECT_EQ(service.FindBoard(0)->name, "Story_Easy");
    EXPECT_EQ(service.FindBoard(3)->name, "Arcade_Hard");
    EXPECT_EQ(service.FindBoard(10)->name, "ScoreAttack_Hard_Stage7");
    EXPECT_EQ(service.FindBoard(17)->name, "ScoreAttack_Insane_Stage7");
    EXPECT_EQ(service.FindBoard(19)->name, "Story_Normal_Coop");

    // Id 3 is taken, so the second registration is refused with 8.
    EXPECT_EQ(service.AddBoard(3, "again", 3, {{0, 1}}, 0, 0), 8);
    // Column types 4 and 5 are refused with 9, even when another column is valid.
    EXPECT_EQ(service.AddBoard(30, "type4", 30, {{0, 1}, {1, 4}}, 0, 0), 9);
    EXPECT_EQ(service.AddBoard(30, "type5", 30, {{0, 5}}, 0, 0), 9);
    // The key must name a declared column id; 2 is not among 0 and 1.
    EXPECT_EQ(service.AddBoard(30, "nokey", 30, {{0, 1}, {1, 1}}, 2, 0), 9);
    EXPECT_EQ(service.last_result, 9);
    // The key is given as a column id but stored as an index: id 2 is the second column here, so
    // key_column becomes 1.
    EXPECT_EQ(service.AddBoard(30, "keyed", 31, {{4, 1}, {2, 1}}, 2, 1), 0);
    EXPECT_EQ(service.FindBoard(30)->key_column, 1);
}

} // namespace
