// The pick-ups and the reflection shield played as a whole program: the default content's script
// (play/pickups.pad) starts an arcade run of the reef on normal with the third gunner, the reflection
// shield, flies through the reef's supply drop (a score token, the time extension, the shield, the
// gunner energy, time and the killer piano), holds the shield against the first wave's bullets, and after the piano has stopped
// the run leaves through the in-game menu's "Main menu". A second run from the same profile plays and
// saves the same.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Json/stringhash.h"
#include "mode_checks.h"
#include "mode_run.h"

namespace {

using namespace mode_checks;

constexpr int64_t reflection_gunner = 2;
constexpr uint32_t piano_flag = 39;
constexpr uint32_t reflected_bullets = 13; // progress counter

const char* const pickup_kinds[] = {"score", "primary_weapon", "secondary_weapon", "gunner",
                                   "time", "invulnerability", "time_extend", "piano"};
const char* const ability_kinds[] = {"slow_down", "rewind", "reflection_shield"};

TEST(KelodravPickups, TheSupplyDropIsTakenTheShieldTurnsBulletsAndThePianoStopsTheRun) {
    mode_runner_t runner("pickups");
    const mode_run_t r = runner.run("pickups");
    keep_screens_opened("pickups", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run(r));

    // Start screen, main menu, the stage loading and played, and back to the main menu through the
    // in-game menu: no evaluation, nothing unlocked.
    const json_object_t& frontend = *r.frontend;
    EXPECT_EQ(report_column(frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 12, 3}));
    const std::vector<std::string> opened = report_opened(frontend);
    for (const char* screen : {"play_menu", "plane_menu", "character_menu", "gunner_menu", "chronome_screen",
                               "arcade_difficulty_menu", "game_screen", "ingame_menu"})
        EXPECT_TRUE(contains(opened, screen)) << screen;
    EXPECT_FALSE(contains(opened, "evaluation_screen"));
    EXPECT_EQ(report_strings(frontend, "stack"), (std::vector<std::string>{"start_screen", "main_menu"}));
    const json_value_t* dialogs = frontend.find(stringhash("dialogs"));
    ASSERT_TRUE(dialogs && dialogs->array() && dialogs->array()->elements.size() == 1u);
    const json_object_t* exit = dialogs->array()->elements[0].object();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit->find(stringhash("id"))->string(), "IngameMenu:ExitToMainMenu");
    EXPECT_EQ(*exit->find(stringhash("answer"))->string(), "Yes");
    // The arcade's reef on normal, with the reflecting gunner chosen.
    EXPECT_EQ(presence_pairs(frontend, 4), (std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {3, 1}}));
    EXPECT_EQ(report_column(frontend, "choices", 2), (std::vector<int64_t>{0, 0, reflection_gunner}));

    // Each of the supply drop's six pick-ups once and nothing else (no weapon level or charge: the two
    // flyers shot down dropped none), and the reflection shield started once.
    const int64_t taken[] = {1, 0, 0, 1, 1, 1, 1, 1};
    for (size_t k = 0; k < std::size(pickup_kinds); ++k)
        EXPECT_EQ(report_count(frontend, "pickups", pickup_kinds[k]), taken[k]) << pickup_kinds[k];
    const int64_t started[] = {0, 0, 1};
    for (size_t k = 0; k < std::size(ability_kinds); ++k)
        EXPECT_EQ(report_count(frontend, "abilities", ability_kinds[k]), started[k]) << ability_kinds[k];

    // The piano stopped the run before the second wave was through: the stage began and did not end.
    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures("pickups", r));
    EXPECT_EQ(r.figures.started, 1u) << r.figures.text;
    EXPECT_EQ(r.figures.finished, 0u) << r.figures.text;
    EXPECT_GT(r.figures.enemy_bullets, 0u) << r.figures.text;

    // The profile holds the piano's flag and the bullets the shield turned.
    cPlayerProfileData profile;
    ASSERT_NO_FATAL_FAILURE(read_profile(r, profile));
    EXPECT_TRUE(profile.progress.test_flag(piano_flag));
    EXPECT_GE(profile.progress.counter(reflected_bullets), 1u);

    // The same script, the same run and the same profile (its save time aside).
    const mode_run_t again = runner.run("pickups");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
