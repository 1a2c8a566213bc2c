// Boss training played as a whole program. The profile it starts from has the reef's boss unlocked, as
// an arcade or score-attack run of the reef leaves it (written here with the profile's own writer). The
// default content's script (play/boss-training.pad) chooses "Boss training", the boss from the boss
// carousel, the ship, pilot, gunner and chronome, the set-up and "Easy"; the run starts at the reef's
// last checkpoint and is restarted there through the in-game menu's "Restart boss", the gate opens on
// the boss, and after the boss falls and its evaluation the run is back in the main menu. A second run
// from the same profile plays and saves the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mode_checks.h"
#include "mode_run.h"

namespace {

using namespace mode_checks;

TEST(KelodravBossTraining, TheReefsBossIsFoughtFromItsCheckpointAndTheRunReturnsToTheMainMenu) {
    mode_runner_t runner("boss_training");
    const std::string start = profile_with_the_reef_boss();
    write_profile(runner, start);

    const mode_run_t r = runner.run("boss-training", false);
    keep_screens_opened("boss-training", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run(r));

    // Start screen, main menu, the stage loading and played, its evaluation (nothing new to unlock),
    // and back to the main menu.
    const json_object_t& frontend = *r.frontend;
    EXPECT_EQ(report_column(frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 9, 12, 3}));
    const std::vector<std::string> opened = report_opened(frontend);
    for (const char* screen : {"play_menu", "boss_menu", "plane_menu", "character_menu", "gunner_menu",
                               "chronome_screen", "boss_setup_screen", "boss_difficulty_menu", "game_screen",
                               "evaluation_screen"})
        EXPECT_TRUE(contains(opened, screen)) << screen;
    EXPECT_FALSE(contains(opened, "unlock_screen"));
    EXPECT_EQ(report_strings(frontend, "stack"), (std::vector<std::string>{"start_screen", "main_menu"}));
    // The stage's presence: boss training against boss 1 on easy.
    EXPECT_EQ(presence_pairs(frontend, 6), (std::vector<std::pair<int64_t, int64_t>>{{2, reef_boss}, {3, 0}}));
    // The in-game menu's "Restart boss", confirmed, starts the run again at its start, the checkpoint.
    EXPECT_TRUE(contains(opened, "ingame_menu"));
    EXPECT_EQ(report_text_column(frontend, "restarts", 1), std::vector<std::string>{"stage"});

    // Only the boss is met: the run starts past the waves, and the boss's fall ends the stage.
    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures("boss-training", r));
    const game_figures_t& g = r.figures;
    EXPECT_EQ(g.started, 2u) << g.text << ": begun, and begun again by the restart";
    EXPECT_EQ(g.finished, 1u) << g.text;
    EXPECT_GT(g.score, 0) << g.text;
    EXPECT_EQ(g.destroyed, 1u) << g.text;
    EXPECT_GT(g.enemy_bullets, 0u) << g.text;

    // The profile holds the run's progress: a stage completed, the chronome played; the boss stays
    // offered and nothing else was unlocked.
    cPlayerProfileData profile;
    ASSERT_NO_FATAL_FAILURE(read_profile(r, profile));
    EXPECT_TRUE(profile.progress.test_flag(9)) << "a stage completed";
    EXPECT_EQ(profile.progress.chronome_count(), 1u);
    EXPECT_TRUE(profile.unlock_state.IsBossAvailable(reef_boss));
    cPlayerProfileData before;
    ASSERT_TRUE(before.Parse(reinterpret_cast<const uint8_t*>(start.data()), start.size()));
    EXPECT_EQ(profile.unlock_state.bits[0], before.unlock_state.bits[0]);
    EXPECT_EQ(profile.unlock_state.bits[1], before.unlock_state.bits[1]);

    // From the same profile, the same run and the same profile saved (its save time aside).
    write_profile(runner, start);
    std::filesystem::remove(runner.root() / "cloud" / "kelodravvn.bin");
    const mode_run_t again = runner.run("boss-training", false);
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
