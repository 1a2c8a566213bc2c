/*
 * Checks the profile system and the code around it at two levels. The first tests use bare objects
 * and the process-wide singletons, which are left null again. The later ones share a fixture that
 * owns its own system with one user, a settable millisecond clock and a callback that records
 * events. Such a test sets pending bits or calls a user or system method, runs an update where the
 * work is deferred, then compares event numbers, user state and counted saves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Frontend/leaderboard.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "profile_events.h"

namespace {

// Only the address of this function is compared below, so the number it returns carries no
// meaning.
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
    // Bit 0x40 selects no field, so only the flags and the clock arrive. The other expected values
    // are the defaults of a new system, and option_b starts at 1 rather than 0.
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
    // 0x3BF is the low ten bits without 0x40, so the selecting bits are all set at once.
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
    // The source is filled to its last byte with 'u', so the copy has to end the text itself and
    // keeps 19 characters.
    EXPECT_EQ(std::string(c.user_name_override), std::string(19, 'u'));

    cProfileSystem name_only;
    r.flags = 0x10;
    name_only.Configure(r);
    EXPECT_EQ(name_only.config.option_words_e[0], 7u); // any of 0x01 to 0x20 brings the E words
    EXPECT_EQ(name_only.config.achievement_count, 0);
}

TEST(ProfileSystem, FreeFunctionsNeedTheirSingletons) {
    // This test needs both singletons null on entry, so a test that creates one must destroy it
    // again. The assertions stop here because the false answers below hold only without an
    // instance.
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
    // Destroying must also null the pointer, otherwise a later create would be refused as a
    // duplicate.
    EXPECT_EQ(leaderboard_service, nullptr);
}

TEST(ProfileData, BossUnlocksAndTheSavedRun) {
    cUnlockState u;
    // These bits are already set in a new unlock state, before any boss is unlocked.
    for (uint32_t bit : {6u, 13u, 16u, 18u, 22u, 23u, 24u})
        EXPECT_TRUE(u.TestBit(bit)) << bit;
    EXPECT_FALSE(u.TestBit(0));
    for (int32_t boss : {-1, 13, 100})
        u.UnlockBoss(boss);
    // Valid bosses run from 0 to 12, so -1, 13 and 100 must leave both words as a new state has
    // them.
    EXPECT_EQ(u.bits[0], cUnlockState{}.bits[0]);
    EXPECT_EQ(u.bits[1], 0u);
    u.UnlockBoss(0);
    u.UnlockBoss(12);
    // A boss is kept at bit 25 plus its number: boss 0 gives 25 and boss 12 gives 37.
    EXPECT_TRUE(u.IsBossAvailable(0) && u.TestBit(25));
    EXPECT_TRUE(u.IsBossAvailable(12) && u.TestBit(37));
    EXPECT_FALSE(u.IsBossAvailable(5));
    EXPECT_FALSE(u.TestBit(64));

    // The pointer can be read even though this test sets up no profile, and repeated calls must
    // return the same object.
    EXPECT_EQ(GetActiveSavedRun()->valid, 0);
    EXPECT_EQ(GetActiveSavedRun(), GetActiveSavedRun());
}

// ---- the neutral system: events, saves, the active user, achievements

// A profile that counts its saves and the events raised before each.
class counting_profile_t : public cPlayerProfile {
public:
    explicit counting_profile_t(const recording_callback_t& c) : callback(c) {}
    bool Save(bool) override {
        // Storing the event count, not just a tally, lets a test place the save among the events:
        // 12 means twelve events came first.
        saves_after_events.push_back(callback.events.size());
        return true;
    }
    void PlatformUnlock(int32_t n) override { platform_unlocks.push_back(n); }
    // Held by reference, so the callback must outlive the profile.
    const recording_callback_t& callback;
    std::vector<size_t> saves_after_events;
    std::vector<int32_t> platform_unlocks;
};

class NeutralProfileSystem : public testing::Test {
protected:
    void SetUp() override {
        // The clock value lives outside the fixture, so each test has to put it back to 0.
        test_clock_ms = 0;
        cProfileSystemConfig config;
        config.flags = cProfileSystemConfig::achievements | cProfileSystemConfig::callback_bit;
        config.clock = settable_clock;
        config.achievement_count = 12;
        config.callback = &callback;
        system.Configure(config);
        // The system takes ownership; this pointer is only a view of the user, cast back to reach
        // the recorded lists.
        user = static_cast<counting_profile_t*>(system.AddUser(std::make_unique<counting_profile_t>(callback)));
        system.Update(); // the first reading
        callback.events.clear();
    }
    // An update at this many milliseconds.
    void update_at(int64_t ms) {
        // The argument is an absolute reading, not a step: 500 followed by 999 lets 499 ms pass.
        test_clock_ms = ms;
        system.Update();
    }
    // Declared before the system so that it is destroyed after it, since both the system and its
    // user refer to it.
    recording_callback_t callback;
    cProfileSystem system;
    counting_profile_t* user = nullptr;
};

TEST_F(NeutralProfileSystem, PendingBitsBecomeEventsInTheirOrder) {
    // Sixteen bits without the save-failed one, so the load reports failure while the save reports
    // success.
    user->pending = 0xFFFF & ~cPlayerProfile::pending_save_failed;
    update_at(16);
    // The order is fixed but not ascending: 11 and 12 come before 10. Index 8 is therefore event
    // 13, the load, and index 9 is event 14, the save.
    EXPECT_EQ(callback.numbers(), (std::vector<int32_t>{0, 1, 2, 3, 4, 11, 12, 10, 13, 14, 15, 16}));
    EXPECT_EQ(user->pending, 0u);
    EXPECT_EQ(user->state, 0x80u | 0x100u | 0x200u | 0x400u);
    const recorded_event_t& loaded = callback.events[8];
    ASSERT_TRUE(loaded.has_data);
    EXPECT_EQ(loaded.data.kind, 1);
    EXPECT_EQ(loaded.data.flag, 0) << "the load-failed bit was set";
    EXPECT_EQ(callback.events[9].data.flag, 1) << "the save-failed bit was clear";
    EXPECT_FALSE(callback.events[0].has_data);
    EXPECT_EQ(callback.events[0].user, 0);
    // The save comes after every event of the word, in the same update.
    EXPECT_EQ(user->saves_after_events, std::vector<size_t>{12});

    callback.events.clear();
    user->pending = cPlayerProfile::pending_data_loaded | cPlayerProfile::pending_save;
    system.global_event_pending = 1;
    update_at(32);
    EXPECT_EQ(callback.numbers(), (std::vector<int32_t>{13, 17}));
    EXPECT_EQ(callback.events[1].user, -1);
    // One event had been raised when the save ran, so it falls after the user's event 13 and
    // before the system-wide event 17.
    EXPECT_EQ(user->saves_after_events.back(), 1u);
    EXPECT_EQ(system.global_event_pending, 0);

    // Paused and resumed, each once per change.
    callback.events.clear();
    system.SetPaused(1);
    system.SetPaused(1);
    system.SetPaused(0);
    EXPECT_EQ(callback.numbers(), (std::vector<int32_t>{20, 21}));
}

TEST_F(NeutralProfileSystem, DeferredSavesRunOnTheClock) {
    // Two deferred requests half a second apart: one save, a second after the first.
    user->RequestSave(false);
    update_at(500);
    user->RequestSave(false);
    update_at(999);
    EXPECT_TRUE(user->saves_after_events.empty());
    update_at(1000);
    EXPECT_EQ(user->saves_after_events.size(), 1u);
    // The second request joined the first without restarting its second, so nothing is left to
    // save two seconds later.
    update_at(3000);
    EXPECT_EQ(user->saves_after_events.size(), 1u);

    // A deferred request then one for now: the next update saves.
    user->RequestSave(false);
    user->RequestSave(true);
    update_at(3016);
    // One save serves both requests, raising the total from 1 to 2.
    EXPECT_EQ(user->saves_after_events.size(), 2u);
    EXPECT_EQ(user->save_now, 0);
    EXPECT_LT(user->save_timer, 0.0f);
}

TEST_F(NeutralProfileSystem, ActiveUserChanges) {
    struct row {
        const char* what;
        int32_t index, pad;
        std::vector<int32_t> events;
        bool active;
        int32_t pad_after;
    };
    // The rows run in order on one system, so each starts from what the row before left.
    // Reordering them changes the expected events. The pad is taken only with a valid user: the
    // rows without one pass 1, yet 3 stays.
    const row rows[] = {
        {"activate", 0, 2, {7, 5}, true, 2},
        {"same user, same pad", 0, 2, {}, true, 2},
        {"same user, new pad: only the pad", 0, 3, {}, true, 3},
        {"none while active", -1, 3, {6, 8}, false, 3},
        {"none again", -1, 1, {}, false, 3},
        {"a user that does not exist is none", 4, 1, {}, false, 3},
        {"activate again", 0, 1, {7, 5}, true, 1},
    };
    for (const row& r : rows) {
        callback.events.clear();
        cPlayerProfile* active = system.SetActiveUser(r.index, r.pad);
        EXPECT_EQ(active != nullptr, r.active) << r.what;
        EXPECT_EQ(callback.numbers(), r.events) << r.what;
        EXPECT_EQ(bool(user->state & cPlayerProfile::state_active), r.active) << r.what;
        // The mask has one bit per user, and user 0 is bit 0.
        EXPECT_EQ(system.active_mask, r.active ? 1u : 0u) << r.what;
        EXPECT_EQ(user->pad_index, r.pad_after) << r.what;
        EXPECT_EQ(GetActiveProfile(), nullptr) << "the process-wide system is another";
    }
}

TEST_F(NeutralProfileSystem, AnAchievementIsUnlockedOnce) {
    user->UnlockAchievement(3);
    user->UnlockAchievement(3);
    EXPECT_EQ(user->platform_unlocks, std::vector<int32_t>{3});
    ASSERT_EQ(callback.numbers(), std::vector<int32_t>{9});
    EXPECT_EQ(callback.events[0].data.kind, 2);
    EXPECT_EQ(callback.events[0].data.flag, 0);
    EXPECT_EQ(callback.events[0].data.value, 3);
    EXPECT_TRUE(user->HasAchievement(3));
    // Outside the configured achievements nothing happens, and the set does not grow.
    for (int32_t n : {-1, 12, 1 << 30})
        user->UnlockAchievement(n);
    // The fixture configures 12 achievements, so 11 is the last valid number and 12 is already
    // outside.
    EXPECT_EQ(user->platform_unlocks.size(), 1u);
    EXPECT_EQ(user->achievements.size(), 1u);
}

TEST_F(NeutralProfileSystem, SignInAndResetData) {
    auto* data = new cPlayerProfileData;
    // SignIn and ResetData must clear this object in place, because the test keeps reading it
    // through the same pointer.
    user->SetData(data);
    data->unlock_state.credits = 5;
    user->display_name = u"old";
    user->UnlockAchievement(1);
    user->pending = 0x40;
    user->SignIn(cPlayerProfile::sign_in_platform);
    EXPECT_EQ(user->pending, cPlayerProfile::pending_sign_in) << "earlier pending bits are dropped";
    EXPECT_EQ(user->state & 0xFFF, 0x57u);
    EXPECT_TRUE(user->display_name.empty());
    EXPECT_FALSE(user->HasAchievement(1));
    EXPECT_EQ(data->unlock_state.credits, 0);

    data->unlock_state.credits = 7;
    // Marks the data as loaded so that ResetData has a bit to take away.
    user->state |= cPlayerProfile::state_data_loaded;
    user->ResetData();
    EXPECT_EQ(data->unlock_state.credits, 0);
    EXPECT_FALSE(user->state & cPlayerProfile::state_data_loaded);
    // Both bits, 0x8000 and 0x80, must be set; other pending bits are ignored here.
    EXPECT_EQ(user->pending & 0x8080u, 0x8080u);

    const presence_context_t pairs[] = {{11, 2}, {14, 1}};
    user->SetPresence(3, 0, 0, 2, pairs);
    EXPECT_EQ(user->presence.set, 1);
    EXPECT_EQ(user->presence.kind, 3);
    ASSERT_EQ(user->presence.pairs.size(), 2u);
    EXPECT_EQ(user->presence.pairs[1].value, 1);
    // A count of zero with a null array is valid and drops the earlier pairs.
    user->SetPresence(0, 0, 0, 0, nullptr);
    EXPECT_TRUE(user->presence.pairs.empty());
}

} // namespace
