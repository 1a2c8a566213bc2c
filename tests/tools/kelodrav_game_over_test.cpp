// The clock run out, played as a whole program: the default content's script (play/game-over.pad) starts
// an arcade run of the reef on hard and leaves the pad alone. The clock runs out after the stage's last
// checkpoint, the continue screen offers a continue for one of the run's three credits, the script takes
// it and the stage goes on from that checkpoint with the checkpoint's time; it runs out once more and
// the script gives up for the main menu. A second run plays and saves the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mode_checks.h"
#include "mode_run.h"

namespace {

using namespace mode_checks;

// The reef's last checkpoint gives 45 seconds on hard; the continue screen opens two seconds after the
// clock has run out.
constexpr int64_t last_checkpoint_updates = (45 + 2) * 60;

TEST(KelodravGameOver, TheClockRunsOutTheRunContinuesFromItsCheckpointAndIsGivenUp) {
    mode_runner_t runner("game_over");
    const mode_run_t r = runner.run("game-over");
    keep_screens_opened("game-over", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run(r));

    // The stage, left from the continue screen for the main menu: no evaluation, no dialog.
    const json_object_t& frontend = *r.frontend;
    EXPECT_EQ(report_column(frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 12, 3}));
    EXPECT_EQ(report_strings(frontend, "stack"), (std::vector<std::string>{"start_screen", "main_menu"}));
    EXPECT_FALSE(contains(report_opened(frontend), "evaluation_screen"));
    const json_value_t* dialogs = frontend.find(stringhash("dialogs"));
    ASSERT_TRUE(dialogs && dialogs->array());
    EXPECT_TRUE(dialogs->array()->elements.empty());
    // An arcade run of stage 1 on hard.
    EXPECT_EQ(presence_pairs(frontend, 4), (std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {3, 2}}));

    // The continue screen twice: a continue with three credits, taken; then with two, given up.
    EXPECT_EQ(report_text_column(frontend, "continue_screen", 1), (std::vector<std::string>{"credits", "credits"}));
    EXPECT_EQ(report_column(frontend, "continue_screen", 2), (std::vector<int64_t>{3, 2}));
    EXPECT_EQ(report_text_column(frontend, "continue_screen", 3), (std::vector<std::string>{"continue", "main_menu"}));
    EXPECT_EQ(report_text_column(frontend, "restarts", 1), std::vector<std::string>{"checkpoint"});
    // Taken from the checkpoint, the stage runs on with the checkpoint's time until the clock runs out
    // again, far sooner than from the stage's start.
    const std::vector<int64_t> opened_at = report_column(frontend, "opened", 0);
    const std::vector<std::string> opened = report_text_column(frontend, "opened", 1);
    std::vector<int64_t> continue_screens;
    for (size_t i = 0; i < opened.size(); ++i)
        if (opened[i] == "game_continue_screen")
            continue_screens.push_back(opened_at[i]);
    ASSERT_EQ(continue_screens.size(), 2u);
    const int64_t again_after = continue_screens[1] - report_column(frontend, "continue_screen", 0)[0];
    EXPECT_GT(again_after, last_checkpoint_updates);
    EXPECT_LT(again_after, last_checkpoint_updates + 3 * 60) << "the restart's fades and the stage's warm-up";

    // One stage begun (a continue is no new beginning), none finished, nothing fired at.
    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures("game-over", r));
    EXPECT_EQ(r.figures.player_bullets, 0u) << r.figures.text;
    EXPECT_GT(r.figures.enemy_bullets, 0u) << r.figures.text;

    // The profile counts the continue; nothing was completed.
    cPlayerProfileData profile;
    ASSERT_NO_FATAL_FAILURE(read_profile(r, profile));
    EXPECT_EQ(profile.progress.counter(7), 1u) << "continues used";
    EXPECT_FALSE(profile.progress.test_flag(9)) << "no stage completed";

    // The same script, the same run and the same profile (its save time aside).
    const mode_run_t again = runner.run("game-over");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
