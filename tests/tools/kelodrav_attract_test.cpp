// The attract sequence played as a whole program: the default content's script (play/attract.pad) leaves
// the start screen alone for a minute, so the attract text shows and is read to its end; the reef then
// plays by itself from the content's attract demo, its ship flown from the record (firing and weaving,
// with nobody at the controls) until Start ends it and the start screen is back. Start goes on to the
// main menu and "Exit" ends the program. A second run plays the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mode_checks.h"
#include "mode_run.h"

namespace {

using namespace mode_checks;

TEST(KelodravAttract, TheIdleStartScreenShowsTheAttractTextThenTheDemoUntilAPress) {
    mode_runner_t runner("attract");
    const mode_run_t r = runner.run("attract");
    keep_screens_opened("attract", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run(r));

    // The start screen, the attract text after a minute, the demo's stage loading and played, back to
    // the start screen through the menu's scene, then the main menu and "Exit".
    const json_object_t& frontend = *r.frontend;
    const std::vector<int64_t> states = report_column(frontend, "states", 1);
    EXPECT_EQ(states, (std::vector<int64_t>{1, 2, 4, 7, 12, 1, 3, 14}));
    const std::vector<int64_t> at = report_column(frontend, "states", 0);
    ASSERT_EQ(at.size(), states.size());
    EXPECT_GE(at[1], 3600) << "a minute without a press first";
    EXPECT_EQ(report_opened(frontend), (std::vector<std::string>{"start_screen", "attracttext_screen", "game_screen",
                                                                 "start_screen", "main_menu", "saving_screen"}));
    // Nobody was at the controls: no presence while the demo played, and no save before "Exit".
    EXPECT_EQ(presence_kinds(frontend), (std::vector<int64_t>{1}));
    const json_value_t* saves = frontend.find(stringhash("saves"));
    ASSERT_TRUE(saves && saves->object());
    EXPECT_EQ(report_member(*saves->object(), "started"), 1);

    // The demo's ship flew and fought: the reef begun, not finished, enemies down and shots fired.
    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures("attract", r));
    EXPECT_GT(r.figures.player_bullets, 0u) << r.figures.text;
    EXPECT_GT(r.figures.enemy_bullets, 0u) << r.figures.text;

    // The demo leaves nothing in the profile: it is the one "Exit" saves, of defaults.
    cPlayerProfileData profile;
    ASSERT_NO_FATAL_FAILURE(read_profile(r, profile));
    EXPECT_FALSE(profile.progress.test_flag(9)) << "no stage completed";
    EXPECT_EQ(profile.progress.counter(0), 0u) << "the demo's kills are nobody's";
    EXPECT_EQ(profile.progress.chronome_count(), 0u);

    // The same script, the same run.
    const mode_run_t again = runner.run("attract");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
