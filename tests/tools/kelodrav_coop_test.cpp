// Co-op played as a whole program: the default content's co-op script (play/coop.input) starts an
// arcade run of the reef on "Easy co-op" with pad 0 alone. The stage holds the game under its in-game
// menu until the second pad is plugged in and its Start resumes; then both ships fly the stage and fire
// (pad 0 with A, pad 1 with its right stick), the boss falls, the evaluation and the unlock notice
// follow, and the main menu's Exit ends the run. The device and the audio system have everything back,
// the stage frames that spawn no clone allocate nothing, the saved profile holds the stage completed,
// and a second run plays and saves the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Frontend/profile_data.h"
#include "Frontend/profile_image.h"
#include "Frontend/profile_image_check.h"
#include "Game/Scene/progress_data.h"
#include "mode_checks.h"
#include "mode_run.h"

namespace {

using mode_checks::contains;
using mode_checks::without_save_time;

// The number after `phrase` in the closing line (the two-player clauses follow the game figures), -1
// when the phrase is not there.
int64_t number_after(const std::string& out, const std::string& phrase) {
    const size_t at = out.find(phrase);
    return at == std::string::npos ? -1 : std::strtoll(out.c_str() + at + phrase.size(), nullptr, 10);
}

TEST(KelodravCoop, TwoShipsFlyTheReefTheSecondJoiningInPlay) {
    mode_runner_t runner("coop");
    const mode_run_t r = runner.run("coop");
    keep_screens_opened("coop", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_end(r)); // ended by its script's Exit

    // Start screen, main menu, the stage loading and played, its evaluation, the unlock notices, back to
    // the main menu, and Exit. The stage opened its in-game menu while the second pad was away.
    ASSERT_TRUE(r.frontend);
    EXPECT_EQ(report_column(*r.frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 9, 11, 12, 3, 14}));
    const std::vector<std::string> opened = report_opened(*r.frontend);
    for (const char* screen : {"arcade_difficulty_menu", "game_screen", "ingame_menu", "evaluation_screen",
                               "unlock_screen"})
        EXPECT_TRUE(contains(opened, screen)) << screen;
    // The reef's boss is announced; the next stage, which the content lacks, is not.
    EXPECT_EQ(mode_checks::notice_titles(*r.frontend), std::vector<std::string>{"Boss training: Acridoidea"});
    for (const std::string& screen : report_strings(*r.frontend, "stack"))
        EXPECT_TRUE(screen == "start_screen" || screen == "main_menu") << screen;

    // One stage started and finished, enemies destroyed, a score; both ships fired.
    ASSERT_NO_FATAL_FAILURE(mode_checks::expect_fresh_figures("coop", r));
    const game_figures_t& g = r.figures;
    EXPECT_EQ(g.started, 1u) << g.text;
    EXPECT_EQ(g.finished, 1u) << g.text;
    EXPECT_GT(g.score, 0) << g.text;
    EXPECT_GT(g.destroyed, 0u) << g.text;
    const int64_t second = number_after(r.result.out, "; the second player fired ");
    EXPECT_GT(second, 0) << r.result.out;
    EXPECT_LT(second, int64_t(g.player_bullets)) << "the first ship fired too: " << g.text;

    // The stage frames that spawned no clone allocated nothing.
    ASSERT_TRUE(r.frame);
    EXPECT_GT(report_member(*r.frame, "frames_without_clones"), 1000);
    EXPECT_EQ(report_member(*r.frame, "allocating_frames"), 0) << report_member(*r.frame, "allocations") << " allocations";

    // Both copies of the profile, read back as the game reads them, hold the arcade stage completed and
    // the next stage open.
    EXPECT_EQ(r.cloud_profile, r.local_profile);
    const auto* image = reinterpret_cast<const uint8_t*>(r.local_profile.data());
    EXPECT_EQ(check_profile_image(image, r.local_profile.size()).status, profile_image_status::whole);
    cPlayerProfileData profile;
    ASSERT_TRUE(profile.Parse(image, r.local_profile.size()));
    EXPECT_TRUE(profile.progress.stage_word(1) & (1u << 9)) << "the arcade run's bit of stage 1";
    EXPECT_TRUE(profile.progress.test_flag(9)) << "a stage completed";
    EXPECT_TRUE(profile.unlock_state.IsStageAvailable(2));

    // The same script, the same run and the same profile.
    const mode_run_t again = runner.run("coop");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    mode_checks::expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
