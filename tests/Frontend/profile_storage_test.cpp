// The profile system over the online stand-in and the local file: the first update's events, the
// choice of copy (the one that comes from the other, else the newer) with damaged copies and copies
// saved apart kept aside, saves and their failures, platform achievements.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/file_fixture.h"
#include "Frontend/online_session.h"
#include "Frontend/player_profile_win32.h"
#include "Frontend/profile_copies.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_image.h"
#include "Frontend/profile_lineage.h"
#include "Frontend/profile_system.h"
#include "Frontend/profile_system_win32.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/online.h"
#include "Platform/System/clock.h"
#include "Platform/System/files.h"
#include "Platform/System/wall_clock.h"
#include "profile_events.h"
#include "support/scoped_env.h"
#include "support/temporary_files.h"

namespace {

namespace online = platform::online;
using bytes_t = std::vector<uint8_t>;

// A profile image saved at this time whose credits tell which copy was loaded.
bytes_t image(uint64_t time, uint16_t mark) {
    cPlayerProfileData data;
    data.unlock_state.credits = mark;
    platform::scoped_wall_clock clock(time);
    cDataBuffer buffer;
    data.Serialise(buffer);
    return bytes_t(buffer.bytes(), buffer.bytes() + buffer.length());
}

class ProfileStorage : public testing::Test {
protected:
    void SetUp() override {
        reset();
        env_.set("APPDATA", folder_.path("appdata"));
        env_.set("KELODRAV_CLOUD_DIR", folder_.path("cloud"));
        std::filesystem::create_directories(folder_.path("appdata"));
        test_clock_ms = 0;
        ensure_global_data().game_mode = 0; // arcade: progress is recorded
    }
    void TearDown() override {
        reset();
        delete kdr_global_data;
        kdr_global_data = nullptr;
    }
    static void reset() {
        ProfileSystem_Destroy();
        shutdown_online_platform();
        online::reset_service();
        platform_signed_in = 0;
        platform::clear_file_write_faults();
        achievement_reevaluation = false;
    }

    // A new profile system, signed in or not, initialised on the folder's files.
    void start(bool signed_in, const char* name_override = "", const char* profile_name = "KeloDravVN") {
        ProfileSystem_Destroy();
        callback.events.clear();
        if (signed_in && !online::get_instance())
            online::create_instance()->init({});
        platform_signed_in = signed_in ? 1 : 0;
        ASSERT_TRUE(ProfileSystem_Create());
        cProfileSystemConfig config;
        config.flags = 0xB1 | (name_override[0] ? cProfileSystemConfig::user_name_bit : 0);
        config.clock = settable_clock;
        config.achievement_count = 12;
        std::strcpy(config.profile_name, profile_name);
        std::strcpy(config.user_name_override, name_override);
        config.callback = &callback;
        profile_system->Configure(config);
        profile_system->Init();
    }
    void update(int64_t step_ms = 16) {
        test_clock_ms += step_ms;
        ProfileSystem_Update();
    }
    cPlayerProfile_Win32& user() const { return *static_cast<cPlayerProfile_Win32*>(profile_system->GetUser(0)); }
    cPlayerProfileData& data() const { return *static_cast<cPlayerProfileData*>(user().data.get()); }
    uint16_t loaded_mark() const { return data().unlock_state.credits; }

    std::string local_path() const { return folder_.path("appdata/KeloDravVN.dat"); }
    std::string cloud_path() const { return folder_.path("cloud/kelodravvn.bin"); }
    void put(const std::string& path, const bytes_t& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static bytes_t contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return bytes_t(std::istreambuf_iterator<char>(in), {});
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    // The record of a run here that loaded or saved head, and found or left these bytes on each side,
    // carried into it (none: not named).
    void put_record(const bytes_t& head, const bytes_t& local, const bytes_t& cloud) const {
        profile_lineage_t l;
        l.head = profile_copy_print(head);
        if (!local.empty())
            l.local = profile_lineage_t::side_t{profile_copy_print(local), profile_lineage_t::standing::carried};
        if (!cloud.empty())
            l.cloud = profile_lineage_t::side_t{profile_copy_print(cloud), profile_lineage_t::standing::carried};
        const std::string text = profile_lineage_text(l);
        put(local_path() + ".lineage", bytes_t(text.begin(), text.end()));
    }
    void clear_files() const {
        std::filesystem::remove_all(folder_.path("appdata"));
        std::filesystem::remove_all(folder_.path("cloud"));
        std::filesystem::create_directories(folder_.path("appdata"));
    }

    // One run: start (a fresh platform connection), note the credits it loaded, set these (and play as
    // `change` says) and save at this time; what it said on standard error.
    struct run_t {
        uint16_t loaded;
        std::string err;
    };
    run_t play(bool signed_in, uint16_t credits, uint64_t time,
               const std::function<void(cPlayerProfileData&)>& change = {}) {
        testing::internal::CaptureStderr();
        start(signed_in);
        run_t r{loaded_mark(), {}};
        data().unlock_state.credits = credits;
        if (change)
            change(data());
        {
            platform::scoped_wall_clock clock(time);
            user().RequestSave(true);
            update();
        }
        r.err = testing::internal::GetCapturedStderr();
        return r;
    }
    static void reconnect() {
        shutdown_online_platform();
        online::reset_service();
    }
    // A run signed in on another computer (its profile folder) over this cloud copy, standard error
    // captured from its start.
    void start_elsewhere(const std::string& computer, const bytes_t& cloud) {
        put(cloud_path(), cloud);
        env_.set("APPDATA", computer);
        reconnect();
        testing::internal::CaptureStderr();
        start(true);
    }
    std::string apart(const char* loaded, const char* kept) const {
        return std::string("profile: the local and cloud copies were saved apart, neither from the other: the ") +
               loaded + " copy (the later save) is loaded, and the " + kept + " copy is kept as " + local_path() +
               (kept == std::string("local") ? ".unread" : ".cloud-unread") + "\n";
    }

    scratch_folder_t folder_{"profile_storage"};
    scoped_env_t env_;
    platform::manual_clock clock_;
    platform::scoped_clock use_clock_{clock_};
    recording_callback_t callback;
};

TEST_F(ProfileStorage, TheFirstUpdateReportsTheSignInInOrder) {
    start(false, "Ann\xE9");
    update();
    EXPECT_EQ(callback.numbers(), (std::vector<int32_t>{0, 11, 10, 13}));
    EXPECT_EQ(user().display_name, std::u16string(u"Ann\u00E9")) << "widened byte by byte";
    EXPECT_EQ(user().state & 0x7F, 1u);
    EXPECT_TRUE(online::call_log().empty()) << "no platform call unsigned";
    start(false);
    EXPECT_FALSE(user().display_name.empty()) << "the account's name";

    online::set_friends({{7, "seven"}, {9, "nine"}});
    start(true);
    update();
    EXPECT_EQ(callback.numbers(), (std::vector<int32_t>{0, 1, 2, 3, 4, 11, 10, 13}));
    EXPECT_TRUE(user().display_name.empty());
    EXPECT_EQ(user().state & 0x7F, 0x57u);
    EXPECT_EQ(friend_ids, (std::vector<uint64_t>{online::service_faults().own_user_id, 7, 9}));
    const recorded_event_t& loaded = callback.events.back();
    EXPECT_TRUE(loaded.has_data && loaded.data.kind == 1 && loaded.data.flag == 1);
    update();
    EXPECT_EQ(callback.events.size(), 8u) << "nothing more: the sign-in is decided once";
}

// Copies of which the record tells nothing were saved apart: the newer is loaded (the cloud copy on a
// tie) and the other is kept aside byte for byte, which the start screen tells.
TEST_F(ProfileStorage, TheNewerCopyIsLoaded) {
    struct row {
        const char* what;
        bytes_t local, cloud;
        uint16_t mark;
        const char* kept; // the other copy's name beside the save; "" when there is none
    };
    const row rows[] = {
        {"same time: the cloud copy", image(1000, 1), image(1000, 2), 2, ".unread"},
        {"both time 0: the cloud copy", image(0, 1), image(0, 2), 2, ".unread"},
        {"local newer", image(5, 1), image(4, 2), 1, ".cloud-unread"},
        {"cloud newer", image(4, 1), image(5, 2), 2, ".unread"},
        {"the same bytes", image(4, 1), image(4, 1), 1, ""},
        {"local alone", image(0, 1), {}, 1, ""},
        {"cloud alone", {}, image(3, 2), 2, ""},
        {"neither: the defaults", {}, {}, 0, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        clear_files();
        if (!r.local.empty())
            put(local_path(), r.local);
        if (!r.cloud.empty())
            put(cloud_path(), r.cloud);
        testing::internal::CaptureStderr();
        start(true);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded_mark(), r.mark);
        EXPECT_EQ(user().data_broken, r.kept[0] ? 1 : 0);
        EXPECT_FALSE(exists(local_path() + ".damaged"));
        if (r.kept[0]) {
            EXPECT_EQ(contents(local_path() + r.kept), r.mark == 2 ? r.local : r.cloud);
            EXPECT_NE(err.find("profile: the local and cloud copies were saved apart"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
    // Not signed in the cloud copy is not read.
    clear_files();
    put(local_path(), image(4, 1));
    put(cloud_path(), image(5, 2));
    start(false);
    EXPECT_EQ(loaded_mark(), 1);
    EXPECT_EQ(user().data_broken, 0);
}

TEST_F(ProfileStorage, ACutLocalCopyIsKeptAside) {
    const bytes_t whole = image(77, 3);
    for (size_t length = 8; length < profile_image::size; ++length) {
        SCOPED_TRACE(length);
        const bytes_t cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        // Beside a good cloud copy: the cloud copy.
        clear_files();
        put(local_path(), cut);
        put(cloud_path(), image(5, 2));
        start(true);
        EXPECT_EQ(loaded_mark(), 2);
        EXPECT_EQ(user().data_broken, 0);
        EXPECT_EQ(contents(local_path() + ".damaged"), cut);
        EXPECT_FALSE(exists(local_path()));
        // Alone: its whole blocks, reported broken.
        clear_files();
        put(local_path(), cut);
        start(false);
        const bool unlocks_whole = length >= profile_image::unlocks_offset + profile_image::unlocks_size;
        EXPECT_EQ(loaded_mark(), unlocks_whole ? 3 : 0);
        EXPECT_EQ(user().data_broken, 1);
        EXPECT_EQ(contents(local_path() + ".damaged"), cut);
    }
}

TEST_F(ProfileStorage, DamagedCopiesAreNeverParsedAndAlwaysKept) {
    bytes_t flipped = image(9, 1);
    flipped[5] ^= 0x01; // the version
    const bytes_t seven(flipped.begin(), flipped.begin() + 7);
    bytes_t bad_credits = image(9, 1);
    bad_credits[profile_image::unlocks_offset + 8] = 0xFF;
    bad_credits[profile_image::unlocks_offset + 9] = 0xFF;
    for (const bytes_t& damaged : {flipped, seven, bad_credits}) {
        // A refused local copy alone: the defaults, reported broken, kept.
        clear_files();
        put(local_path(), damaged);
        start(false);
        EXPECT_EQ(loaded_mark(), 0);
        EXPECT_EQ(user().data_broken, 1);
        EXPECT_EQ(contents(local_path() + ".damaged"), damaged);

        // A damaged cloud copy beside a good local one: the local one; the cloud bytes are kept.
        clear_files();
        put(local_path(), image(1, 4));
        put(cloud_path(), damaged);
        start(true);
        EXPECT_EQ(loaded_mark(), 4);
        EXPECT_EQ(user().data_broken, 0);
        EXPECT_EQ(contents(local_path() + ".cloud-damaged"), damaged);
        EXPECT_EQ(contents(local_path()), image(1, 4));
    }

    // Both refused: the defaults, broken, both kept; a taken name gets the next number.
    clear_files();
    put(local_path() + ".damaged", seven);
    put(local_path(), flipped);
    put(cloud_path(), bad_credits);
    start(true);
    EXPECT_EQ(loaded_mark(), 0);
    EXPECT_EQ(user().data_broken, 1);
    EXPECT_EQ(contents(local_path() + ".damaged"), seven);
    EXPECT_EQ(contents(local_path() + ".damaged-2"), flipped);
    EXPECT_EQ(contents(local_path() + ".cloud-damaged"), bad_credits);
    // The next save writes both sides afresh; the kept copies stay.
    user().RequestSave(true);
    update();
    EXPECT_EQ(contents(local_path()).size(), profile_image::size);
    EXPECT_EQ(contents(cloud_path()).size(), profile_image::size);
    EXPECT_EQ(contents(local_path() + ".cloud-damaged"), bad_credits);

    // Over 64 KiB: refused unread.
    clear_files();
    put(local_path(), bytes_t(64 * 1024 + 1, 0x4B));
    start(false);
    EXPECT_EQ(user().data_broken, 1);
    EXPECT_TRUE(exists(local_path() + ".damaged"));
}

TEST_F(ProfileStorage, SavesAreReportedAroundTheWriteAndAtTheNextUpdate) {
    start(true);
    update();
    callback.events.clear();
    // A "now" request from the save-started handler saves again, whole, at the next update.
    int requests = 0;
    callback.on_event = [&](int32_t event) {
        if (event == 18 && requests++ == 0)
            user().RequestSave(true);
    };
    // A timed save runs before the update's events: its end is reported in the same update.
    user().RequestSave(true);
    update();
    EXPECT_EQ(callback.numbers(), (std::vector<int32_t>{18, 19, 14}));
    EXPECT_EQ(callback.events[2].data.flag, 1);
    update();
    EXPECT_EQ(callback.numbers(), (std::vector<int32_t>{18, 19, 14, 18, 19, 14}));
    update();
    EXPECT_EQ(callback.events.size(), 6u);
    EXPECT_EQ(platform::file_writes_succeeded(), 8u)
        << "two saves, each on both sides with the record before and after (the load found nothing to record)";
    EXPECT_EQ(contents(local_path()), contents(cloud_path()));
    callback.on_event = nullptr;

    // Reset: event 10 before event 13, then the save.
    callback.events.clear();
    user().ResetData();
    update();
    EXPECT_EQ(callback.numbers(), (std::vector<int32_t>{10, 13, 18, 19}));
    update();
    EXPECT_EQ(callback.numbers().back(), 14);

    // Without a data object nothing is written and the save fails.
    callback.events.clear();
    user().SetData(nullptr);
    user().RequestSave(true);
    update();
    update();
    ASSERT_EQ(callback.numbers(), (std::vector<int32_t>{18, 19, 14}));
    EXPECT_EQ(callback.events[2].data.flag, 0);
}

TEST_F(ProfileStorage, AFailedLocalWriteLeavesThePreviousFile) {
    struct fault_row {
        std::string what;
        platform::file_write_fault_t fault;
    };
    std::vector<fault_row> faults(3);
    faults[0] = {"create", {}};
    faults[0].fault.fail_create = true;
    faults[1] = {"flush", {}};
    faults[1].fault.fail_flush = true;
    faults[2] = {"rename", {}};
    faults[2].fault.fail_rename = true;
    const size_t kinds = faults.size();
    for (size_t at = 0; at < profile_image::size; ++at) {
        faults.push_back({"short write at " + std::to_string(at), {}});
        faults.back().fault.short_write_at = at;
    }
    const bytes_t previous = image(100, 1);
    for (bool signed_in : {false, true}) {
        for (size_t i = 0; i < faults.size(); ++i) {
            const fault_row& f = faults[i];
            // Signed in, each save also writes (and syncs) the cloud copy: a few offsets there.
            const size_t at = i - kinds;
            if (signed_in && i >= kinds && at != 0 && at != 8 && at != 252 && at != 253 && at != 508)
                continue;
            SCOPED_TRACE(f.what + (signed_in ? " signed in" : ""));
            clear_files();
            put(local_path(), previous);
            start(signed_in);
            update();
            data().unlock_state.credits = 2;
            platform::set_file_write_fault(local_path(), f.fault);
            callback.events.clear();
            testing::internal::CaptureStderr();
            {
                platform::scoped_wall_clock later(200);
                user().RequestSave(true);
                update();
            }
            update();
            const std::string step = i == 0   ? "no temporary file could be made beside it"
                                     : i == 1 ? "its temporary file could not be flushed to the disk"
                                     : i == 2 ? "its temporary file could not be renamed over it"
                                              : "its temporary file could not be written whole";
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "profile: local copy: could not be written to " + local_path() + ": " +
                          step +
                          ": the write was made to fail\n");
            EXPECT_EQ(contents(local_path()), previous);
            EXPECT_TRUE(temporary_files_beside(local_path()).empty());
            ASSERT_EQ(callback.numbers(), (std::vector<int32_t>{18, 19, 14}));
            EXPECT_EQ(callback.events[2].data.flag, signed_in ? 1 : 0) << "ok when the cloud copy was written";
            platform::clear_file_write_faults();
            // A fresh system loads the previous file, or the newer cloud copy.
            start(signed_in);
            EXPECT_EQ(loaded_mark(), signed_in ? 2 : 1);
        }
    }
}

TEST_F(ProfileStorage, ACrashAfterTheFlushLeavesALoadableProfile) {
    for (bool signed_in : {false, true}) {
        SCOPED_TRACE(signed_in);
        clear_files();
        put(local_path(), image(100, 1));
        start(signed_in);
        data().unlock_state.credits = 2;
        platform::file_write_fault_t crash;
        crash.crash_after_flush = true;
        platform::set_file_write_fault(local_path(), crash);
        platform::scoped_wall_clock later(200);
        user().RequestSave(true);
        EXPECT_THROW(update(), platform::simulated_crash_t);
        platform::clear_file_write_faults();
        EXPECT_EQ(temporary_files_beside(local_path()).size(), 1u);
        start(signed_in);
        EXPECT_EQ(loaded_mark(), signed_in ? 2 : 1) << "the previous file, or the newer cloud copy";
        EXPECT_EQ(user().data_broken, 0) << "the leftover is not read";
    }
}

TEST_F(ProfileStorage, AFailedCloudWriteLeavesTheOldCloudFile) {
    const char* reasons[] = {"the service refused the write", "the transfer broke off after 100 of 509 bytes",
                             "call refused"};
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        clear_files();
        put(cloud_path(), image(100, 1));
        start(true);
        update();
        online::reset_calls();
        if (kind == 0)
            online::set_call_fault(online::call::file_write, {online::call_outcome::refuse});
        else if (kind == 1)
            online::service_faults().storage_write_cut_at = 100;
        else
            online::set_call_fault(online::call::file_write, {online::call_outcome::throw_error});
        callback.events.clear();
        testing::internal::CaptureStderr();
        user().RequestSave(true);
        update();
        update();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "profile: cloud copy: could not be written to " + cloud_path() + ": " + reasons[kind] + "\n");
        EXPECT_EQ(contents(cloud_path()), image(100, 1));
        ASSERT_EQ(callback.numbers(), (std::vector<int32_t>{18, 19, 14}));
        EXPECT_EQ(callback.events[2].data.flag, 1) << "the local file was written";
        online::service_faults().storage_write_cut_at.reset();
    }
}

TEST_F(ProfileStorage, PlatformFaultsEndInAStatedOutcome) {
    // The cloud copy was saved by a run here that had loaded the local one.
    auto put_copies = [&] {
        clear_files();
        put(local_path(), image(10, 1));
        put(cloud_path(), image(20, 2));
        put_record(image(20, 2), image(10, 1), {});
    };
    struct row {
        std::string what;
        std::function<void()> arrange;
        uint16_t mark;
        std::vector<int32_t> events;
    };
    const std::vector<int32_t> all = {0, 1, 2, 3, 4, 11, 10, 13};
    const std::vector<int32_t> no_stats = {0, 1, 2, 3, 4, 13};
    const std::vector<int32_t> no_friends = {0, 1, 2, 3, 4, 10, 13};
    auto fault = [](std::string_view call, online::call_fault_t f) {
        return [call = std::string(call), f] { online::set_call_fault(call, f); };
    };
    std::vector<row> rows = {
        {"answered", [] {}, 2, all},
        {"slow answers", [&] {
             online::set_call_fault(online::call::request_user_stats, {online::call_outcome::answer, 5});
             online::set_call_fault(online::call::request_friend_list, {online::call_outcome::answer, 5});
         }, 2, all},
        {"statistics never answered", fault(online::call::request_user_stats, {online::call_outcome::never}), 2, no_stats},
        {"statistics refused", fault(online::call::request_user_stats, {online::call_outcome::refuse}), 2, all},
        {"statistics twice", fault(online::call::request_user_stats, {online::call_outcome::twice}), 2, all},
        {"friends never answered", fault(online::call::request_friend_list, {online::call_outcome::never}), 2, no_friends},
        {"short read", [] { online::service_faults().storage_read_limit = 100; }, 1, all},
        {"lying size, larger", [] { online::service_faults().storage_size_lie = 8; }, 1, all},
        {"size over 64 KiB", [] { online::service_faults().storage_size_lie = 70000; }, 1, all},
    };
    for (std::string_view call : {online::call::request_user_stats, online::call::get_achievement,
                                  online::call::request_friend_list, online::call::user_id, online::call::friend_count,
                                  online::call::file_size, online::call::file_read})
        rows.push_back({"a throw in " + std::string(call), fault(call, {online::call_outcome::throw_error}),
                        uint16_t(call == online::call::file_size || call == online::call::file_read ? 1 : 2),
                        call == online::call::request_user_stats ? no_stats
                        : call == online::call::get_achievement  ? all
                        : call == online::call::file_size || call == online::call::file_read ? all
                                                                                             : no_friends});
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        put_copies();
        shutdown_online_platform();
        online::reset_service();
        friend_ids.clear();
        r.arrange();
        start(true);
        update();
        EXPECT_EQ(loaded_mark(), r.mark);
        EXPECT_EQ(callback.numbers(), r.events);
        if (r.what == "size over 64 KiB") {
            EXPECT_FALSE(exists(local_path() + ".cloud-damaged"));
            EXPECT_TRUE(user().cloud_writes_blocked) << "a copy that could not be kept is not overwritten";
        }
    }

    // The connection cut at each call of the start-up: never a crash or a hang; the local copy serves.
    shutdown_online_platform();
    online::reset_service();
    start(true);
    const uint64_t calls = online::calls_made();
    for (uint64_t at = 0; at <= calls; ++at) {
        SCOPED_TRACE(at);
        put_copies();
        shutdown_online_platform();
        online::reset_service();
        friend_ids.clear();
        online::cut_connection_at_call(at);
        start(true);
        update();
        EXPECT_EQ(loaded_mark(), at < calls ? 1 : 2);
        EXPECT_EQ(callback.numbers().front(), 0);
        EXPECT_EQ(callback.numbers().back(), 13);
    }
    // Sign-in refused: the program runs unsigned on the local file.
    put_copies();
    shutdown_online_platform();
    online::reset_service();
    start(false);
    EXPECT_EQ(loaded_mark(), 1);
}

// A cloud copy the platform reports but that is not read whole (a short read, a size that lies either
// way, a read that throws or is refused) may be newer than the local file: the local file is loaded,
// the user is told, and no save writes over the cloud copy for the rest of the run. Without a whole
// local copy beside it the start screen also says the data was damaged.
TEST_F(ProfileStorage, ACloudCopyThatIsNotReadWholeIsNeverWrittenOver) {
    struct row {
        std::string what;
        std::function<void()> arrange;
        std::string report;
    };
    const std::vector<row> rows = {
        {"short read", [] { online::service_faults().storage_read_limit = 100; },
         "profile: cloud copy: not read: the platform gave 100 of its 509 bytes"},
        {"size lies larger", [] { online::service_faults().storage_size_lie = 8; },
         "profile: cloud copy: not read: the platform gave 509 of its 517 bytes"},
        {"size lies smaller", [] { online::service_faults().storage_size_lie = -8; },
         "profile: cloud copy: not read: it is longer than the 501 bytes the platform gave as its size"},
        {"read throws", [] { online::set_call_fault(online::call::file_read, {online::call_outcome::throw_error}); },
         "profile: cloud copy: not read: the platform's read of its 509 bytes failed"},
        {"read refused", [] { online::set_call_fault(online::call::file_read, {online::call_outcome::refuse}); },
         "profile: cloud copy: not read: the platform's read of its 509 bytes failed"},
    };
    const std::string kept_report = "profile: the damaged cloud copy could not be kept aside; it is not written again";
    for (const row& r : rows) {
        for (bool with_local : {true, false}) {
            SCOPED_TRACE(r.what + (with_local ? ", beside a local copy" : ", alone"));
            clear_files();
            if (with_local)
                put(local_path(), image(10, 1));
            put(cloud_path(), image(20, 2));
            shutdown_online_platform();
            online::reset_service();
            r.arrange();
            testing::internal::CaptureStderr();
            start(true);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(err, r.report + "\n" + kept_report + "\n");
            EXPECT_EQ(loaded_mark(), with_local ? 1 : 0);
            EXPECT_EQ(user().data_broken, with_local ? 0 : 1);
            EXPECT_TRUE(user().cloud_writes_blocked);
            EXPECT_FALSE(exists(local_path() + ".cloud-damaged"));

            // Saves reach the local file only (the platform's writes work).
            data().unlock_state.credits = 3;
            user().RequestSave(true);
            update();
            update();
            EXPECT_EQ(contents(cloud_path()), image(20, 2));
            EXPECT_EQ(contents(local_path()).size(), profile_image::size);
            EXPECT_EQ(callback.events.back().event, 14);
            EXPECT_EQ(callback.events.back().data.flag, 1) << "the local file was written";
        }
    }
    // A platform that knows of no cloud copy: nothing to keep, the save creates it.
    clear_files();
    shutdown_online_platform();
    online::reset_service();
    testing::internal::CaptureStderr();
    start(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(user().cloud_writes_blocked);
    user().RequestSave(true);
    update();
    EXPECT_EQ(contents(cloud_path()).size(), profile_image::size);
}

// A cloud copy whose size the platform cannot tell (the query refused or failing) is there but unread,
// never taken for a missing one: the local copy serves, and no save writes over the cloud copy. Without
// a local copy (another machine) the start screen says the data was damaged.
TEST_F(ProfileStorage, ACloudCopyWhoseSizeCannotBeToldIsNotWrittenOver) {
    const std::pair<online::call_outcome, std::string> faults[] = {
        {online::call_outcome::refuse, "the service refused the size query"},
        {online::call_outcome::throw_error, "call refused"}};
    for (const auto& [outcome, reason] : faults) {
        for (bool with_local : {true, false}) {
            SCOPED_TRACE(reason + (with_local ? ", beside a local copy" : ", alone"));
            clear_files();
            if (with_local)
                put(local_path(), image(10, 1));
            put(cloud_path(), image(20, 2));
            shutdown_online_platform();
            online::reset_service();
            online::set_call_fault(online::call::file_size, {outcome});
            testing::internal::CaptureStderr();
            start(true);
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "profile: cloud copy: not read: the platform could not tell its size (" + reason + ")\n"
                      "profile: the damaged cloud copy could not be kept aside; it is not written again\n");
            EXPECT_EQ(loaded_mark(), with_local ? 1 : 0);
            EXPECT_EQ(user().data_broken, with_local ? 0 : 1);
            EXPECT_TRUE(user().cloud_writes_blocked);
            user().RequestSave(true);
            update();
            EXPECT_EQ(contents(cloud_path()), image(20, 2));
            EXPECT_EQ(contents(local_path()).size(), profile_image::size);
        }
    }
}

// A copy that an earlier run could not read is not one the save it made came from: the first run that
// reads it and loads the other (the newer) keeps it aside byte for byte before any save replaces it;
// the run says where, and the start screen tells the player.
TEST_F(ProfileStorage, ACopyAnEarlierRunCouldNotReadIsKeptBeforeItIsReplaced) {
    const bytes_t progress = image(20, 2);
    put(cloud_path(), progress); // no local copy: another machine
    shutdown_online_platform();
    online::reset_service();
    online::service_faults().storage_read_limit = 100;
    testing::internal::CaptureStderr();
    start(true);
    testing::internal::GetCapturedStderr();
    data().unlock_state.credits = 3;
    {
        platform::scoped_wall_clock later(30); // the local save is now the newer copy
        user().RequestSave(true);
        update();
    }
    EXPECT_EQ(contents(cloud_path()), progress);

    // The next run reads the cloud copy whole, loads the newer local one, and keeps the cloud copy.
    shutdown_online_platform();
    online::reset_service();
    testing::internal::CaptureStderr();
    start(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "profile: the local and cloud copies were saved apart, neither from the other: the local copy (the "
              "later save) is loaded, and the cloud copy is kept as " + local_path() + ".cloud-unread\n");
    EXPECT_EQ(loaded_mark(), 3);
    EXPECT_EQ(user().data_broken, 1);
    EXPECT_FALSE(user().cloud_writes_blocked);
    EXPECT_EQ(contents(local_path() + ".cloud-unread"), progress);
    user().RequestSave(true);
    update();
    EXPECT_EQ(contents(cloud_path()), contents(local_path())) << "then written as usual";

    // Kept once: the run after finds nothing to keep.
    shutdown_online_platform();
    online::reset_service();
    testing::internal::CaptureStderr();
    start(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(user().data_broken, 0);
    EXPECT_FALSE(exists(local_path() + ".cloud-unread-2"));
}

// Every way a copy can be unreadable, then a second run with the fault still there, gone, or a run
// without the platform in between: no sequence loses a copy that no run loaded. Its bytes are always in
// some file of the profile or cloud folder, and the saves of both runs still land somewhere.
TEST_F(ProfileStorage, NoSequenceOfRunsLosesACopyThatWasNotLoaded) {
    bytes_t flipped = image(20, 2);
    flipped[5] ^= 0x01;
    struct row {
        std::string what;
        bool cloud_side;
        bytes_t bytes; // the copy at fault
        std::function<void()> fault;
    };
    auto call_fault = [](std::string_view call, online::call_outcome outcome) {
        return [call = std::string(call), outcome] { online::set_call_fault(call, {outcome}); };
    };
    const std::vector<row> rows = {
        {"cloud size refused", true, image(20, 2), call_fault(online::call::file_size, online::call_outcome::refuse)},
        {"cloud size throws", true, image(20, 2), call_fault(online::call::file_size, online::call_outcome::throw_error)},
        {"cloud over 64 KiB", true, bytes_t(70000, 0x4B), [] {}},
        {"cloud over 1 MiB", true, bytes_t((1 << 20) + 1, 0x4B), [] {}},
        {"cloud short read", true, image(20, 2), [] { online::service_faults().storage_read_limit = 100; }},
        {"cloud size lies larger", true, image(20, 2), [] { online::service_faults().storage_size_lie = 8; }},
        {"cloud size lies smaller", true, image(20, 2), [] { online::service_faults().storage_size_lie = -8; }},
        {"cloud read throws", true, image(20, 2), call_fault(online::call::file_read, online::call_outcome::throw_error)},
        {"cloud damaged bytes", true, flipped, [] {}},
        {"local cannot be read", false, image(20, 2), [&] { platform::set_file_read_fault(local_path()); }},
        {"local over 64 KiB", false, bytes_t(70000, 0x4B), [] {}},
        {"local damaged bytes", false, flipped, [] {}},
    };
    enum class next { fault_stays, fault_gone, offline_then_gone };
    auto kept_somewhere = [&](const bytes_t& bytes) {
        for (const char* folder : {"appdata", "cloud"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path(folder)))
                if (entry.is_regular_file() && entry.file_size() == bytes.size() && contents(entry.path()) == bytes)
                    return true;
        return false;
    };
    // A run: start, set the credits, save at the given time; the credits it loaded.
    auto run = [&](bool signed_in, bool faulty, const row& r, uint16_t credits, uint64_t time) {
        shutdown_online_platform();
        online::reset_service();
        platform::clear_file_write_faults();
        if (faulty)
            r.fault();
        testing::internal::CaptureStderr();
        start(signed_in);
        testing::internal::GetCapturedStderr();
        const uint16_t loaded = loaded_mark();
        data().unlock_state.credits = credits;
        platform::scoped_wall_clock clock(time);
        user().RequestSave(true);
        update();
        return loaded;
    };
    for (const row& r : rows) {
        for (bool with_other : {true, false}) {
            for (next n : {next::fault_stays, next::fault_gone, next::offline_then_gone}) {
                SCOPED_TRACE(r.what + (with_other ? ", beside the other copy" : ", alone") + ", then " +
                             (n == next::fault_stays ? "the fault again" : n == next::fault_gone ? "no fault" : "offline, then no fault"));
                clear_files();
                const bytes_t other = image(10, 1);
                put(r.cloud_side ? cloud_path() : local_path(), r.bytes);
                if (with_other)
                    put(r.cloud_side ? local_path() : cloud_path(), other);
                run(true, true, r, 3, 30);
                if (n == next::offline_then_gone)
                    run(false, false, r, 4, 40);
                run(true, n == next::fault_stays, r, 5, 50);
                EXPECT_TRUE(kept_somewhere(r.bytes)) << "the copy at fault";
                // A run without the fault loads the last run's progress and saves; the copy is still kept.
                run(true, false, r, 6, 60);
                EXPECT_TRUE(kept_somewhere(r.bytes)) << "the copy at fault, after a clean run";
                EXPECT_EQ(run(true, false, r, 7, 70), 6) << "every run's save reached a copy the next run loads";
            }
        }
    }
}

// A local file that is there but cannot be read is not taken for a missing one: it is reported and
// renamed aside whole, and the saves go to a new file.
TEST_F(ProfileStorage, ALocalFileThatCannotBeReadIsKeptAside) {
    for (bool with_cloud : {false, true}) {
        SCOPED_TRACE(with_cloud);
        clear_files();
        platform::clear_file_write_faults();
        put(local_path(), image(30, 1));
        if (with_cloud)
            put(cloud_path(), image(20, 2));
        platform::set_file_read_fault(local_path());
        testing::internal::CaptureStderr();
        start(with_cloud);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "profile: local copy: not read: it is there but could not be read whole\n"
                  "profile: the damaged local copy is kept as " + local_path() + ".damaged\n");
        EXPECT_EQ(loaded_mark(), with_cloud ? 2 : 0);
        EXPECT_EQ(user().data_broken, with_cloud ? 0 : 1);
        EXPECT_EQ(contents(local_path() + ".damaged"), image(30, 1));
        EXPECT_FALSE(user().local_writes_blocked);
        user().RequestSave(true);
        update();
        EXPECT_EQ(contents(local_path()).size(), profile_image::size);
        EXPECT_EQ(contents(local_path() + ".damaged"), image(30, 1)) << "the kept copy stays";
    }
}

// An empty file is a copy under 8 bytes like any other: reported and kept aside, on either side.
TEST_F(ProfileStorage, AnEmptyCopyIsReportedAndKept) {
    clear_files();
    put(local_path(), {});
    testing::internal::CaptureStderr();
    start(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "profile: local copy: damaged at byte 0: shorter than the 8-byte header (0)\n"
              "profile: the damaged local copy is kept as " + local_path() + ".damaged\n");
    EXPECT_EQ(user().data_broken, 1);
    EXPECT_TRUE(exists(local_path() + ".damaged"));
    EXPECT_TRUE(contents(local_path() + ".damaged").empty());
    EXPECT_FALSE(exists(local_path()));

    clear_files();
    put(local_path(), image(10, 1));
    put(cloud_path(), {});
    testing::internal::CaptureStderr();
    start(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "profile: cloud copy: damaged at byte 0: shorter than the 8-byte header (0)\n"
              "profile: the damaged cloud copy is kept as " + local_path() + ".cloud-damaged\n");
    EXPECT_EQ(loaded_mark(), 1);
    EXPECT_EQ(user().data_broken, 0);
    EXPECT_TRUE(exists(local_path() + ".cloud-damaged"));
    EXPECT_FALSE(user().cloud_writes_blocked);
}

// The profile name names the save file in the profile folder only: a name that could lead out of it
// (or none) gives the game's name, and the save, its temporaries and its ".damaged" stay in the folder.
TEST_F(ProfileStorage, OnlyAPlainProfileNameNamesTheSaveFile) {
    struct row {
        const char* name;
        const char* file;
    };
    const row rows[] = {
        {"../outside", "KeloDravVN.dat"}, {"sub/inner", "KeloDravVN.dat"}, {"..", "KeloDravVN.dat"},
        {".", "KeloDravVN.dat"},          {"", "KeloDravVN.dat"},          {"back\\slash", "KeloDravVN.dat"},
        {"Other", "Other.dat"},           {"..dots", "..dots.dat"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        clear_files();
        std::filesystem::remove(folder_.path("outside.dat"));
        std::filesystem::remove(folder_.path("outside.dat.damaged"));
        put(folder_.path("outside.dat"), {1, 2, 3}); // a damaged copy there would be moved
        testing::internal::CaptureStderr();
        start(false, "", r.name);
        testing::internal::GetCapturedStderr();
        const auto& system = *static_cast<cProfileSystem_Win32*>(profile_system);
        EXPECT_EQ(system.profile_path, folder_.path("appdata") + "/" + r.file);
        user().RequestSave(true);
        update();
        EXPECT_EQ(contents(folder_.path("appdata") + "/" + r.file).size(), profile_image::size);
        EXPECT_EQ(contents(folder_.path("outside.dat")), (bytes_t{1, 2, 3}));
        EXPECT_FALSE(exists(folder_.path("outside.dat.damaged")));
    }
}

// A save that still waits when the program ends (a deferred request in the run's last second, or one
// the event dispatch would run) is written by the finish, once; nothing waiting, nothing written.
TEST_F(ProfileStorage, TheFinishWritesTheSaveStillWaiting) {
    for (bool signed_in : {false, true}) {
        SCOPED_TRACE(signed_in);
        clear_files();
        start(signed_in);
        update();
        EXPECT_EQ(last_profile_save_path(), "");
        EXPECT_EQ(profile_system->FinishPendingSaves(), 0);
        EXPECT_FALSE(exists(local_path()));

        data().unlock_state.credits = 5;
        user().RequestSave(false);
        update(); // well within the second
        EXPECT_FALSE(exists(local_path()));
        callback.events.clear();
        EXPECT_TRUE(ProfileSystem_FinishSaves());
        EXPECT_EQ(callback.numbers(), (std::vector<int32_t>{18, 19}));
        EXPECT_EQ(last_profile_save_path(), local_path());
        EXPECT_LT(user().save_timer, 0.0f);
        start(signed_in);
        EXPECT_EQ(loaded_mark(), 5);
        if (signed_in) {
            EXPECT_EQ(contents(cloud_path()), contents(local_path()));
        }

        // Asked for by the dispatch (a reset), and again from the save's own event: both run.
        update();
        data().unlock_state.credits = 6;
        user().pending |= cPlayerProfile::pending_save;
        int asked = 0;
        callback.on_event = [&](int32_t event) {
            if (event == 19 && asked++ == 0)
                user().RequestSave(false);
        };
        EXPECT_EQ(profile_system->FinishPendingSaves(), 2);
        // A handler that always asks again holds the finish only a few saves.
        callback.on_event = [&](int32_t event) {
            if (event == 19)
                user().RequestSave(true);
        };
        user().RequestSave(false);
        EXPECT_EQ(profile_system->FinishPendingSaves(), 4);
        callback.on_event = nullptr;
        start(signed_in);
        EXPECT_EQ(loaded_mark(), 6);
    }
    EXPECT_EQ(last_profile_save_path(), "") << "a new system starts without";
    user().RequestSave(false);
    EXPECT_TRUE(ProfileSystem_FinishSaves());
    ProfileSystem_Destroy();
    EXPECT_FALSE(ProfileSystem_FinishSaves());
    EXPECT_EQ(last_profile_save_path(), local_path()) << "it outlives the system";
    ASSERT_TRUE(ProfileSystem_Create());
    EXPECT_EQ(last_profile_save_path(), "");
}

// A run that cannot write anything beside the save (a full disk: every write but the save's own fails)
// and cannot tell the cloud copy's size saves a fresh local copy. It says that a later run cannot be
// told what it did; that run, knowing nothing of the local copy, counts the two as saved apart and keeps
// the cloud copy aside before its save replaces it.
TEST_F(ProfileStorage, ARunThatCannotRecordWhatItLoadedLosesNothing) {
    const bytes_t progress = image(20, 2);
    put(cloud_path(), progress); // another computer's
    online::set_call_fault(online::call::file_size, {online::call_outcome::refuse});
    platform::file_write_fault_t full;
    full.fail_create = true;
    platform::set_file_write_fault("", full);
    platform::set_file_write_fault(local_path(), {});
    const run_t first = play(true, 3, 30);
    EXPECT_EQ(first.loaded, 0);
    const std::string told = "profile: a later run cannot be told what this run loaded and saved (" + local_path() +
                             ".lineage: no temporary file could be made beside it: the write was made to fail); it "
                             "keeps aside a copy it cannot place\n";
    EXPECT_NE(first.err.find(told), std::string::npos) << first.err;
    EXPECT_EQ(first.err.find(told), first.err.rfind(told)) << "told once, though the load and the save tried";
    EXPECT_EQ(contents(cloud_path()), progress);
    EXPECT_EQ(contents(local_path()).size(), profile_image::size);

    platform::clear_file_write_faults();
    reconnect();
    const run_t next = play(true, 4, 40);
    EXPECT_EQ(next.loaded, 3) << "the later save";
    EXPECT_EQ(next.err, apart("local", "cloud"));
    EXPECT_EQ(user().data_broken, 1);
    EXPECT_EQ(contents(local_path() + ".cloud-unread"), progress);
    EXPECT_EQ(contents(cloud_path()), contents(local_path())) << "then saved as usual";
}

// A run signed out (the service down) on a computer without the cloud copy saves a newer local copy; the
// next run signed in loads it, the later save, but keeps the cloud copy, which no run here loaded, aside
// before its save replaces it. Signed out on a computer whose runs had loaded the cloud copy, the local
// save comes from it, and nothing is kept.
TEST_F(ProfileStorage, ARunSignedOutLeavesNoCloudCopyToBeReplacedUnloaded) {
    const bytes_t progress = image(20, 2);
    put(cloud_path(), progress);
    EXPECT_EQ(play(false, 3, 30).loaded, 0);
    EXPECT_EQ(contents(cloud_path()), progress);
    reconnect();
    const run_t next = play(true, 4, 40);
    EXPECT_EQ(next.loaded, 3);
    EXPECT_EQ(next.err, apart("local", "cloud"));
    EXPECT_EQ(contents(local_path() + ".cloud-unread"), progress);

    clear_files();
    put(cloud_path(), progress);
    reconnect();
    EXPECT_EQ(play(true, 5, 50).loaded, 2);
    EXPECT_EQ(play(false, 6, 60).loaded, 5);
    reconnect();
    const run_t back = play(true, 7, 70);
    EXPECT_EQ(back.loaded, 6);
    EXPECT_EQ(back.err, "");
    EXPECT_EQ(user().data_broken, 0);
    EXPECT_FALSE(exists(local_path() + ".cloud-unread"));
}

// A save whose clock is behind the other copy's and that reaches one copy only is loaded by the next run:
// it comes from the copy its run had loaded, whatever the clocks say, and nothing is kept aside.
TEST_F(ProfileStorage, ASaveWithItsClockBehindIsLoadedNext) {
    struct row {
        std::string what;
        bool signed_in;
        std::function<void()> fault;
    };
    const std::vector<row> rows = {
        {"the cloud write refused", true,
         [] { online::set_call_fault(online::call::file_write, {online::call_outcome::refuse}); }},
        {"the cloud write cut", true, [] { online::service_faults().storage_write_cut_at = 100; }},
        {"signed out", false, [] {}},
        {"the local write failing", true,
         [&] {
             platform::file_write_fault_t f;
             f.fail_create = true;
             platform::set_file_write_fault(local_path(), f);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        clear_files();
        reconnect();
        platform::clear_file_write_faults();
        put(local_path(), image(50, 2));
        put(cloud_path(), image(50, 2));
        put_record(image(50, 2), image(50, 2), image(50, 2)); // as a run here left them
        r.fault();
        EXPECT_EQ(play(r.signed_in, 3, 30).loaded, 2);
        platform::clear_file_write_faults();
        reconnect();
        const run_t next = play(true, 4, 40);
        EXPECT_EQ(next.loaded, 3);
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(user().data_broken, 0);
        EXPECT_EQ(contents(cloud_path()), contents(local_path()));
        EXPECT_FALSE(exists(local_path() + ".unread"));
        EXPECT_FALSE(exists(local_path() + ".cloud-unread"));
    }
}

// A kept copy copied back over the local file by hand is one no run has loaded: beside a cloud copy
// saved later it is kept aside again, never written over. Given a save time later than the cloud copy's
// (as kdtool restore writes it) it is loaded, and the cloud copy is kept.
TEST_F(ProfileStorage, ACopyPutBackByHandIsNeverWrittenOverSilently) {
    put(local_path(), image(10, 1));
    put(cloud_path(), image(20, 2));
    EXPECT_EQ(play(true, 3, 30).loaded, 2);
    const bytes_t kept = contents(local_path() + ".unread");
    ASSERT_EQ(kept, image(10, 1));

    put(local_path(), kept);
    reconnect();
    const run_t next = play(true, 4, 40);
    EXPECT_EQ(next.loaded, 3) << "the cloud copy, the later save";
    EXPECT_EQ(next.err, "profile: the local and cloud copies were saved apart, neither from the other: the cloud "
                        "copy (the later save) is loaded, and the local copy is kept as " +
                            local_path() + ".unread-2\n");
    EXPECT_EQ(contents(local_path() + ".unread-2"), kept);

    const bytes_t cloud = contents(cloud_path());
    bytes_t restored = kept;
    image_store_u64(restored.data() + profile_image::tail_offset, 50);
    put(local_path(), restored);
    reconnect();
    const run_t back = play(true, 5, 60);
    EXPECT_EQ(back.loaded, 1) << "the progress put back";
    EXPECT_EQ(back.err, apart("local", "cloud"));
    EXPECT_EQ(contents(local_path() + ".cloud-unread"), cloud);
}

// Moving between two computers on one cloud copy: each run loads the other computer's latest save, which
// came from the copy it had left there, and keeps nothing aside. Progress one computer made signed out,
// which never reached the cloud, was saved apart from the other's later save, and is kept.
TEST_F(ProfileStorage, MovingBetweenComputersKeepsAsideOnlyProgressSavedApart) {
    const std::string first = folder_.path("appdata"), second = folder_.path("second");
    auto on = [&](const std::string& computer, bool signed_in, uint16_t credits, uint64_t time) {
        env_.set("APPDATA", computer);
        reconnect();
        return play(signed_in, credits, time);
    };
    EXPECT_EQ(on(first, true, 1, 10).loaded, 0);
    for (auto [computer, credits] : {std::pair{second, 2}, std::pair{first, 3}, std::pair{second, 4}}) {
        SCOPED_TRACE(credits);
        const run_t r = on(computer, true, uint16_t(credits), uint64_t(credits) * 10);
        EXPECT_EQ(r.loaded, credits - 1);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(user().data_broken, 0);
    }
    EXPECT_EQ(on(first, false, 5, 50).loaded, 3) << "signed out: its own last save";
    EXPECT_EQ(on(second, true, 6, 60).loaded, 4);
    const run_t r = on(first, true, 7, 70);
    EXPECT_EQ(r.loaded, 6);
    EXPECT_EQ(r.err, apart("cloud", "local"));
    bytes_t fifth = contents(local_path() + ".unread");
    ASSERT_EQ(fifth.size(), profile_image::size);
    EXPECT_EQ(image_load_u16(fifth.data() + profile_image::unlocks_offset + 8), 5);
}

// Two computers whose runs overlap on one cloud copy: the second computer's run loaded it, then a run on
// the first saved there while the second ran on. The second's save finds a cloud copy its computer never
// saw, keeps it aside byte for byte and says so before it replaces it; the first computer's next run
// loads that save, which the rule may, for the progress it replaced is in the copy kept.
TEST_F(ProfileStorage, TwoComputersWhoseRunsOverlapLoseNothing) {
    const std::string first = folder_.path("appdata"), second = folder_.path("second");
    const bytes_t shared = image(10, 1);
    put(cloud_path(), shared);
    put(local_path(), shared);
    const run_t a = play(true, 2, 20);
    EXPECT_EQ(a.loaded, 1);
    const bytes_t a_progress = contents(cloud_path());
    ASSERT_EQ(a_progress, contents(local_path()));

    // The second computer's run had loaded the cloud copy before the first's save landed.
    start_elsewhere(second, shared);
    EXPECT_EQ(loaded_mark(), 1);
    put(cloud_path(), a_progress);
    data().unlock_state.credits = 3;
    {
        platform::scoped_wall_clock clock(30);
        user().RequestSave(true);
        update();
    }
    const std::string kept = second + "/KeloDravVN.dat.cloud-unread";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "profile: the cloud copy was replaced while this run ran, by a save this run has not loaded: that copy "
              "is kept as " + kept + " before this run's save replaces it\n");
    EXPECT_EQ(contents(kept), a_progress) << "the first computer's progress, byte for byte";
    EXPECT_EQ(contents(cloud_path()), contents(second + "/KeloDravVN.dat"));
    // Once: its next save finds its own.
    testing::internal::CaptureStderr();
    user().RequestSave(true);
    update();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(exists(kept + "-2"));
    EXPECT_EQ(contents(cloud_path()), contents(second + "/KeloDravVN.dat"));

    env_.set("APPDATA", first);
    reconnect();
    const run_t back = play(true, 4, 40);
    EXPECT_EQ(back.loaded, 3) << "the second computer's save";
    EXPECT_EQ(back.err, "");
    EXPECT_EQ(contents(kept), a_progress);
}

// A save held between its look at the cloud copy and its write (a computer put to sleep mid-save, a
// synced folder that lags): the second computer's run loaded the shared copy and its save looked at it
// there, then the first computer played a stage and saved, then the second's write landed over that
// save. The look saw what its run had loaded, so the second run says nothing. The first computer's next
// run finds a cloud copy that lacks the progress of its own last save: the two were saved apart, and
// it loads the later saved, keeps the other byte for byte and says so. A first computer that changed a
// setting and made no progress loads the second's save and keeps nothing: that setting is what the
// gap costs.
TEST_F(ProfileStorage, ASaveHeldBetweenItsLookAndItsWriteLosesNoProgress) {
    const std::string first = folder_.path("appdata"), second = folder_.path("second");
    const bytes_t shared = image(10, 1);
    auto stage_played = [](cPlayerProfileData& d) {
        d.progress.words[1] |= 0x3Eu << 9;                          // five rules met
        d.progress.words[kdr_progress_data_t::first_stage_word + 1] |= 1u << 9; // the stage completed
        d.progress.words[kdr_progress_data_t::first_counter_word] += 40;       // its kills
    };
    auto setting_changed = [](cPlayerProfileData& d) { d.settings.music_volume = 7; };
    struct row {
        const char* what;
        std::function<void(cPlayerProfileData&)> first_play;
        uint64_t second_saved_at; // the first computer saves at 20
        uint16_t loaded;          // the credits of the copy the first computer's next run loads
        std::string told;
        std::string kept; // the copy kept aside; "" for none
    };
    const std::vector<row> rows = {
        {"a stage played, the second's save later by its clock", stage_played, 40, 3, apart("cloud", "local"),
         first + "/KeloDravVN.dat.unread"},
        {"a stage played, the second's save earlier", stage_played, 15, 2, apart("local", "cloud"),
         first + "/KeloDravVN.dat.cloud-unread"},
        {"a setting changed, no progress", setting_changed, 40, 3, "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        clear_files();
        std::filesystem::remove_all(second);
        put(cloud_path(), shared);
        put(local_path(), shared);
        env_.set("APPDATA", first);
        reconnect();
        ASSERT_EQ(play(true, 2, 20, r.first_play).loaded, 1);
        const bytes_t first_save = contents(local_path());
        ASSERT_EQ(contents(cloud_path()), first_save);

        // The second computer's run loaded the shared copy before the first's save landed; its save looks
        // at the cloud copy and is held once its temporary is made there, and the first's save lands.
        start_elsewhere(second, shared);
        EXPECT_EQ(loaded_mark(), 1);
        bool landed = false;
        platform::set_file_write_pause([&](platform::write_step step) {
            if (step == platform::write_step::created && !landed &&
                !temporary_files_beside(cloud_path()).empty()) {
                put(cloud_path(), first_save);
                landed = true;
            }
        });
        data().unlock_state.credits = 3;
        {
            platform::scoped_wall_clock clock(r.second_saved_at);
            user().RequestSave(true);
            update();
        }
        platform::set_file_write_pause({});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "its look saw the copy its run had loaded";
        ASSERT_TRUE(landed);
        const bytes_t second_save = contents(second + "/KeloDravVN.dat");
        ASSERT_EQ(contents(cloud_path()), second_save) << "the second's write landed over the first's save";

        env_.set("APPDATA", first);
        reconnect();
        const run_t back = play(true, 4, 50);
        EXPECT_EQ(back.loaded, r.loaded);
        EXPECT_EQ(back.err, r.told);
        if (!r.kept.empty()) {
            EXPECT_EQ(contents(r.kept), r.loaded == 2 ? second_save : first_save) << "byte for byte";
            EXPECT_EQ(user().data_broken, 1) << "the start screen tells the player too";
        }
        for (const char* name : {".unread", ".cloud-unread"}) {
            const std::string other = first + "/KeloDravVN.dat" + name;
            EXPECT_EQ(exists(other), other == r.kept) << name;
        }
    }
}

// What a save finds in the cloud in place of the copy its run loaded: a copy read whole or cut is kept
// aside before it is replaced; one that cannot be read, or cannot be kept, is not written over for the
// rest of the run, and the local copy is saved all the same.
TEST_F(ProfileStorage, ACloudCopyReplacedWhileARunRanIsKeptOrLeftAlone) {
    const bytes_t loaded = image(10, 1), elsewhere = image(20, 2);
    bytes_t cut = elsewhere;
    cut.resize(300);
    const std::string replaced = "profile: the cloud copy was replaced while this run ran, ";
    struct row {
        std::string what;
        bytes_t found;
        std::function<void()> fault;
        std::string told;
        std::string kept_as; // empty: not written over
    };
    const std::vector<row> rows = {
        {"another computer's save", elsewhere, [] {},
         replaced + "by a save this run has not loaded: that copy is kept as " + local_path() +
             ".cloud-unread before this run's save replaces it\n",
         local_path() + ".cloud-unread"},
        {"a cut copy", cut, [] {},
         describe_profile_copy(examine_profile_copy("cloud", cut)) + "\n" + replaced +
             "by a damaged copy: that copy is kept as " + local_path() +
             ".cloud-damaged before this run's save replaces it\n",
         local_path() + ".cloud-damaged"},
        {"a copy that cannot be read", elsewhere,
         [] { online::set_call_fault(online::call::file_read, {online::call_outcome::throw_error}); },
         "profile: cloud copy: not read: the platform's read of its 509 bytes failed\n"
         "profile: the cloud copy could not be read before this run's save; it is not written again\n",
         ""},
        {"a copy that cannot be kept", elsewhere,
         [&] {
             platform::file_write_fault_t refused;
             refused.fail_create = true;
             platform::set_file_write_fault(local_path() + ".cloud-unread", refused);
         },
         "profile: " + local_path() +
             ".cloud-unread could not be written: no temporary file could be made beside it: the write was made to "
             "fail\n" + replaced +
             "and that copy could not be kept aside; it is not written again\n",
         ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        clear_files();
        reconnect();
        platform::clear_file_write_faults();
        put(cloud_path(), loaded);
        start(true);
        update();
        EXPECT_EQ(loaded_mark(), 1);
        put(cloud_path(), r.found);
        r.fault();
        data().unlock_state.credits = 3;
        callback.events.clear();
        testing::internal::CaptureStderr();
        user().RequestSave(true);
        update();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.told);
        EXPECT_EQ(callback.numbers(), (std::vector<int32_t>{18, 19, 14}));
        EXPECT_EQ(contents(local_path()).size(), profile_image::size) << "the local copy is saved all the same";
        EXPECT_EQ(user().cloud_writes_blocked, r.kept_as.empty());
        if (r.kept_as.empty()) {
            EXPECT_EQ(contents(cloud_path()), r.found) << "not written over";
        } else {
            EXPECT_EQ(contents(r.kept_as), r.found);
            EXPECT_EQ(contents(cloud_path()), contents(local_path()));
        }
        // Nothing new is told at the next save.
        testing::internal::CaptureStderr();
        user().RequestSave(true);
        update();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// A record that cannot be read is told and counts as empty: the copies it would have placed are kept.
// A record cut short (a disk that filled, a copy broken off) is damage too: the game ends every line it
// writes, so a record whose last line has no newline is told, even cut inside its comment lines.
TEST_F(ProfileStorage, ARecordThatCannotBeReadIsToldAndCountsAsEmpty) {
    profile_lineage_t record;
    record.head = profile_copy_print(image(20, 2));
    record.local = profile_lineage_t::side_t{profile_copy_print(image(10, 1)), profile_lineage_t::standing::carried};
    const std::string cut = profile_lineage_text(record).substr(0, 150);
    const std::pair<std::string, std::string> rows[] = {
        {"kelodrav profile lineage 1\nhead 12345\n", "line 2: not a 16-digit fingerprint"},
        {cut, "line 3: cut short: the line has no newline at its end"},
    };
    for (const auto& [damaged, problem] : rows) {
        SCOPED_TRACE(problem);
        clear_files();
        reconnect();
        put(local_path(), image(10, 1));
        put(cloud_path(), image(20, 2));
        put(local_path() + ".lineage", bytes_t(damaged.begin(), damaged.end()));
        testing::internal::CaptureStderr();
        start(true);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "profile: " + local_path() + ".lineage: " + problem +
                      "; it is not used, and a copy it would have placed is kept aside\n" + apart("cloud", "local"));
        EXPECT_EQ(loaded_mark(), 2);
        const bytes_t written = contents(local_path() + ".lineage");
        EXPECT_EQ(parse_profile_lineage(std::string(written.begin(), written.end())).error, "") << "written afresh";
    }
}

TEST_F(ProfileStorage, AchievementsReachThePlatformOnce) {
    start(true);
    update();
    profile_system->SetActiveUser(0, 0);
    update(); // the activation's pass over the progress
    const uint32_t sets = online::achievement_sets(), stores = online::achievement_stores();
    callback.events.clear();
    online::set_call_fault(online::call::store_stats, {online::call_outcome::twice});
    user().UnlockAchievement(3);
    user().UnlockAchievement(3);
    update();
    update();
    update();
    EXPECT_EQ(online::achievement_sets(), sets + 1);
    EXPECT_EQ(online::achievement_stores(), stores + 1);
    EXPECT_TRUE(online::stored_achievement("ACHIEVEMENT_3")->unlocked);
    ASSERT_EQ(callback.numbers(), std::vector<int32_t>{9});
    EXPECT_EQ(callback.events[0].data.value, 3);

    // Unsigned: the bit and the event, no platform call.
    start(false);
    online::reset_calls();
    callback.events.clear();
    user().UnlockAchievement(4);
    EXPECT_TRUE(user().HasAchievement(4));
    EXPECT_EQ(callback.numbers(), std::vector<int32_t>{9});
    EXPECT_TRUE(online::call_log().empty());

    // The start-up reads the twelve names, skipping one that throws.
    online::define_achievement("ACHIEVEMENT_2", {true, 5});
    online::remove_achievement("ACHIEVEMENT_1");
    start(true);
    EXPECT_FALSE(user().HasAchievement(1));
    EXPECT_TRUE(user().HasAchievement(2)) << "the names after it are read";
    EXPECT_TRUE(user().HasAchievement(3));
    size_t reads = 0;
    for (const online::call_record_t& call : online::call_log())
        reads += call.name == online::call::get_achievement;
    EXPECT_EQ(reads, 12u);
}

TEST_F(ProfileStorage, AFailedStoreIsGrantedAgainByTheNextActivation) {
    start(true);
    update();
    profile_system->SetActiveUser(0, 0);
    update(); // the activation's pass: nothing to grant
    online::set_call_fault(online::call::store_stats, {online::call_outcome::refuse});
    progress_data().grant_achievement(10);
    EXPECT_TRUE(user().HasAchievement(10));
    EXPECT_TRUE(data().progress.test_flag(131));
    for (int i = 0; i < 70; ++i) // the deferred save
        update();
    EXPECT_FALSE(online::stored_achievement("ACHIEVEMENT_10")->unlocked);

    // The same files, a fresh system: the platform lacks it, the saved progress has it.
    online::set_call_fault(online::call::store_stats, {});
    start(true);
    EXPECT_FALSE(user().HasAchievement(10));
    update();
    EXPECT_EQ(online::achievement_sets(), 1u) << "nothing before the activation";
    profile_system->SetActiveUser(0, 0);
    bool reevaluating = false;
    callback.on_event = [&](int32_t event) { reevaluating |= event == 9 && achievement_reevaluation; };
    update();
    update();
    EXPECT_TRUE(reevaluating);
    EXPECT_FALSE(achievement_reevaluation);
    EXPECT_EQ(online::achievement_sets(), 2u);
    EXPECT_TRUE(online::stored_achievement("ACHIEVEMENT_10")->unlocked);
    update();
    EXPECT_EQ(online::achievement_sets(), 2u) << "once per activation";
}

} // namespace
