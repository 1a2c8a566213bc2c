// The game without the online service, played as a whole program: the default content's script
// (play/offline.pad) runs with the service's sign-in refused, as scripts/launch runs the mode. The start
// screen says the progress stays on this computer, the leaderboards say they need the service, and a new
// story flies the prologue on its second route with no hit and no enemy let go: that earns platform
// achievement 11, whose overlay the game shows itself when it is not signed in. Chapter I is flown to
// the end of the content's campaign and the program left through "Exit". The profile is saved on this
// computer alone; a second run plays and saves the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Frontend/profile_data.h"
#include "Frontend/profile_image_check.h"
#include "Json/stringhash.h"
#include "mode_checks.h"
#include "mode_run.h"

namespace {

using namespace mode_checks;

// The group row the prologue completed flawlessly on its second route grants, and its progress flag.
constexpr int32_t prologue_achievement = 11;
constexpr uint32_t prologue_granted_flag = 121 + prologue_achievement;

TEST(KelodravOffline, WithoutTheServiceTheGameShowsTheAchievementItEarnsAndSavesOnThisComputer) {
    mode_runner_t runner("offline");
    const mode_run_t r = runner.run("offline");
    keep_screens_opened("offline", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run(r));

    // The prologue with its texts, Chapter I with its texts to its evaluation and unlocks, the main menu
    // and "Exit".
    const json_object_t& frontend = *r.frontend;
    EXPECT_EQ(report_column(frontend, "states", 1),
              (std::vector<int64_t>{1, 3, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 9, 11, 12, 3, 14}));
    EXPECT_EQ(dialog_ids(frontend), (std::vector<std::string>{"StartMenu:NotOnline", "MainMenu/Leaderboards:NotOnline",
                                                              "MainMenu:ExitGame"}));
    // The achievement's overlay opens once, as the prologue ends, and has closed itself by the end.
    const std::vector<std::string> opened = report_opened(frontend);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "achievement_unlocked_screen"), 1);
    const std::vector<int64_t> state_updates = report_column(frontend, "states", 0);
    const std::vector<int64_t> opened_updates = report_column(frontend, "opened", 0);
    const auto overlay = std::find(opened.begin(), opened.end(), "achievement_unlocked_screen");
    ASSERT_NE(overlay, opened.end());
    const int64_t shown_at = opened_updates[size_t(overlay - opened.begin())];
    EXPECT_GT(shown_at, state_updates[5]) << "in the prologue's play";
    EXPECT_LT(shown_at, state_updates[6]) << "before its closing monologue";
    EXPECT_TRUE(report_strings(frontend, "overlays").empty());
    EXPECT_EQ(report_strings(frontend, "stack"), std::vector<std::string>{});

    // Both stages completed: the prologue's twelve flyers and Chapter I's.
    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures("offline", r));
    EXPECT_EQ(r.figures.finished, 2u) << r.figures.text;

    // Saved on this computer only: no cloud copy, and the closing line names the local file alone.
    EXPECT_TRUE(r.cloud_profile.empty());
    EXPECT_NE(r.result.out.find("; profile saved to " + runner.profile_path().string() + "\n"), std::string::npos)
        << r.result.out;
    ASSERT_FALSE(r.local_profile.empty());
    const auto* image = reinterpret_cast<const uint8_t*>(r.local_profile.data());
    EXPECT_EQ(check_profile_image(image, r.local_profile.size()).status, profile_image_status::whole);
    cPlayerProfileData profile;
    ASSERT_TRUE(profile.Parse(image, r.local_profile.size()));
    EXPECT_TRUE(profile.progress.test_flag(prologue_granted_flag)) << "the achievement is kept with the profile";
    EXPECT_EQ(profile.saved_run.valid, 0) << "the campaign is complete: no run is left to continue";

    // The same script, the same run and the same profile (its save time aside).
    const mode_run_t again = runner.run("offline");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
