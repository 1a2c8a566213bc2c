/*
 * Checks how cPlayerProfileData becomes a 509-byte image and is read back, and which profile data
 * the GetActive accessors hand out. The helpers serialise an object into a vector, parse a chosen
 * length of it and compare two objects block by block. A test can thus cut or damage an image and
 * state which blocks must come from the image, the defaults or the object's old contents. A
 * fixture then drives the global profile system through no user, an active user and replaced data.
 * Short tests cover cDataBuffer's resizing and the hook that reads the frontend manager's state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Frontend/frontend_manager.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_image.h"
#include "Frontend/profile_system.h"
#include "Game/frontend_link.h"
#include "Platform/System/wall_clock.h"
#include "profile_images.h"

namespace {

namespace pi = profile_image;

// The object is not const because Serialise also stamps the save time into it. The bytes are
// copied out, so the vector outlives the local buffer and a test may alter it.
std::vector<uint8_t> serialise(cPlayerProfileData& d) {
    cDataBuffer buffer;
    EXPECT_TRUE(d.Serialise(buffer));
    return {buffer.bytes(), buffer.bytes() + buffer.length()};
}

// The length is separate from the vector so that one image can be offered at several cuts; it must
// not exceed the vector's size. Parse's answer is passed on unchecked, since some callers expect
// false.
bool parse(cPlayerProfileData& d, const std::vector<uint8_t>& bytes, size_t length) {
    cDataBuffer buffer;
    buffer.assign(bytes.data(), length);
    return d.Parse(buffer);
}

// EXPECT rather than ASSERT lets each differing field show up in one run. The padding is compared
// too, because the image stores it and a round trip must give it back.
void expect_same_settings(const cProfileSettings& a, const cProfileSettings& b) {
    EXPECT_EQ(a.options, b.options);
    EXPECT_EQ(a.music_volume, b.music_volume);
    EXPECT_EQ(a.sfx_volume, b.sfx_volume);
    EXPECT_EQ(a.voice_volume, b.voice_volume);
    EXPECT_EQ(a.brightness, b.brightness);
    EXPECT_EQ(a.brightness_3d, b.brightness_3d);
    EXPECT_EQ(a.mouse_sensitivity, b.mouse_sensitivity);
    EXPECT_EQ(0, std::memcmp(a.padding, b.padding, sizeof a.padding));
}

// modes is compared as one word, so its two upper bytes count as well as the difficulty and multi
// mode in the lower two.
void expect_same_run(const cSavedRun& a, const cSavedRun& b) {
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(0, std::memcmp(a.padding0, b.padding0, 3));
    EXPECT_EQ(a.first_stage, b.first_stage);
    EXPECT_EQ(a.current_stage, b.current_stage);
    EXPECT_EQ(a.modes, b.modes);
    EXPECT_EQ(a.continues_at_start, b.continues_at_start);
    EXPECT_EQ(a.continues, b.continues);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.weapon_level, b.weapon_level);
    EXPECT_EQ(a.secondary_weapon, b.secondary_weapon);
    EXPECT_EQ(a.pool_values[0], b.pool_values[0]);
    EXPECT_EQ(a.pool_values[1], b.pool_values[1]);
    EXPECT_EQ(a.kill_chain, b.kill_chain);
    EXPECT_EQ(a.story, b.story);
    EXPECT_EQ(0, std::memcmp(a.padding1, b.padding1, 3));
}

void expect_same_unlocks(const cUnlockState& a, const cUnlockState& b) {
    EXPECT_EQ(a.bits[0], b.bits[0]);
    EXPECT_EQ(a.bits[1], b.bits[1]);
    EXPECT_EQ(a.credits, b.credits);
    EXPECT_EQ(a.padding, b.padding);
}

void expect_same_progress_block(const cPlayerProfileData& a, const cPlayerProfileData& b) {
    EXPECT_EQ(0, std::memcmp(a.progress.words, b.progress.words, sizeof a.progress.words));
}

// The tracker's padding is a member of the profile data and not of the tracker, which is why this
// takes the whole objects.
void expect_same_tracker(const cPlayerProfileData& a, const cPlayerProfileData& b) {
    EXPECT_EQ(a.run_tracker.continue_used, b.run_tracker.continue_used);
    EXPECT_EQ(a.run_tracker.clean_stage_streak, b.run_tracker.clean_stage_streak);
    EXPECT_EQ(a.run_tracker.special_used, b.run_tracker.special_used);
    EXPECT_EQ(0, std::memcmp(a.run_tracker_padding, b.run_tracker_padding, sizeof a.run_tracker_padding));
}

// Leaves out the save time, selections, notices and capacity. Tests that depend on those check
// them separately, so objects saved at different moments can still compare equal here.
void expect_same_blocks(const cPlayerProfileData& a, const cPlayerProfileData& b) {
    expect_same_settings(a.settings, b.settings);
    expect_same_progress_block(a, b);
    expect_same_tracker(a, b);
    expect_same_run(a.saved_run, b.saved_run);
    expect_same_unlocks(a.unlock_state, b.unlock_state);
    EXPECT_EQ(a.reserved, b.reserved);
    EXPECT_EQ(0, std::memcmp(a.tail, b.tail, sizeof a.tail));
}

TEST(ProfileData, TheDefaultImage) {
    // Must be in place before serialising, because that is when the save time is taken from the
    // clock.
    platform::scoped_wall_clock clock(0x01D9'0000'0000'0000ull);
    cPlayerProfileData d;
    const std::vector<uint8_t> image = serialise(d);
    // The sizes add up as 8 header, 12 settings, 156 progress, 12 run tracker, 52 saved run, 12
    // unlocks, 1 reserved, 8 save time and 248 tail bytes. The literal offsets in these tests
    // follow from that order, so a block that changes size moves those after it.
    ASSERT_EQ(image.size(), 509u);
    EXPECT_EQ(0, std::memcmp(image.data(), "KDUP", 4));
    EXPECT_EQ(0, std::memcmp(image.data() + 4, "F05\0", 4));
    // Values are stored low byte first: options 0x0001BA00 becomes 00 BA 01 00. Three volumes of
    // 60, two brightness values of 50, mouse sensitivity 128 and two padding bytes follow.
    const uint8_t settings[12] = {0x00, 0xBA, 0x01, 0x00, 60, 60, 60, 50, 50, 128, 0, 0};
    EXPECT_EQ(0, std::memcmp(image.data() + 8, settings, 12));
    const uint8_t unlocks[12] = {0x40, 0x20, 0xC5, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(image.data() + 240, unlocks, 12));
    // Bytes 20 to 239 are the progress, the run tracker and the saved run, which are zero in a
    // fresh object, padding included.
    for (size_t i = 20; i < 240; ++i)
        EXPECT_EQ(image[i], 0) << i;
    EXPECT_EQ(image[252], 0);
    const uint8_t time[8] = {0, 0, 0, 0, 0, 0, 0xD9, 0x01};
    EXPECT_EQ(0, std::memcmp(image.data() + 253, time, 8));
    for (size_t i = 261; i < 509; ++i)
        EXPECT_EQ(image[i], 0) << i;
    EXPECT_EQ(d.GetSaveTime(), 0x01D9'0000'0000'0000ull) << "the object keeps the new save time";
    EXPECT_EQ(d.capacity, 256);
    EXPECT_EQ(d.selections, cProfileSelections{});
}

TEST(ProfileData, SerialiseStampsTheWallClockAndChangesNothingElse) {
    cPlayerProfileData d = full_profile_data();
    platform::scoped_wall_clock clock(1000);
    const std::vector<uint8_t> first = serialise(d);
    clock.set(0xFEDCBA9876543210ull);
    const std::vector<uint8_t> second = serialise(d);
    ASSERT_EQ(first.size(), second.size());
    // Bytes 253 to 260 hold the save time, so only those eight may differ between an image stamped
    // 1000 and one stamped with the new clock value.
    for (size_t i = 0; i < first.size(); ++i)
        if (i < 253 || i > 260) {
            EXPECT_EQ(first[i], second[i]) << i;
        }
    // The same clock value with its low byte first; all 64 bits must be kept, the top one
    // included.
    const uint8_t time[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    EXPECT_EQ(0, std::memcmp(second.data() + 253, time, 8));

    // A buffer that held something longer is cut to the image.
    cDataBuffer buffer;
    buffer.resize(2000);
    d.Serialise(buffer);
    EXPECT_EQ(buffer.length(), 509);
}

TEST(ProfileData, AFullySetObjectSurvivesSerialiseThenParse) {
    cPlayerProfileData d = full_profile_data();
    platform::scoped_wall_clock clock(0x0123456789ABCDEFull);
    const std::vector<uint8_t> image = serialise(d);
    // Starts from the defaults, so a saved field that Parse passed over would differ from the full
    // data.
    cPlayerProfileData back;
    ASSERT_TRUE(parse(back, image, image.size()));
    expect_same_blocks(back, d);
    EXPECT_EQ(back.GetSaveTime(), 0x0123456789ABCDEFull);
    // The unsaved members are not in the image.
    EXPECT_EQ(back.selections, cProfileSelections{});
    EXPECT_TRUE(back.unlock_notices.Empty());
}

// Each image length of a full image: what Parse answers and which blocks it read.
TEST(ProfileData, ParseReadsTheWholeBlocksAndDefaultsTheRest) {
    cPlayerProfileData full = full_profile_data();
    platform::scoped_wall_clock clock(77);
    std::vector<uint8_t> image = serialise(full);
    image.resize(600, 0xEE); // bytes past 509 are ignored

    const cPlayerProfileData defaults;
    // A block counts as read only when the image holds its last byte. Progress occupies bytes 20
    // to 175: a length of 175 lacks one byte of it and gives 1, while 176 gives 2. The save time
    // has no count of its own, so 253 to 508 all give 6.
    const struct {
        size_t length;
        bool result;
        int blocks_read; // settings, progress, tracker, run, unlocks, reserved, tail; -1 unchanged
    } cases[] = {{0, false, -1}, {7, false, -1}, {8, true, 0},  {19, true, 0},  {20, true, 1},
                 {175, true, 1}, {176, true, 2}, {188, true, 3}, {239, true, 3}, {240, true, 4},
                 {252, true, 5}, {253, true, 6}, {508, true, 6}, {509, true, 7}, {600, true, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // In each block this data differs from both the image and the defaults, which tells a
        // block that was read from one that was reset and one that was left alone.
        cPlayerProfileData d = other_profile_data();
        const cPlayerProfileData before = other_profile_data();
        EXPECT_EQ(parse(d, image, c.length), c.result);
        // Fewer than 8 bytes cannot hold the header, and then Parse changes nothing. A complete
        // header with the wrong magic or version resets the blocks instead.
        if (c.blocks_read < 0) {
            expect_same_blocks(d, before);
            continue;
        }
        expect_same_settings(d.settings, (c.blocks_read > 0 ? full : defaults).settings);
        expect_same_progress_block(d, c.blocks_read > 1 ? full : defaults);
        expect_same_tracker(d, c.blocks_read > 2 ? full : defaults);
        if (c.blocks_read > 3) {
            expect_same_run(d.saved_run, full.saved_run);
        } else {
            // A missing saved run only loses its valid byte.
            cSavedRun expected = before.saved_run;
            // With 239 bytes the run block lacks its last byte: the old score 12345 and stage 2
            // stay, but valid 0 marks them as no run.
            expected.valid = 0;
            expect_same_run(d.saved_run, expected);
        }
        expect_same_unlocks(d.unlock_state, (c.blocks_read > 4 ? full : defaults).unlock_state);
        EXPECT_EQ(d.reserved, c.blocks_read > 5 ? full.reserved : 0);
        EXPECT_EQ(0, std::memcmp(d.tail, (c.blocks_read > 6 ? full : defaults).tail, sizeof d.tail));
        // The save time is asserted only for images that hold every block; for shorter ones the
        // table makes no claim about it.
        if (c.blocks_read > 6) {
            EXPECT_EQ(d.GetSaveTime(), 77u);
        }
        // Parse keeps what is not saved.
        EXPECT_EQ(d.selections, before.selections);
        EXPECT_EQ(d.unlock_notices.Count(), before.unlock_notices.Count());
    }
}

TEST(ProfileData, AnotherMagicOrVersionDefaultsTheBlocks) {
    cPlayerProfileData full = full_profile_data();
    const std::vector<uint8_t> good = serialise(full);
    for (size_t at : {0u, 3u, 4u, 6u, 7u}) {
        std::vector<uint8_t> image = good;
        // At 6 the version turns into F06, one step from the accepted one. At the other places an
        // x breaks the magic, the version's first letter or its closing NUL.
        image[at] = at == 6 ? '6' : 'x';
        cPlayerProfileData d = other_profile_data();
        const cPlayerProfileData before = other_profile_data();
        EXPECT_FALSE(parse(d, image, image.size())) << at;
        const cPlayerProfileData defaults;
        expect_same_settings(d.settings, defaults.settings);
        expect_same_progress_block(d, defaults);
        expect_same_tracker(d, defaults);
        cSavedRun run = before.saved_run;
        run.valid = 0;
        expect_same_run(d.saved_run, run);
        expect_same_unlocks(d.unlock_state, defaults.unlock_state);
        EXPECT_EQ(d.reserved, 0);
        // The stamp in the image is not taken over; after the reset the time is 0.
        EXPECT_EQ(d.GetSaveTime(), 0u);
    }
}

// Damage inside an image of ours leaves the data as it was: the other copy of the save may still win.
TEST(ProfileData, ARefusedImageIsNeverParsed) {
    cPlayerProfileData full = full_profile_data();
    const std::vector<uint8_t> good = serialise(full);
    // Each row puts one field out of range: valid byte 2, stage 8, a negative stage through its
    // top byte, difficulty 4, multi mode 3, and credits 0x04E7, which is 1255 and above 999. The
    // header stays good, so these must not lead to the reset that a foreign header causes.
    const struct {
        size_t offset;
        uint8_t value;
    } damage[] = {{188, 2}, {196, 8}, {199, 0x80}, {200, 4}, {201, 3}, {249, 0x04}};
    for (const auto& c : damage) {
        std::vector<uint8_t> image = good;
        image[c.offset] = c.value;
        cPlayerProfileData d = other_profile_data();
        EXPECT_FALSE(parse(d, image, image.size())) << c.offset;
        expect_same_blocks(d, other_profile_data());
    }
}

TEST(ProfileData, ResetKeepsTheNoticesAndSetDefaultsEmptiesThem) {
    cPlayerProfileData d = other_profile_data();
    ASSERT_FALSE(d.unlock_notices.Empty());
    // Differs from the default of 256, so a Reset that touched the capacity would show.
    d.SetCapacity(3);
    d.Reset();
    expect_same_blocks(d, cPlayerProfileData{});
    EXPECT_EQ(d.selections, cProfileSelections{});
    EXPECT_EQ(d.unlock_notices.Count(), 2u);
    EXPECT_EQ(d.capacity, 3) << "not part of the blocks";
    // Goes further than Reset, which left the two queued notices in place.
    d.SetDefaults();
    EXPECT_TRUE(d.unlock_notices.Empty());
    d.SetLastChapter(1);
    d.SetLastBoss(2);
    d.SetLastChallenge(3);
    EXPECT_EQ(d.selections, (cProfileSelections{1, 2, 3}));

    // The interface's own bodies do nothing.
    iPlayerProfileData base;
    cDataBuffer buffer;
    EXPECT_FALSE(base.Serialise(buffer));
    EXPECT_FALSE(base.Parse(buffer));
    EXPECT_EQ(buffer.length(), 0);
}

TEST(DataBuffer, ResizeGrowsByFourAndZeroFills) {
    cDataBuffer b;
    EXPECT_EQ(b.length(), 0);
    // Growing past the capacity gives the new length plus 4: 10 leads to 14, and 20 further down
    // to 24. A length that fits leaves the capacity as it is.
    b.resize(10);
    EXPECT_EQ(b.length(), 10);
    EXPECT_EQ(b.capacity(), 14);
    // Marks bytes 0 to 9. After shrinking to 4 and growing to 12, the old marks at 4 to 9 must be
    // gone, while byte 3 keeps its own.
    std::memset(b.bytes(), 0xAB, 10);
    b.resize(4);
    EXPECT_EQ(b.capacity(), 14);
    b.resize(12); // within the capacity: the bytes past the old length are zero again
    EXPECT_EQ(b.capacity(), 14);
    EXPECT_EQ(b.bytes()[3], 0xAB);
    for (int i = 4; i < 12; ++i)
        EXPECT_EQ(b.bytes()[i], 0) << i;
    b.resize(20);
    EXPECT_EQ(b.capacity(), 24);
    EXPECT_EQ(b.bytes()[0], 0xAB);
    // A negative length is taken as 0.
    b.resize(-5);
    EXPECT_EQ(b.length(), 0);
}

// The accessors read the profile system's active user and its data; without them, static records.
class ActiveProfile : public testing::Test {
protected:
    // The profile system and the hooks are globals, so a system left over from another test stops
    // this one at once. The save hook is pointed at the function that serves the active user.
    void SetUp() override {
        ASSERT_EQ(profile_system, nullptr);
        saved_hooks_ = frontend_hooks;
        frontend_hooks.request_profile_save = request_active_profile_save;
    }
    // The system goes first: while a user with data is active, the accessors return that data, and
    // the resets below would miss the static records.
    void TearDown() override {
        ProfileSystem_Destroy();
        frontend_hooks = saved_hooks_;
        *GetActiveSettings() = cProfileSettings{};
        *GetActiveUnlockState() = cUnlockState{};
        *GetActiveSavedRun() = cSavedRun{};
    }

private:
    // The global hooks as they were before the test, put back at its end for the tests that
    // follow.
    frontend_hooks_t saved_hooks_;
};

TEST_F(ActiveProfile, WithoutAnActiveUserOrDataTheStaticRecordsServe) {
    // The static addresses are taken before any system exists, so later steps can tell by pointer
    // whether the accessors still serve them.
    cProfileSettings* static_settings = GetActiveSettings();
    cUnlockState* static_unlocks = GetActiveUnlockState();
    cSavedRun* static_run = GetActiveSavedRun();
    EXPECT_EQ(GetActiveProfileData(), nullptr);
    EXPECT_EQ(static_settings->options, 0x1BA00u);
    EXPECT_EQ(static_settings->mouse_sensitivity, 128);
    EXPECT_EQ(static_unlocks->bits[0], cUnlockState{}.bits[0]);
    EXPECT_EQ(static_run->valid, 0);
    RequestActiveProfileSave(true); // nobody to save

    ASSERT_TRUE(ProfileSystem_Create());
    cPlayerProfile* user = profile_system->AddUser();
    EXPECT_EQ(GetActiveProfileData(), nullptr);
    // An active user is not enough: until data is attached, the accessors stay with the static
    // records.
    profile_system->SetActiveUser(0, 0);
    EXPECT_EQ(GetActiveProfileData(), nullptr) << "no data object yet";
    EXPECT_EQ(GetActiveSettings(), static_settings);
    RequestActiveProfileSave(false);
    EXPECT_LT(user->save_timer, 0.0f) << "without data nothing is saved";
    // Unlocks on the static record queue nothing.
    static_unlocks->UnlockPlane(1);
    EXPECT_FALSE(AreUnlockNoticesWaiting());
}

TEST_F(ActiveProfile, TheActiveUsersDataServesUntilItGoes) {
    ASSERT_TRUE(ProfileSystem_Create());
    cPlayerProfile& user = *profile_system->AddUser();
    // The test never deletes this object; the user takes it over in SetData, which also sets its
    // owner.
    auto* data = new cPlayerProfileData();
    user.SetData(data);
    EXPECT_EQ(data->owner, &user);
    EXPECT_EQ(GetActiveProfileData(), nullptr) << "no active user yet";

    // From here the accessors return addresses inside the user's object and not copies, so a
    // change made through them lands in the data that gets saved.
    profile_system->SetActiveUser(0, 1);
    EXPECT_EQ(GetActiveProfileData(), data);
    EXPECT_EQ(GetActiveSettings(), &data->settings);
    EXPECT_EQ(GetActiveUnlockState(), &data->unlock_state);
    EXPECT_EQ(GetActiveSavedRun(), &data->saved_run);
    EXPECT_EQ(&progress_data(), &data->progress);
    EXPECT_EQ(&run_tracker(), &data->run_tracker);

    GetActiveUnlockState()->UnlockPlane(2);
    // The plane is already unlocked, so the second call must not queue a second notice.
    GetActiveUnlockState()->UnlockPlane(2);
    ASSERT_EQ(data->unlock_notices.Count(), 1u);
    EXPECT_EQ(data->unlock_notices[0], (cUnlockNotice{1, 2}));
    EXPECT_TRUE(AreUnlockNoticesWaiting());
    SetActiveLastChallenge(4);
    EXPECT_EQ(data->selections.challenge, 4);

    // A save a second later, unless one is pending; a save now at the next step.
    RequestActiveProfileSave(false);
    // The delayed request starts the timer at 1.0 but leaves a running 0.5 alone, so repeated
    // requests cannot keep putting the save off. An immediate request overrides the timer with 0
    // and sets save_now.
    EXPECT_EQ(user.save_timer, 1.0f);
    user.save_timer = 0.5f;
    RequestActiveProfileSave(false);
    EXPECT_EQ(user.save_timer, 0.5f);
    RequestActiveProfileSave(true);
    EXPECT_EQ(user.save_timer, 0.0f);
    EXPECT_EQ(user.save_now, 1);

    // This only detaches the accessors. The user keeps its data, so making it active again brings
    // back the same addresses.
    profile_system->SetActiveUser(-1, -1);
    EXPECT_EQ(GetActiveProfileData(), nullptr);
    EXPECT_NE(GetActiveSettings(), &data->settings);
    profile_system->SetActiveUser(0, 1);
    EXPECT_EQ(GetActiveSettings(), &data->settings);

    // New data in its place: the records follow; none: the static records.
    auto* other = new cPlayerProfileData();
    // The accessors must follow without another SetActiveUser call, or they would keep pointing
    // into the replaced object.
    user.SetData(other);
    EXPECT_EQ(GetActiveSettings(), &other->settings);
    user.SetData(nullptr);
    EXPECT_EQ(GetActiveProfileData(), nullptr);
    EXPECT_NE(GetActiveUnlockState(), &other->unlock_state);

    // The profile system's end takes the data with it.
    user.SetData(new cPlayerProfileData());
    EXPECT_NE(GetActiveProfileData(), nullptr);
    ASSERT_TRUE(ProfileSystem_Destroy());
    EXPECT_EQ(GetActiveProfileData(), nullptr);
    EXPECT_EQ(&progress_data(), &progress_data());
    // The stored pointer has to be cleared with the system, or the accessors would go on handing
    // out addresses in data that is gone.
    EXPECT_EQ(active_profile_records.settings, nullptr);
}

TEST(FrontendState, TheGameReadsTheManagersState) {
    // The manager is a global, so the test starts from an empty one and leaves an empty one
    // behind.
    frontend_manager = cUI{};
    ASSERT_NE(frontend_hooks.get_state, nullptr);
    EXPECT_EQ(frontend_get_state(), 0);
    // Writing to the manager directly shows that the hook reads its present state and not an
    // earlier copy.
    frontend_manager.current_state = 7;
    EXPECT_EQ(frontend_get_state(), 7);
    frontend_manager = cUI{};
}

} // namespace
