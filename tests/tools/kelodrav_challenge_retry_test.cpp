// The first challenge failed and tried again, played as a whole program: the default content's script
// (play/challenge-retry.pad) chooses "Challenge" and "Aim 1" and leaves the drones alone until the clock
// runs out. The continue screen offers the challenge again; the script takes it, the challenge starts
// again from its start, and this time the drones are shot down: the challenge-complete page and the
// challenge menu follow. A second run plays and saves the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mode_checks.h"
#include "mode_run.h"

namespace {

using namespace mode_checks;

TEST(KelodravChallengeRetry, TheChallengeFailedByTheClockIsTriedAgainAndItsGoalMet) {
    mode_runner_t runner("challenge_retry");
    const mode_run_t r = runner.run("challenge-retry");
    keep_screens_opened("challenge-retry", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run(r));

    // The stage played, the continue screen over it, the stage again, the challenge complete, and back
    // to the main menu through the challenge menu (no notice of a next challenge the content lacks).
    const json_object_t& frontend = *r.frontend;
    EXPECT_EQ(report_column(frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 10, 12, 3}));
    const std::vector<std::string> opened = report_opened(frontend);
    for (const char* screen : {"challenge_menu", "game_screen", "game_continue_screen", "challenge_complete_screen"})
        EXPECT_TRUE(contains(opened, screen)) << screen;
    EXPECT_FALSE(contains(opened, "unlock_screen"));
    EXPECT_EQ(report_strings(frontend, "stack"), (std::vector<std::string>{"start_screen", "main_menu"}));
    EXPECT_EQ(presence_pairs(frontend, 7), (std::vector<std::pair<int64_t, int64_t>>{{4, 0}}));

    // The clock ran out before the goal: the continue screen, with the credits of the insane difficulty
    // (a challenge uses none up), and the challenge taken again from its start, its one checkpoint.
    EXPECT_EQ(report_text_column(frontend, "continue_screen", 1), std::vector<std::string>{"credits"});
    EXPECT_EQ(report_column(frontend, "continue_screen", 2), std::vector<int64_t>{3});
    EXPECT_EQ(report_text_column(frontend, "continue_screen", 3), std::vector<std::string>{"continue"});
    EXPECT_EQ(report_text_column(frontend, "restarts", 1), std::vector<std::string>{"checkpoint"});

    // Tried again, the goal is met as in the challenge's own run: all eight drones down, one stage
    // begun (the retry is no new beginning) and finished.
    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures("challenge-retry", r));

    // The profile offers the next challenge and counts the retry as a continue.
    cPlayerProfileData profile;
    ASSERT_NO_FATAL_FAILURE(read_profile(r, profile));
    EXPECT_TRUE(profile.unlock_state.IsChallengeAvailable(1));
    EXPECT_EQ(profile.progress.counter(7), 1u) << "continues used";

    // The same script, the same run and the same profile (its save time aside).
    const mode_run_t again = runner.run("challenge-retry");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
