#include <gtest/gtest.h>

#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "Game/Scene/achievement_rules.h"
#include "Game/Scene/chronome.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "frontend_fixture.h"

namespace {

// The game's progress reaches the active user's profile data and profile through the frontend's links.
class ProfileProgress : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ProfileSystem_Create());
        globals = &ensure_global_data();
        globals->game_mode = 0; // an arcade run: the story prologue records nothing
        profile_system->config.achievement_count = 12;
        profile_system->AddUser()->SetData(data);
    }
    void TearDown() override {
        ProfileSystem_Destroy();
        delete kdr_global_data;
        kdr_global_data = nullptr;
    }
    kdr_global_data_t* globals = nullptr;
    cPlayerProfileData* data = new cPlayerProfileData; // the profile owns it
};

TEST_F(ProfileProgress, TheActiveUsersBlockRunTrackerAndAchievements) {
    // No active user: the block records, nothing is granted.
    data->progress.words[5] = 200;
    data->progress.words[6] = 3;
    data->progress.words[7] = 5;
    data->progress.set_flag(9);
    EXPECT_FALSE(data->progress.test_flag(41));

    cPlayerProfile* profile = profile_system->SetActiveUser(0, -1);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(GetActiveProfileData(), data);
    EXPECT_EQ(&progress_data(), &data->progress);
    EXPECT_EQ(&run_tracker(), &data->run_tracker);
    EXPECT_EQ(GetActiveUnlockState(), &data->unlock_state);
    evaluate_achievements(progress_data());
    EXPECT_TRUE(profile->HasAchievement(0));
    EXPECT_FALSE(profile->HasAchievement(1));
    EXPECT_FALSE(profile->HasAchievement(64)) << "beyond the set";
    for (int32_t n = 2; n < 12; ++n)
        EXPECT_FALSE(profile->HasAchievement(n)) << n;
    EXPECT_FLOAT_EQ(profile->save_timer, 1.0f) << "a deferred save";
    EXPECT_EQ(profile->save_now, 0);
    EXPECT_TRUE(data->progress.test_flag(121));
    EXPECT_TRUE(data->progress.test_flag(45)) << "group 2's promotion holds in the same pass";

    // A row granted elsewhere (the continue screen's row 10).
    progress_data().grant_achievement(10);
    EXPECT_TRUE(profile->HasAchievement(10));
    EXPECT_TRUE(data->progress.test_flag(131));

    // A finished challenge remembers the next one in the profile data; no notice announces it, since
    // the content (none here) does not hold it.
    globals->game_mode = 0;
    globals->challenge_flag = true;
    globals->arcade_stage = 0;
    run_tracker().begin_stage();
    run_tracker().on_stage_complete();
    EXPECT_EQ(data->selections.challenge, 1);
    EXPECT_TRUE(data->unlock_state.TestBit(43));
    EXPECT_TRUE(data->unlock_notices.Empty());

    profile_system->SetActiveUser(-1, -1);
    EXPECT_NE(&progress_data(), &data->progress);
    EXPECT_NE(&run_tracker(), &data->run_tracker);
}

TEST_F(FrontendTest, ASelectedChronomeIsBroadcastToTheScreens) {
    start();
    probe_screen_t* screen = probe("chronome_screen");
    kdr_global_data->arcade_mode_player_plane_index = 0;
    select_chronome(make_chronome_index(2, 1, 4));
    EXPECT_EQ(screen->events, std::vector<uint32_t>{stringhash("UIMessage/Chronome/Changed").value});
    EXPECT_EQ(kdr_global_data->arcade_mode_player_plane_index, 5);
}

} // namespace
