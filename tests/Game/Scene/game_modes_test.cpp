/*
 * Runs the mode predicates over a table of session states, then once more with no global data at
 * all. The predicates take no arguments and read kdr_global_data, so each row is written into one
 * local object that the pointer is aimed at before they are called.
 */
#include <gtest/gtest.h>

#include "Game/Scene/game_modes.h"
#include "Game/World/GlobalData/global_data.h"

TEST(GameModes, PredicatesOverTheSession) {
    kdr_global_data_t g;
    kdr_global_data = &g;
    const struct {
        int32_t game_mode, multi_mode, story_stage, boss;
        bool score_attack, challenge;
        bool story, not_story, arcade_run, prologue, challenge_mode, versus;
    } rows[] = {
        {1, 0, 0, -1, false, false, true, false, false, true, false, false},  // the prologue
        {1, 1, 3, -1, false, false, true, false, false, false, false, false}, // co-op story
        {1, 0, 2, -1, true, true, true, false, false, false, false, false},   // the flags mean nothing in story
        {0, 0, 0, -1, false, false, false, true, true, false, false, false},  // an arcade run
        {0, 1, 0, -1, false, false, false, true, true, false, false, false},  // co-op arcade
        {0, 0, 0, -1, true, false, false, true, false, false, false, false},  // score attack
        {0, 0, 0, -1, true, true, false, true, false, false, true, false},    // a challenge
        {0, 0, 0, -1, false, true, false, true, false, false, true, false},
        {0, 0, 0, 4, false, false, false, true, false, false, false, false},  // boss training
        {0, 2, 0, -1, false, false, false, true, false, false, false, true},  // versus
        {1, 2, 0, -1, false, false, true, false, false, true, false, true},
        {2, 0, 0, -1, false, false, false, false, false, false, false, false}, // neither mode
    };
    for (const auto& row : rows) {
        // The row's place in the table names it in the failure messages. It comes from the row's
        // address, so the loop has to take its rows by reference.
        const std::string at = "row " + std::to_string(&row - rows);
        g.game_mode = row.game_mode;
        g.multi_mode = row.multi_mode;
        g.story_stage = row.story_stage;
        g.boss_index = row.boss;
        g.score_attack_flag = row.score_attack;
        g.challenge_flag = row.challenge;
        EXPECT_EQ(is_story_mode(), row.story) << at;
        // Not the negation of is_story_mode(): with game_mode 2 both are false.
        EXPECT_EQ(is_not_story_mode(), row.not_story) << at;
        EXPECT_EQ(is_arcade_run(), row.arcade_run) << at;
        EXPECT_EQ(is_story_prologue(), row.prologue) << at;
        // This one is the plain negation, which is why it alone is true further down, where there
        // is no global data.
        EXPECT_EQ(is_not_story_prologue(), !row.prologue) << at;
        EXPECT_EQ(is_challenge_mode(), row.challenge_mode) << at;
        EXPECT_EQ(is_versus_mode(), row.versus) << at;
    }

    // g ends with this test, so the pointer must not be left on it; the HUD fixture also asserts a
    // null pointer in its SetUp().
    kdr_global_data = nullptr; // before start-up makes the data
    EXPECT_FALSE(is_story_mode());
    EXPECT_FALSE(is_not_story_mode());
    EXPECT_FALSE(is_arcade_run());
    EXPECT_FALSE(is_story_prologue());
    EXPECT_TRUE(is_not_story_prologue());
    EXPECT_FALSE(is_challenge_mode());
    EXPECT_FALSE(is_versus_mode());
}
