// The in-game menu's restarts and leaderboards played as a whole program: the default content's script
// (play/restarts.pad) starts a score attack of the reef on insane, restarts the stage through the
// in-game menu, flies it for half a minute, opens the leaderboards over the held stage and shows a
// board, leaves for the main menu,
// then starts an arcade run on normal, restarts the run (on its first stage that is the stage's
// restart) and leaves for the main menu again. A second run plays and saves the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mode_checks.h"
#include "mode_run.h"

namespace {

using namespace mode_checks;

TEST(KelodravRestarts, TheInGameMenuRestartsTheStageAndTheRunAndShowsTheLeaderboards) {
    mode_runner_t runner("restarts");
    const mode_run_t r = runner.run("restarts");
    keep_screens_opened("restarts", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run(r));

    // Two stages, each left for the main menu from the in-game menu: no evaluation, no continue screen.
    const json_object_t& frontend = *r.frontend;
    EXPECT_EQ(report_column(frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 12, 3, 4, 7, 12, 3}));
    const std::vector<std::string> opened = report_opened(frontend);
    for (const char* screen : {"scoreattack_difficulty_menu", "arcade_difficulty_menu", "game_screen", "leaderboard_screen"})
        EXPECT_TRUE(contains(opened, screen)) << screen;
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "ingame_menu"), 4);
    EXPECT_FALSE(contains(opened, "evaluation_screen"));
    EXPECT_FALSE(contains(opened, "game_continue_screen"));
    EXPECT_EQ(report_strings(frontend, "stack"), (std::vector<std::string>{"start_screen", "main_menu"}));

    // Score attack offers "Restart stage", the arcade run "Restart run"; each asked, confirmed and taken
    // by the HUD as a restart from the stage's start (the arcade run is on its first stage).
    EXPECT_EQ(dialog_answers(frontend),
              (std::vector<std::string>{"IngameMenu:RestartStage Yes", "IngameMenu:ExitToMainMenu Yes",
                                        "IngameMenu:RestartCampaign Yes", "IngameMenu:ExitToMainMenu Yes"}));
    EXPECT_EQ(report_text_column(frontend, "restarts", 1), (std::vector<std::string>{"stage", "stage"}));
    // The leaderboards opened in the stage show the board the screen opens on.
    EXPECT_EQ(report_text_column(frontend, "leaderboards", 1), std::vector<std::string>{"Story_Easy"});
    // Score attack of stage 1 on insane, the arcade run of stage 1 on normal.
    EXPECT_EQ(presence_pairs(frontend, 5), (std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {3, 3}}));
    EXPECT_EQ(presence_pairs(frontend, 4), (std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {3, 1}}));

    // Each stage begun twice, none finished; the last one left at its start, before any score.
    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures("restarts", r));
    EXPECT_GT(r.figures.player_bullets, 0u) << r.figures.text;

    // Nothing was completed; the profile the restarts and the menu saved holds no run.
    cPlayerProfileData profile;
    ASSERT_NO_FATAL_FAILURE(read_profile(r, profile));
    EXPECT_FALSE(profile.progress.test_flag(9)) << "no stage completed";
    EXPECT_EQ(profile.saved_run.valid, 0);

    // The same script, the same run and the same profile (its save time aside).
    const mode_run_t again = runner.run("restarts");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
