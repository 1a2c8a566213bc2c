/*
 * Checks the records that make up a player's profile: packed settings, unlock bits with their
 * notices, credits, the saved run and the byte images they are read from and written to. The free
 * functions and the unlock operations find their targets through active_profile_records, so the
 * fixture points that set at its own members and puts the old one back. A saved run travels
 * between the global game data and the record through Capture and Restore, and a damaged one must
 * leave the global data untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Game/World/GlobalData/global_data_fixture.h"
#include "Game/frontend_link.h"

namespace {

// The active records pointed at a set of the test's own, with an unlock-notice list.
class ProfileRecords : public GlobalDataTest {
protected:
    void SetUp() override {
        GlobalDataTest::SetUp();
        saved_ = active_profile_records;
        saved_hooks_ = frontend_hooks;
        // Filled by position, so the order has to match the members of active_profile_records_t.
        active_profile_records = {&settings, &unlocks, &run, &progress, &tracker, &notices, &selections};
    }
    // The old pointers go back before the members are destroyed; otherwise the global set would
    // point at dead records.
    void TearDown() override {
        active_profile_records = saved_;
        frontend_hooks = saved_hooks_;
        GlobalDataTest::TearDown();
    }

    cProfileSettings settings;
    cUnlockState unlocks;
    cSavedRun run;
    kdr_progress_data_t progress;
    kdr_run_tracker_t tracker;
    cUnlockNoticeList notices;
    cProfileSelections selections;

private:
    active_profile_records_t saved_;
    frontend_hooks_t saved_hooks_;
};

TEST_F(GlobalDataTest, SettingsDefaultsAndTheSensitivityByte) {
    const cProfileSettings s;
    // Bits 9, 11, 12, 13, 15 and 16. Bit 9 is the low bit of the resolution field and gives the
    // resolution of 1 checked below.
    EXPECT_EQ(s.options, 0x1BA00u);
    EXPECT_EQ(s.GetField(cProfileSettings::gamepad_preset_mask), 0u);
    EXPECT_EQ(s.GetArtFilter(), 0u);
    EXPECT_EQ(s.GetResolution(), 1u);
    for (uint32_t bit : {11u, 12u, 13u, 15u, 16u})
        EXPECT_TRUE(s.IsOptionSet(1u << bit)) << bit;
    for (uint32_t bit : {14u, 17u, 18u, 19u})
        EXPECT_FALSE(s.IsOptionSet(1u << bit)) << bit;
    EXPECT_EQ(s.music_volume, 60);
    EXPECT_EQ(s.sfx_volume, 60);
    EXPECT_EQ(s.voice_volume, 60);
    EXPECT_EQ(s.brightness, 50);
    EXPECT_EQ(s.brightness_3d, 50);
    // Has to come before the first call of data() in this test, since the default byte is taken
    // from the global data as soon as that exists.
    EXPECT_EQ(s.mouse_sensitivity, 128) << "no global data yet";

    // {minimum, maximum, default} -> the byte; an empty or broken range falls back to 128.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The byte is the default's place in the range times 255, cut off and held to 0 to 255. For 0
    // to 2 with 1 that is 127.5, so 127; for 0.02 to 5 with 2 it is 1.98 / 4.98 * 255, about
    // 101.4, so 101.
    const struct {
        float lo, hi, d;
        uint8_t byte;
    } cases[] = {{0, 2, 1, 127}, {0, 2, 5, 255}, {0, 2, -1, 0}, {0.02f, 5, 2, 101},
                 {2, 2, 2, 128}, {3, 1, 2, 128}, {nan, 2, 1, 128}, {0, 2, nan, 128}};
    for (const auto& c : cases) {
        data().mouse_sensitivity = {c.lo, c.hi, c.d};
        // Makes a new record for each case, because the byte is worked out when the record is
        // constructed.
        EXPECT_EQ(cProfileSettings{}.mouse_sensitivity, c.byte) << c.lo << " " << c.hi << " " << c.d;
    }
    // The way back: 0 gives the minimum and 255 the maximum of the range in force when it is
    // asked.
    data().mouse_sensitivity = {1, 3, 2};
    cProfileSettings t;
    t.mouse_sensitivity = 255;
    EXPECT_FLOAT_EQ(t.GetMouseSensitivity(), 3.0f);
    t.mouse_sensitivity = 0;
    EXPECT_FLOAT_EQ(t.GetMouseSensitivity(), 1.0f);
}

TEST(ProfileSettings, FieldsAndResetDisplay) {
    cProfileSettings s;
    s.SetGamepadPreset(2);
    s.SetMousePreset(1);
    s.SetKeyboardPreset(2);
    s.SetArtFilter(3);
    s.SetResolution(6); // wider than the field: the field's own bits only
    // 6 is binary 110, and the two-bit field keeps 10, so 2 lands at bit 9. The default's
    // resolution bit is masked out first because a setter replaces its field.
    EXPECT_EQ(s.options, (0x1BA00u & ~0x600u) | 2u | 1u << 3 | 2u << 5 | 3u << 7 | 2u << 9);
    s.SetOption(cProfileSettings::two_view_bit | cProfileSettings::cinematic_bit, true);
    s.SetOption(cProfileSettings::vibration_bit | cProfileSettings::subtitles_bit, false);
    s.options |= cProfileSettings::original_voice_bit | cProfileSettings::render_bit_19 | 1u << 25;
    s.music_volume = s.sfx_volume = s.voice_volume = 3;
    s.brightness = s.brightness_3d = 90;
    s.mouse_sensitivity = 7;

    s.ResetDisplay();
    // Presets and vibration (off here) stay, and so do the bits above 19; the display part is back.
    EXPECT_EQ(s.options, 2u | 1u << 3 | 2u << 5 | 1u << 9 | 1u << 12 | 1u << 13 | 1u << 15 | 1u << 16 | 1u << 25);
    EXPECT_EQ(s.music_volume + s.sfx_volume + s.voice_volume, 180);
    EXPECT_EQ(s.brightness + s.brightness_3d, 100);
    EXPECT_EQ(s.mouse_sensitivity, 7);
}

TEST_F(ProfileRecords, UnlocksSetTheirBitAndQueueANoticeOnlyWhenNew) {
    const cUnlockState defaults;
    EXPECT_EQ(defaults.bits[0], 1u << 6 | 1u << 13 | 1u << 16 | 1u << 18 | 1u << 22 | 1u << 23 | 1u << 24);
    EXPECT_EQ(defaults.bits[1], 0u);
    EXPECT_EQ(defaults.GetCredits(), 0);

    // Stage 1 and challenge 0 have no bit of their own. By the pattern of the others, stage n at
    // bit n - 2 and challenge n at 42 + n, they would fall on -1 and on the encyclopedia's bit 42.
    unlocks.UnlockStage(1);
    unlocks.UnlockChallenge(0);
    unlocks.UnlockPlane(3); // set by default
    unlocks.UnlockGunner(1); // set by default
    EXPECT_EQ(unlocks.bits[0], defaults.bits[0]);
    EXPECT_EQ(unlocks.bits[1], defaults.bits[1]);
    EXPECT_TRUE(notices.Empty());

    // Each operation: its bit, its notice {kind, n}, once.
    const struct {
        // Lambdas without captures, so that operations with and without an index fit one table.
        void (*unlock)(cUnlockState&);
        uint32_t bit;
        cUnlockNotice notice;
    } cases[] = {
        {[](cUnlockState& u) { u.UnlockPlane(2); }, 15, {1, 2}},
        {[](cUnlockState& u) { u.UnlockPlane(8); }, 21, {1, 8}},
        {[](cUnlockState& u) { u.UnlockCharacter(6); }, 12, {2, 6}},
        {[](cUnlockState& u) { u.UnlockStage(2); }, 0, {4, 2}},
        {[](cUnlockState& u) { u.UnlockStage(7); }, 5, {4, 7}},
        {[](cUnlockState& u) { u.UnlockBoss(0); }, 25, {5, 0}},
        {[](cUnlockState& u) { u.UnlockArtFilter(3); }, 40, {6, 3}},
        {[](cUnlockState& u) { u.UnlockAlternativeNarration(); }, 41, {7, 0}},
        {[](cUnlockState& u) { u.UnlockEncyclopedia(); }, 42, {8, 0}},
        {[](cUnlockState& u) { u.UnlockChallenge(1); }, 43, {9, 1}},
        {[](cUnlockState& u) { u.UnlockChallenge(14); }, 56, {9, 14}},
    };
    for (const auto& c : cases) {
        notices.Clear();
        EXPECT_FALSE(unlocks.TestBit(c.bit)) << c.bit;
        c.unlock(unlocks);
        // The second call finds the bit set and must not queue a second notice.
        c.unlock(unlocks);
        EXPECT_TRUE(unlocks.TestBit(c.bit)) << c.bit;
        ASSERT_EQ(notices.Count(), 1u) << c.bit;
        EXPECT_EQ(notices[0], c.notice) << c.bit;
    }
    EXPECT_TRUE(unlocks.IsPlaneAvailable(8));
    EXPECT_TRUE(unlocks.IsChallengeAvailable(14));

    // Outside each range nothing is set or queued: past bit 63 a shift is undefined, and the others
    // would land on another kind's bit.
    const cUnlockState before = unlocks;
    notices.Clear();
    // Plane n sits at bit 13 + n, so 9 would land on bit 22, the first gunner's.
    for (int32_t n : {-1, 9, 100})
        unlocks.UnlockPlane(n);
    for (int32_t n : {-1, 7})
        unlocks.UnlockCharacter(n);
    for (int32_t n : {-3, 3})
        unlocks.UnlockGunner(n);
    // Stage 8 would land on bit 6, which is set by default, and 60 on bit 58, past the last
    // challenge's 56.
    for (int32_t n : {-5, 8, 60})
        unlocks.UnlockStage(n);
    for (int32_t n : {-1, 13})
        unlocks.UnlockBoss(n);
    for (int32_t n : {-1, 4, 27})
        unlocks.UnlockArtFilter(n);
    // Challenge 22 would be bit 64, one past the end of the two words.
    for (int32_t n : {-1, 15, 22, 1000})
        unlocks.UnlockChallenge(n);
    EXPECT_EQ(unlocks.bits[0], before.bits[0]);
    EXPECT_EQ(unlocks.bits[1], before.bits[1]);
    EXPECT_TRUE(notices.Empty());
}

// The notice list is optional: without it the bit is still set and only the notice is dropped. The
// notice is not made up for later, as the list is empty until another plane is unlocked.
TEST_F(ProfileRecords, WithoutAnActiveListUnlocksQueueNothing) {
    active_profile_records.unlock_notices = nullptr;
    unlocks.UnlockPlane(2);
    EXPECT_TRUE(unlocks.IsPlaneAvailable(2));
    EXPECT_TRUE(notices.Empty());
    EXPECT_FALSE(AreUnlockNoticesWaiting());
    active_profile_records.unlock_notices = &notices;
    unlocks.UnlockPlane(1);
    EXPECT_TRUE(AreUnlockNoticesWaiting());
}

TEST(UnlockState, AvailabilityTests) {
    cUnlockState u;
    // Stages 0 and 1, pilot 0, planes 0, 3 and 5, every gunner and challenge 0 without a bit.
    const struct {
        // A pointer to a member function, so one loop can run all the availability checks against
        // the same fresh record.
        bool (cUnlockState::*test)(int32_t) const;
        std::vector<int32_t> available, not_available;
    } cases[] = {
        {&cUnlockState::IsStageAvailable, {0, 1}, {-1, 2, 7, 8}},
        {&cUnlockState::IsCharacterAvailable, {0}, {-1, 1, 6, 7}},
        {&cUnlockState::IsPlaneAvailable, {0, 3, 5}, {-1, 1, 2, 4, 6, 7, 8, 9}},
        {&cUnlockState::IsGunnerAvailable, {0, 1, 2}, {-1, 3}},
        {&cUnlockState::IsBossAvailable, {}, {-1, 0, 12, 13}},
        {&cUnlockState::IsArtFilterAvailable, {}, {-1, 0, 1, 2, 3, 4}},
        {&cUnlockState::IsChallengeAvailable, {0}, {-1, 1, 14, 15}},
        {&cUnlockState::IsChronomeEntryAvailable, {0, 7, 56}, {-1, 1, 6, 62, 63, 70}},
    };
    for (const auto& c : cases) {
        for (int32_t n : c.available)
            EXPECT_TRUE((u.*c.test)(n)) << n;
        for (int32_t n : c.not_available)
            EXPECT_FALSE((u.*c.test)(n)) << n;
    }
    EXPECT_FALSE(u.IsAnyBossAvailable());
    EXPECT_FALSE(u.IsAnyArtFilterAvailable());

    // Boss 12 and art filter 0 share bit 37; filter 1 is never offered, and only 2 or 3 show the menu.
    u.UnlockBoss(12);
    EXPECT_TRUE(u.IsAnyBossAvailable());
    EXPECT_TRUE(u.IsArtFilterAvailable(0));
    EXPECT_FALSE(u.IsAnyArtFilterAvailable());
    u.UnlockArtFilter(1);
    EXPECT_TRUE(u.TestBit(38));
    EXPECT_FALSE(u.IsArtFilterAvailable(1));
    EXPECT_FALSE(u.IsAnyArtFilterAvailable());
    u.UnlockArtFilter(2);
    EXPECT_TRUE(u.IsAnyArtFilterAvailable());

    // A chronome follows its pilot, the index modulo 7.
    u.UnlockCharacter(3);
    EXPECT_TRUE(u.IsChronomeEntryAvailable(3));
    EXPECT_TRUE(u.IsChronomeEntryAvailable(59));

    // The raw bit operations: no notice, nothing past bit 63.
    EXPECT_TRUE(u.SetBit(63));
    EXPECT_FALSE(u.SetBit(63));
    EXPECT_FALSE(u.SetBit(64));
    EXPECT_TRUE(u.TestBit(63));
    EXPECT_FALSE(u.TestBit(64));
}

TEST(UnlockState, CreditsHoldAt999WithoutWrapping) {
    const struct {
        uint16_t start;
        uint16_t add;
        uint16_t result;
    } cases[] = {{997, 5, 999}, {999, 0, 999}, {999, 64537, 999}, {0, 65535, 999}, {10, 20, 30}, {65535, 1, 999}};
    for (const auto& c : cases) {
        cUnlockState u;
        u.credits = c.start;
        u.AddCredits(c.add);
        EXPECT_EQ(u.GetCredits(), c.result) << c.start << " + " << c.add;
    }
}

TEST_F(ProfileRecords, TheProgressBlockTrackerAndSelectionsAreTheActiveOnes) {
    EXPECT_EQ(&progress_data(), &progress);
    EXPECT_EQ(&run_tracker(), &tracker);
    SetActiveLastChallenge(5);
    EXPECT_EQ(selections.challenge, 5);
    // With no active records the two accessors still return a usable reference, but to some other
    // object, so what is written through it does not reach these members.
    active_profile_records = {};
    EXPECT_NE(&progress_data(), &progress);
    EXPECT_NE(&run_tracker(), &tracker);
    SetActiveLastChallenge(9); // nothing to write into
    EXPECT_EQ(selections.challenge, 5);
}

TEST_F(ProfileRecords, SaveRequestsGoThroughTheFrontendHook) {
    frontend_hooks.request_profile_save = nullptr;
    RequestActiveProfileSave(true); // nothing linked: nothing happens
    // Static so that the hook's lambda, which captures nothing, can use it; cleared because it
    // outlives one run of the test.
    static std::vector<bool> requests;
    requests.clear();
    frontend_hooks.request_profile_save = [](bool now) { requests.push_back(now); };
    RequestActiveProfileSave(true);
    RequestActiveProfileSave(false);
    EXPECT_EQ(requests, (std::vector<bool>{true, false}));
}

TEST_F(GlobalDataTest, ASavedRunCapturedRestoresTheSameRunIntoFreshGlobalData) {
    kdr_global_data_t& g = data();
    g.game_mode = 1;
    g.multi_mode = 1;
    g.start_new_game(4, -1, -1);
    g.set_difficulty(2);
    g.continues = -3; // a 16-bit value: sign-extended into the record
    g.score = 123456;
    g.power_level = -2;
    g.secondary_pool = 5;
    g.gunner_pool = 37.5f;
    g.kill_chain = 300;

    cSavedRun run;
    run.Capture();
    // Set after Capture so that it cannot overwrite them. The 6 comes back below as
    // continues_at_start, apart from the -3 continues left.
    run.valid = 1;
    run.first_stage = 1;
    run.continues_at_start = 6;
    EXPECT_EQ(run.current_stage, 4);
    EXPECT_EQ(run.difficulty(), 2);
    EXPECT_EQ(run.multi_mode(), 1);
    EXPECT_EQ(run.continues, -3);
    EXPECT_EQ(run.weapon_level, -2);
    EXPECT_EQ(run.story, 1);

    // The old object goes first, so every value found after Restore can only have come from the
    // record.
    delete kdr_global_data;
    kdr_global_data = nullptr;
    kdr_global_data_t& fresh = data();
    fresh.game_mode = 0;
    ASSERT_TRUE(run.Restore());
    EXPECT_EQ(fresh.story_stage, 4);
    EXPECT_EQ(fresh.difficulty, 2);
    EXPECT_EQ(fresh.multi_mode, 1);
    EXPECT_EQ(fresh.continues_at_start, 6);
    EXPECT_EQ(fresh.continues, -3);
    EXPECT_EQ(fresh.score, 123456);
    EXPECT_EQ(fresh.power_level, -2);
    EXPECT_EQ(fresh.secondary_pool, 5);
    EXPECT_EQ(fresh.gunner_pool, 37.5f);
    EXPECT_EQ(fresh.kill_chain, 300);
    // game_mode was set to 0 on the new object, so the 1 is the record's story value carried back.
    EXPECT_EQ(fresh.game_mode, 1);
    EXPECT_EQ(run.valid, 1);

    // Captured again, the record is the same.
    cSavedRun again = run;
    again.Capture();
    EXPECT_EQ(again.current_stage, run.current_stage);
    EXPECT_EQ(again.modes, run.modes);
    EXPECT_EQ(again.score, run.score);
    EXPECT_EQ(again.pool_values[0], run.pool_values[0]);
}

// The low byte of modes is the difficulty, up to 3, and the next byte the multi mode, up to 2;
// stages end at 7. Each row breaks one of these limits. Restore then returns false, clears valid
// and has to have checked everything before it writes, since stage 2 and score 77 must survive.
TEST_F(GlobalDataTest, ADamagedSavedRunNeverStartsAGame) {
    kdr_global_data_t& g = data();
    g.story_stage = 2;
    g.score = 77;
    const struct {
        int32_t stage;
        uint32_t modes;
    } cases[] = {{-1, 0}, {8, 0}, {INT32_MIN, 0}, {3, 4}, {3, 3u << 8}, {3, 0xFFu}};
    for (const auto& c : cases) {
        cSavedRun run;
        run.valid = 1;
        run.current_stage = c.stage;
        run.modes = c.modes;
        run.score = 5;
        EXPECT_FALSE(run.Restore()) << c.stage << " " << c.modes;
        EXPECT_EQ(run.valid, 0);
        EXPECT_EQ(g.story_stage, 2);
        EXPECT_EQ(g.score, 77);
    }
    // Bytes above the multi mode are kept as read and do not count.
    cSavedRun run;
    run.current_stage = 7;
    // The highest accepted stage, difficulty and multi mode together, with 0xAB in the byte above
    // them.
    run.modes = 3u | 2u << 8 | 0xAB0000u;
    EXPECT_TRUE(run.Restore());
    EXPECT_EQ(g.difficulty, 3);
    EXPECT_EQ(g.multi_mode, 2);
}

TEST(ProfileRecordImages, FieldByFieldLittleEndian) {
    uint8_t bytes[52];
    for (size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = uint8_t(i * 7 + 1);
    cProfileSettings s;
    s.ReadImage(bytes);
    // Bytes 0 to 3 are 01, 08, 0F and 16, lowest first.
    EXPECT_EQ(s.options, 0x160F0801u);
    EXPECT_EQ(s.music_volume, 29);
    EXPECT_EQ(s.mouse_sensitivity, 64);
    EXPECT_EQ(s.padding[1], 78);
    cUnlockState u;
    u.ReadImage(bytes);
    EXPECT_EQ(u.bits[1], 0x322B241Du);
    EXPECT_EQ(u.credits, 0x4039);
    EXPECT_EQ(u.padding, 0x4E47);
    cSavedRun r;
    r.ReadImage(bytes);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.first_stage, 0x322B241D);
    EXPECT_EQ(r.kill_chain, 0x4A433C35);
    // Byte 48. The three bytes after it belong to the image too and have to come back unchanged in
    // the comparison of all 52 below.
    EXPECT_EQ(r.story, 81);

    uint8_t out[52] = {};
    // The settings and the unlocks take 12 bytes each and the saved run all 52. The padding is
    // compared as well, so it has to be kept as read.
    s.WriteImage(out);
    EXPECT_EQ(0, std::memcmp(out, bytes, 12));
    u.WriteImage(out);
    EXPECT_EQ(0, std::memcmp(out, bytes, 12));
    r.WriteImage(out);
    EXPECT_EQ(0, std::memcmp(out, bytes, 52));
}

} // namespace
