// Versus played as a whole program: the default content's versus script (play/versus.input) chooses
// Versus and the first arena with pad 0 while pad 1 is plugged in. The arena's first updates end with
// the continue screen's "get ready"; confirmed, the round starts, both ships fire at each other, and the
// second ship loses its last life: the continue screen shows player 1's win, its badge and the tally.
// Back leaves for the main menu, which reopens the versus carousel; the main menu's Exit ends the run.
// The device and the audio system have everything back, the stage frames allocate nothing, and a
// second run plays and saves the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Frontend/profile_data.h"
#include "Frontend/profile_image.h"
#include "Frontend/profile_image_check.h"
#include "Json/stringhash.h"
#include "mode_checks.h"
#include "mode_run.h"

namespace {

using mode_checks::without_save_time;

size_t count(const std::vector<std::string>& list, const std::string& name) {
    return size_t(std::count(list.begin(), list.end(), name));
}

// The number after `phrase` in the closing line (the two-player clauses follow the game figures), -1
// when the phrase is not there.
int64_t number_after(const std::string& out, const std::string& phrase) {
    const size_t at = out.find(phrase);
    return at == std::string::npos ? -1 : std::strtoll(out.c_str() + at + phrase.size(), nullptr, 10);
}

// The versus results as the continue screen showed them: [winner, player 1's wins, player 2's wins].
std::vector<std::vector<int64_t>> versus_results(const json_object_t& frontend) {
    std::vector<std::vector<int64_t>> out;
    const json_value_t* v = frontend.find(stringhash("versus"));
    if (v && v->array())
        for (const json_value_t& row : v->array()->elements)
            if (row.array() && row.array()->elements.size() == 4)
                out.push_back({row.array()->elements[1].as_int(), row.array()->elements[2].as_int(),
                               row.array()->elements[3].as_int()});
    return out;
}

TEST(KelodravVersus, TwoPadsPlayARoundInTheFirstArena) {
    mode_runner_t runner("versus");
    const mode_run_t r = runner.run("versus");
    keep_screens_opened("versus", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_end(r)); // ended by its script's Exit

    // Start screen, main menu, the arena loading and played (its continue screen twice: "get ready",
    // then the result), back to the main menu with the versus carousel reopened, and Exit.
    ASSERT_TRUE(r.frontend);
    EXPECT_EQ(report_column(*r.frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 12, 3, 14}));
    const std::vector<std::string> opened = report_opened(*r.frontend);
    EXPECT_EQ(count(opened, "game_continue_screen"), 2u);
    EXPECT_EQ(count(opened, "versus_menu"), 2u) << "chosen, and reopened by the way back";
    for (const std::string& screen : report_strings(*r.frontend, "stack"))
        EXPECT_TRUE(screen == "start_screen" || screen == "main_menu") << screen;
    // "Get ready" (the tallies start afresh), then player 1's win: the first badge of the first column.
    EXPECT_EQ(versus_results(*r.frontend), (std::vector<std::vector<int64_t>>{{-1, 0, 0}, {0, 1, 0}}));

    // One arena started, no stage finished, the round won by player 1; both ships fired.
    ASSERT_NO_FATAL_FAILURE(mode_checks::expect_fresh_figures("versus", r));
    const game_figures_t& g = r.figures;
    EXPECT_EQ(g.started, 1u) << g.text;
    EXPECT_EQ(g.finished, 0u) << g.text;
    EXPECT_NE(r.result.out.find("; versus rounds won: 1 by player 1, 0 by player 2;"), std::string::npos) << r.result.out;
    const int64_t second = number_after(r.result.out, "; the second player fired ");
    EXPECT_GT(second, 0) << r.result.out;
    EXPECT_LT(second, int64_t(g.player_bullets)) << "the first ship fired too: " << g.text;

    // The arena's frames (those with no screen opening or closing) allocated nothing.
    ASSERT_TRUE(r.frame);
    EXPECT_GT(report_member(*r.frame, "stage_frames"), 200);
    EXPECT_EQ(report_member(*r.frame, "allocating_frames"), 0) << report_member(*r.frame, "allocations") << " allocations";

    // Versus keeps no progress: the profile is saved whole, both copies alike.
    EXPECT_EQ(r.cloud_profile, r.local_profile);
    const auto* image = reinterpret_cast<const uint8_t*>(r.local_profile.data());
    EXPECT_EQ(check_profile_image(image, r.local_profile.size()).status, profile_image_status::whole);
    cPlayerProfileData profile;
    EXPECT_TRUE(profile.Parse(image, r.local_profile.size()));

    // The same script, the same run and the same profile.
    const mode_run_t again = runner.run("versus");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    mode_checks::expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
