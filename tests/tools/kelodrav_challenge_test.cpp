// A challenge played as a whole program: the default content's script (play/challenge.pad) chooses
// "Challenge" and the carousel's first entry, the aim challenge, shoots its eight drones down before the
// clock runs out, reads the challenge-complete page, comes back to the challenge menu and leaves it for
// the main menu. The saved profile offers the next challenge, which no notice announced: the content
// does not hold it. A second run plays and saves the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mode_checks.h"
#include "mode_run.h"

namespace {

using namespace mode_checks;

// The aim challenge's drones, all of which its goal wants down.
constexpr uint64_t drones = 8;

TEST(KelodravChallenge, TheFirstChallengesGoalIsMetAndTheNextChallengeOpens) {
    mode_runner_t runner("challenge");
    const mode_run_t r = runner.run("challenge");
    keep_screens_opened("challenge", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run(r));

    // Start screen, main menu, the stage loading and played, the challenge complete, and back to the
    // main menu, which reopens the challenge menu over the play menu; the script leaves both, so the
    // main menu holds nothing more. No unlock notice promises the next challenge the content lacks.
    const json_object_t& frontend = *r.frontend;
    EXPECT_EQ(report_column(frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 10, 12, 3}));
    const std::vector<std::string> opened = report_opened(frontend);
    for (const char* screen : {"play_menu", "challenge_menu", "game_screen", "challenge_complete_screen"})
        EXPECT_TRUE(contains(opened, screen)) << screen;
    EXPECT_FALSE(contains(opened, "unlock_screen"));
    EXPECT_FALSE(contains(opened, "evaluation_screen")) << "a challenge has no evaluation";
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "challenge_menu"), 2) << "reopened after the challenge";
    EXPECT_EQ(report_strings(frontend, "stack"), (std::vector<std::string>{"start_screen", "main_menu"}));
    // The stage's presence: challenge 0.
    EXPECT_EQ(presence_pairs(frontend, 7), (std::vector<std::pair<int64_t, int64_t>>{{4, 0}}));

    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures("challenge", r));
    const game_figures_t& g = r.figures;
    EXPECT_EQ(g.started, 1u) << g.text;
    EXPECT_EQ(g.finished, 1u) << g.text;
    EXPECT_GT(g.score, 0) << g.text;
    EXPECT_EQ(g.destroyed, drones) << g.text;
    EXPECT_GT(g.enemy_bullets, 0u) << g.text;

    // The profile offers the challenge at the carousel's second position, and nothing beyond it.
    cPlayerProfileData profile;
    ASSERT_NO_FATAL_FAILURE(read_profile(r, profile));
    EXPECT_TRUE(profile.unlock_state.IsChallengeAvailable(1));
    EXPECT_FALSE(profile.unlock_state.IsChallengeAvailable(2));
    EXPECT_TRUE(profile.progress.test_flag(9)) << "a stage completed";

    // The same script, the same run and the same profile (its save time aside).
    const mode_run_t again = runner.run("challenge");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
