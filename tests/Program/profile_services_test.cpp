/*
 * Starts and stops the leaderboards and the profile system as the program does, and checks the
 * callback through which the profile system reaches the game. Start-up is judged by the order of
 * entries in the online service's call log and by the configuration stored in profile_system;
 * shutdown is judged by the cleared globals and by the save file on disk. The profile folders are
 * redirected through environment variables before any service starts. Each test begins and ends
 * with the services, the frontend, the text database and the online platform reset.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Core/file_fixture.h"
#include "Core/text_database.h"
#include "Core/timer.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"
#include "Frontend/leaderboard.h"
#include "Frontend/profile_callback.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "Frontend/profile_system_win32.h"
#include "Game/World/GlobalData/presence.h"
#include "Game/World/GlobalData/string_buffer.h"
#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/System/clock.h"
#include "Program/online_startup.h"
#include "Program/profile_services.h"
#include "support/scoped_env.h"

namespace {

namespace online = platform::online;

class ProfileServices : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        // The profile is read from (and saved to) a folder of the test's own.
        env_.set("APPDATA", folder_.path("appdata"));
        env_.set("KELODRAV_CLOUD_DIR", folder_.path("cloud"));
    }
    void TearDown() override { reset(); }
    static void reset() {
        Leaderboard_Destroy();
        ProfileSystem_Destroy();
        frontend_manager = cUI{};
        text_database.clear();
        // The online platform goes after the two services that make calls to it, and the service's
        // own state is reset last.
        shutdown_online_platform();
        online::reset_service();
        platform_signed_in = 0;
    }
    // Members are destroyed in reverse order, so env_ goes before the folder its variables point
    // into.
    scratch_folder_t folder_{"profile_services"};
    scoped_env_t env_;
};

// Where a call first appears in the platform's call log; the log's size when it does not.
size_t first_call(std::string_view name) {
    const auto& log = online::call_log();
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].name == name)
            return i;
    // The size is no valid index, so a result below log.size() means that the call was made.
    return log.size();
}

TEST_F(ProfileServices, StartUpInOrderWithTheGamesConfiguration) {
    // Signed in, the leaderboards wait for their definitions while they initialise; the profile system
    // is configured before its initialisation reads the twelve achievements.
    platform::manual_clock clock;
    platform::scoped_clock use(clock);
    // The instance and the signed-in flag must be in place before start-up, because the
    // leaderboards and achievements are requested from the service during it.
    online::create_instance()->init({});
    platform_signed_in = 1;
    startup_profile_services(1);
    ASSERT_NE(profile_system, nullptr);
    ASSERT_NE(leaderboard_service, nullptr);
    ASSERT_FALSE(online::call_log().empty());
    EXPECT_EQ(online::call_log().front().name, online::call::request_leaderboards);
    const size_t stats = first_call(online::call::request_user_stats);
    EXPECT_LT(stats, online::call_log().size());
    // Twelve reads match the configured achievement_count. The first follows directly after the
    // request for user stats and asks for ACHIEVEMENT_0, so the configuration was already set when
    // initialisation ran.
    size_t reads = 0;
    for (const online::call_record_t& call : online::call_log())
        reads += call.name == online::call::get_achievement;
    EXPECT_EQ(reads, 12u);
    EXPECT_EQ(online::call_log().at(stats + 1).arguments, "ACHIEVEMENT_0");
    EXPECT_LT(first_call(online::call::request_friend_list), first_call(online::call::file_size));

    const cProfileSystemConfig& c = profile_system->config;
    EXPECT_EQ(c.flags, 0xB1u);
    EXPECT_EQ(c.clock, &get_time_ms);
    EXPECT_EQ(c.achievement_count, 12);
    EXPECT_STREQ(c.profile_name, "KeloDravVN");
    EXPECT_EQ(c.option_d, 0u);
    EXPECT_EQ(c.callback, &profile_system_callback);
    EXPECT_EQ(c.option_b, 1); // not selected: the system's default stays
    EXPECT_STREQ(c.user_name_override, "");
    ASSERT_NE(profile_system->GetUser(0), nullptr);
    // The cast succeeds only if the user's data was made by the game's callback; the interface's
    // own CreateProfileData returns null.
    EXPECT_NE(dynamic_cast<cPlayerProfileData*>(profile_system->GetUser(0)->data.get()), nullptr);
    auto* win32 = dynamic_cast<cProfileSystem_Win32*>(profile_system);
    ASSERT_NE(win32, nullptr);
    EXPECT_EQ(win32->profile_path, folder_.path("appdata") + "/KeloDravVN.dat");
}

// The argument decides only whether the frontend is closed too: with false its screens and its
// StartScreen state remain, with true both are gone. The profile system and the leaderboards are
// destroyed either way.
TEST_F(ProfileServices, ShutDownWithAndWithoutTheFrontend) {
    for (bool close : {false, true}) {
        frontend_manager = cUI{};
        frontend_manager.CreateScreens();
        frontend_manager.current_state = cUI::StartScreen;
        startup_profile_services(0);
        shutdown_profile_services(close);
        // The frontend's shutdown closes and deletes its screens.
        EXPECT_EQ(frontend_manager.registry.empty(), close) << close;
        EXPECT_EQ(frontend_manager.current_state, close ? cUI::None : cUI::StartScreen) << close;
        EXPECT_EQ(profile_system, nullptr) << close;
        EXPECT_EQ(leaderboard_service, nullptr) << close;
    }
    frontend_manager = cUI{};
    shutdown_profile_services(false); // nothing left to destroy
    EXPECT_EQ(profile_system, nullptr);
}

// A save asked for in the run's last second is written by the shut-down, after the frontend closed
// its screens and before the profile system goes; the path stays known afterwards.
TEST_F(ProfileServices, ShutDownWritesTheSaveStillWaiting) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close);
        // Clears the file written by the previous pass, which would otherwise make the check that
        // nothing is saved yet fail.
        std::filesystem::remove_all(folder_.path("appdata"));
        frontend_manager = cUI{};
        platform::manual_clock clock;
        platform::scoped_clock use(clock);
        startup_profile_services(0);
        ASSERT_NE(profile_system, nullptr);
        ProfileSystem_Update();
        cPlayerProfile* user = profile_system->SetActiveUser(0, 0);
        ASSERT_NE(user, nullptr);
        // The value 42 is a marker to look for in the file. The static_cast relies on the game's
        // callback having created the data as cPlayerProfileData.
        static_cast<cPlayerProfileData*>(user->data.get())->unlock_state.credits = 42;
        request_active_profile_save(false);
        ProfileSystem_Update(); // the clock stands: the save waits
        const std::string path = folder_.path("appdata") + "/KeloDravVN.dat";
        // Proves that the save is still pending, so the file found later must come from the
        // shutdown.
        EXPECT_FALSE(std::filesystem::exists(path));
        shutdown_profile_services(close);
        EXPECT_EQ(profile_system, nullptr);
        EXPECT_EQ(last_profile_save_path(), path);
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        // The file is parsed into a fresh object, so the 42 can only come from the bytes on disk.
        cPlayerProfileData saved;
        ASSERT_TRUE(saved.Parse(bytes.data(), bytes.size()));
        EXPECT_EQ(saved.unlock_state.credits, 42);
    }
}

TEST_F(ProfileServices, TheGamesCallback) {
    cProfileSystemCallback& callback = profile_system_callback;
    // The caller owns the object that the callback creates, hence the unique_ptr.
    std::unique_ptr<iPlayerProfileData> data(callback.CreateProfileData());
    const auto* game_data = dynamic_cast<cPlayerProfileData*>(data.get());
    ASSERT_NE(game_data, nullptr);
    EXPECT_EQ(game_data->settings.options, 0x1BA00u);
    EXPECT_TRUE(game_data->unlock_state.TestBit(6)); // pilot 0

    // The events reach the frontend, which records them (its state 0 ignores them otherwise).
    frontend_report_start("unused.json");
    const cProfileEventData event{1, 1, 7};
    callback.OnEvent(13, 0, &event);
    // An event may come without a user or data: -1 and a null pointer are passed on and recorded
    // like any other.
    callback.OnEvent(17, -1, nullptr);
    ASSERT_NE(frontend_report, nullptr);
    ASSERT_EQ(frontend_report->profile_events.size(), 2u);
    EXPECT_EQ(frontend_report->profile_events[0].event, 13);
    EXPECT_EQ(frontend_report->profile_events[0].user, 0);
    EXPECT_EQ(frontend_report->profile_events[1].event, 17);
    EXPECT_EQ(frontend_report->profile_events[1].user, -1);
    // Ends the recording, which is held in a global and would otherwise run on into later tests.
    frontend_report_stop();

    // Presence: success whatever the text, the third and fourth arguments unread.
    text_database.tables[0][stringhash("presence:story").value] = "{{STAGE}}";
    text_database.tables[0][stringhash("stage:ii:short").value] = "II";
    string_buffer_t out;
    // Presence 3 uses the text presence:story, whose STAGE marker is filled from this context: the
    // value 2 selects stage:ii:short, which gives II.
    const presence_context_t stage{cProfileSystem::presence_context_ids[11], 2};
    EXPECT_TRUE(callback.BuildPresence(out, 3, 123, -9, 1, &stage));
    EXPECT_STREQ(out.c_str(), "II");
    // A presence number without a text still returns true; the problem shows only in the text put
    // into the buffer.
    EXPECT_TRUE(callback.BuildPresence(out, 8, 0, 0, 0, nullptr));
    EXPECT_STREQ(out.c_str(), "-INTERNAL ERROR-");
    // The same presence as the first call but with no contexts, so the STAGE marker has nothing to
    // fill it and the buffer names the missing context.
    EXPECT_TRUE(callback.BuildPresence(out, 3, 0, 0, 0, nullptr));
    EXPECT_STREQ(out.c_str(), "!!CTX/STAGE: MISSING!!");

    EXPECT_FALSE(callback.QueryPair(1, 2));
    EXPECT_FALSE(callback.QueryFirst());
    EXPECT_TRUE(callback.QuerySecond());
    EXPECT_TRUE(callback.QueryOne(3));

    // The interface's own answers.
    cProfileSystemCallback plain;
    // The base class creates no data and declines to build a presence, and its QuerySecond and
    // QueryOne answer false where the game's versions answer true. The game therefore has to
    // override all four.
    EXPECT_EQ(plain.CreateProfileData(), nullptr);
    EXPECT_FALSE(plain.BuildPresence(out, 3, 0, 0, 0, nullptr));
    EXPECT_FALSE(plain.QuerySecond());
    EXPECT_FALSE(plain.QueryOne(3));
}

} // namespace
