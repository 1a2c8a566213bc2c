/*
 * Creates the main window through create_main_window and feeds its procedure messages, then reads
 * the results from the window record and from process-wide state such as app_inactive,
 * quit_requested, the sound group, the profile system and the frontend. Messages are posted first
 * and then taken in one of two ways: one at a time by peek_message and dispatch_message, or all
 * together by pump_messages. The single step is needed after a deactivation, because pump_messages
 * keeps sleeping while app_inactive is set and no quit has come. The fixture resets the shared
 * state before and after each test.
 */
#include <gtest/gtest.h>

#include "App/application.h"
#include "Core/process_flags.h"
#include "Core/startup_values.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/profile_system.h"
#include "Platform/System/clock.h"
#include "Program/main_window.h"
#include "Program/message_pump.h"
#include "Sound/sound_master_group.h"

namespace {

class MainWindow : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // These are globals that outlive a test, so a value left behind would change the next one. The
    // application and sound_master_group pointers are not covered here: a test that points them at
    // a local object clears them itself.
    static void reset() {
        platform::reset_window_system();
        startup_values = {};
        quit_requested.store(false);
        app_inactive.store(false);
        ProfileSystem_Destroy();
        frontend_manager.focus_lost = false;
        frontend_manager.current_state = cUI::None;
    }
};

// The video mode and the two sizes are inputs copied into startup_values; captioned is the
// expected kind of window, and name only labels the case in the test output.
struct window_case {
    const char* name;
    int32_t videomode, width, height;
    bool captioned;
};

class MainWindowKind : public MainWindow, public testing::WithParamInterface<window_case> {};

// A captioned window needs a non-zero video mode and both sizes: {1, 1280, 720} gives one, while
// {1, 0, 720} falls back to the topmost popup that covers the screen. The screen is set to 2560 by
// 1440, unlike any requested size, so the two results cannot be confused.
TEST_P(MainWindowKind, FollowsTheVideoModeAndBothSizes) {
    const window_case& c = GetParam();
    platform::set_screen_size(2560, 1440);
    startup_values.videomode = c.videomode;
    startup_values.window_width = c.width;
    startup_values.window_height = c.height;
    platform::window_t* w = create_main_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title, "Kelo Drav VN");
    EXPECT_EQ(w->class_name, "Kelo Drav VN");
    ASSERT_NE(platform::find_window_class("Kelo Drav VN"), nullptr);
    EXPECT_EQ(platform::find_window_class("Kelo Drav VN")->icon_resource, 101);
    if (c.captioned) {
        EXPECT_EQ(w->style, platform::window_style::visible | platform::window_style::caption |
                                platform::window_style::system_menu);
        EXPECT_EQ(w->width, c.width);
        EXPECT_EQ(w->height, c.height);
        EXPECT_FALSE(w->topmost);
        // The captioned window is shown by one explicit command; the popup gets none and relies on
        // its visible style.
        EXPECT_EQ(w->shows, (std::vector<platform::show_command>{platform::show_command::normal}));
    } else {
        EXPECT_EQ(w->style, platform::window_style::popup | platform::window_style::visible);
        EXPECT_EQ(w->width, 2560);
        EXPECT_EQ(w->height, 1440);
        EXPECT_TRUE(w->topmost);
        EXPECT_TRUE(w->shows.empty());
    }
    EXPECT_EQ(w->x, 0);
    EXPECT_EQ(w->y, 0);
    // A successful creation uses up the requested sizes, whichever kind of window came out of it.
    EXPECT_EQ(startup_values.window_width, 0);
    EXPECT_EQ(startup_values.window_height, 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, MainWindowKind,
                         testing::Values(window_case{"captioned", 1, 1280, 720, true},
                                         window_case{"no_width", 1, 0, 720, false},
                                         window_case{"no_height", 1, 1280, 0, false},
                                         window_case{"no_videomode", 0, 1280, 720, false},
                                         window_case{"nothing_set", 0, 0, 0, false}),
                         [](const testing::TestParamInfo<window_case>& info) { return std::string(info.param.name); });

// The sizes are cleared only once a window exists, so after a failure the request is still there
// to read.
TEST_F(MainWindow, FailedCreationKeepsTheSizes) {
    platform::window_faults().fail_create = true;
    startup_values.videomode = 1;
    startup_values.window_width = 800;
    startup_values.window_height = 600;
    EXPECT_EQ(create_main_window(), nullptr);
    EXPECT_EQ(startup_values.window_width, 800);
}

// One pump call covers the whole chain: close destroys the window, the destruction posts quit, and
// the same call finds that quit and returns true.
TEST_F(MainWindow, DestroyPostsQuit) {
    platform::window_t* w = create_main_window();
    platform::post_message(w, platform::window_message::close); // the default procedure destroys
    EXPECT_TRUE(pump_messages());
}

TEST_F(MainWindow, ActivationPausesAndResumesTheSoundWhenItExists) {
    platform::window_t* w = create_main_window();
    platform::message_t m;
    platform::post_message(w, platform::window_message::activate_app, 0);
    ASSERT_TRUE(platform::peek_message(m));
    platform::dispatch_message(m); // no sound system yet: nothing to pause
    platform::audio_channel_group_t master;
    sound_master_group = &master;
    platform::post_message(w, platform::window_message::activate_app, 0);
    ASSERT_TRUE(platform::peek_message(m));
    platform::dispatch_message(m);
    EXPECT_TRUE(master.paused());
    // The reactivation must be queued before pumping: app_inactive is still set from the messages
    // above, and the pump would otherwise go on sleeping.
    platform::post_message(w, platform::window_message::activate_app, 1);
    EXPECT_FALSE(pump_messages());
    EXPECT_FALSE(master.paused());
    // The group lives on this test's stack, so the global must let go of it before the test
    // returns.
    sound_master_group = nullptr;
}

TEST_F(MainWindow, DeactivationMinimisesAndTellsTheServicesOnlyWithAnApplication) {
    platform::window_t* w = create_main_window();
    ProfileSystem_Create();
    // The frontend has started: it takes focus changes.
    frontend_manager.current_state = cUI::StartScreen;

    platform::post_message(w, platform::window_message::activate_app, 0);
    // No application object yet: the services are not told.
    platform::message_t m;
    ASSERT_TRUE(platform::peek_message(m));
    platform::dispatch_message(m);
    // The flag and the minimising do not depend on the application object; only the notice to the
    // profile system and the frontend does.
    EXPECT_TRUE(app_inactive.load());
    EXPECT_TRUE(w->minimized);
    EXPECT_FALSE(profile_system->app_inactive);
    EXPECT_FALSE(frontend_manager.focus_lost);

    application_t app;
    application = &app;
    platform::post_message(w, platform::window_message::activate_app, 0);
    ASSERT_TRUE(platform::peek_message(m));
    platform::dispatch_message(m);
    EXPECT_TRUE(profile_system->app_inactive);
    EXPECT_TRUE(frontend_manager.focus_lost);
    EXPECT_EQ(w->activations, 0);

    platform::post_message(w, platform::window_message::activate_app, 1);
    EXPECT_FALSE(pump_messages());
    EXPECT_FALSE(app_inactive.load());
    EXPECT_TRUE(w->maximized);
    EXPECT_EQ(w->activations, 1);
    EXPECT_EQ(w->updates, 3);
    EXPECT_FALSE(profile_system->app_inactive);
    EXPECT_FALSE(frontend_manager.focus_lost);
    application = nullptr;
}

// Posts the window's reactivation at the third sleep, as the user bringing the window back would.
class user_returns_clock final : public platform::clock_source {
public:
    explicit user_returns_clock(platform::window_t* w) : window_(w) {}
    std::vector<uint32_t> sleeps;
    // Time stands still here, so the test depends on the number of sleeps and not on elapsed time.
    int64_t now() override { return 0; }
    // It posts a message instead of clearing app_inactive itself, so the wait ends only if the
    // pump takes messages again between its sleeps.
    void sleep_ms(uint32_t ms) override {
        sleeps.push_back(ms);
        if (sleeps.size() == 3)
            platform::post_message(window_, platform::window_message::activate_app, 1);
    }
    void yield() override {}

private:
    platform::window_t* window_;
};

// The deactivation sets app_inactive, the pump sleeps 100 ms three times, and the third sleep
// queues the activation that clears the flag and ends the wait. With no video mode set the window
// is a popup without a show command of its own, so the list holds just the minimise and the
// maximise.
TEST_F(MainWindow, InactiveWindowPumpsInTenthsOfASecondUntilReactivated) {
    platform::window_t* w = create_main_window();
    user_returns_clock clock(w);
    platform::scoped_clock use(clock);
    platform::post_message(w, platform::window_message::activate_app, 0);
    EXPECT_FALSE(pump_messages());
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{100, 100, 100}));
    EXPECT_FALSE(app_inactive.load());
    EXPECT_EQ(w->shows, (std::vector<platform::show_command>{platform::show_command::minimized,
                                                             platform::show_command::maximized}));
}

} // namespace
