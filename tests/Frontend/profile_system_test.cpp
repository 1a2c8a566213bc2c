#include <gtest/gtest.h>

#include <cstring>

#include "Frontend/leaderboard.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"

namespace {

int64_t test_clock() { return 42; }

// Each flag copies its fields and no others; the clock always comes.
TEST(ProfileSystem, ConfigureCopiesWhatTheFlagsSelect) {
    cProfileSystemCallback callback;
    cProfileSystemConfig r;
    r.clock = test_clock;
    r.achievement_count = 12;
    r.option_a = 2;
    r.option_b = 3;
    r.option_words[0] = r.option_words[1] = 4;
    r.option_c = 5;
    std::memset(r.profile_name, 'p', sizeof r.profile_name); // not terminated
    r.option_d = 6;
    r.option_words_e[0] = r.option_words_e[1] = 7;
    r.callback = &callback;
    std::memset(r.user_name_override, 'u', sizeof r.user_name_override);

    cProfileSystem none;
    r.flags = 0x40;
    none.Configure(r);
    EXPECT_EQ(none.config.flags, 0x40u);
    EXPECT_EQ(none.config.clock, &test_clock);
    EXPECT_EQ(none.config.achievement_count, 0);
    EXPECT_EQ(none.config.option_b, 1);
    EXPECT_EQ(none.config.option_words_e[0], 0u);
    EXPECT_EQ(none.config.callback, nullptr);
    EXPECT_STREQ(none.config.profile_name, "");

    cProfileSystem all;
    r.flags = 0x3BF;
    all.Configure(r);
    const cProfileSystemConfig& c = all.config;
    EXPECT_EQ(c.achievement_count, 12);
    EXPECT_EQ(c.option_a, 2);
    EXPECT_EQ(c.option_b, 3);
    EXPECT_EQ(c.option_words[1], 4u);
    EXPECT_EQ(c.option_c, 5);
    EXPECT_EQ(std::string(c.profile_name), std::string(66, 'p')); // cut to a terminated text
    EXPECT_EQ(c.option_d, 6u);
    EXPECT_EQ(c.option_words_e[1], 7u);
    EXPECT_EQ(c.callback, &callback);
    EXPECT_EQ(std::string(c.user_name_override), std::string(19, 'u'));

    cProfileSystem name_only;
    r.flags = 0x10;
    name_only.Configure(r);
    EXPECT_EQ(name_only.config.option_words_e[0], 7u); // any of 0x01 to 0x20 brings the E words
    EXPECT_EQ(name_only.config.achievement_count, 0);
}

TEST(ProfileSystem, FreeFunctionsNeedTheirSingletons) {
    ASSERT_EQ(profile_system, nullptr);
    ASSERT_EQ(leaderboard_service, nullptr);
    EXPECT_FALSE(ProfileSystem_Start());
    EXPECT_FALSE(Leaderboard_Init());
    EXPECT_FALSE(Leaderboard_Update());
    EXPECT_FALSE(Leaderboard_Destroy());
    EXPECT_TRUE(Leaderboard_Create());
    EXPECT_FALSE(Leaderboard_Create()); // one exists
    EXPECT_TRUE(Leaderboard_Init()); // not signed in: nothing to register or wait for
    EXPECT_TRUE(Leaderboard_Update());
    EXPECT_TRUE(ProfileSystem_Create());
    EXPECT_TRUE(ProfileSystem_Start());
    EXPECT_TRUE(Leaderboard_Destroy());
    EXPECT_TRUE(ProfileSystem_Destroy());
    EXPECT_EQ(leaderboard_service, nullptr);
}

TEST(ProfileData, BossUnlocksAndTheSavedRun) {
    cUnlockState u;
    for (uint32_t bit : {6u, 13u, 16u, 18u, 22u, 23u, 24u})
        EXPECT_TRUE(u.TestBit(bit)) << bit;
    EXPECT_FALSE(u.TestBit(0));
    for (int32_t boss : {-1, 13, 100})
        u.UnlockBoss(boss);
    EXPECT_EQ(u.bits[0], cUnlockState{}.bits[0]);
    EXPECT_EQ(u.bits[1], 0u);
    u.UnlockBoss(0);
    u.UnlockBoss(12);
    EXPECT_TRUE(u.IsBossAvailable(0) && u.TestBit(25));
    EXPECT_TRUE(u.IsBossAvailable(12) && u.TestBit(37));
    EXPECT_FALSE(u.IsBossAvailable(5));
    EXPECT_FALSE(u.TestBit(64));

    EXPECT_EQ(GetActiveSavedRun()->valid, 0);
    EXPECT_EQ(GetActiveSavedRun(), GetActiveSavedRun());
}

} // namespace
