/*
 * Checks what the window system reports about the screen and about a window's client area. The
 * answers depend on state shared by the whole process, which the tests change through setters and
 * a fault switch. The fixture therefore resets it around each test, and registers the class its
 * window names only after that reset.
 */
#include <gtest/gtest.h>

#include "Platform/Window/window.h"

namespace {

intptr_t plain_procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
}

class DisplayQueries : public testing::Test {
protected:
    void SetUp() override {
        platform::reset_window_system();
        ASSERT_TRUE(platform::register_window_class({"display", plain_procedure}));
    }
    void TearDown() override { platform::reset_window_system(); }
};

TEST_F(DisplayQueries, DesktopModeIsTheScreenAtItsFrequencyAndCanFail) {
    platform::desktop_mode_t mode;
    ASSERT_TRUE(platform::current_desktop_mode(mode));
    EXPECT_EQ(mode.width, 1920u);
    EXPECT_EQ(mode.height, 1080u);
    EXPECT_EQ(mode.bits_per_pixel, 32u);
    EXPECT_EQ(mode.frequency, 60u);

    platform::set_screen_size(2560, 1440);
    platform::set_desktop_frequency(75);
    ASSERT_TRUE(platform::current_desktop_mode(mode));
    EXPECT_EQ(mode.width, 2560u);
    EXPECT_EQ(mode.height, 1440u);
    EXPECT_EQ(mode.frequency, 75u);

    platform::window_faults().fail_desktop_mode = true;
    EXPECT_FALSE(platform::current_desktop_mode(mode));

    // One reset undoes the fault as well as the changed screen: the frequency is back from 75 to
    // 60.
    platform::reset_window_system();
    ASSERT_TRUE(platform::current_desktop_mode(mode));
    EXPECT_EQ(mode.frequency, 60u);
}

TEST_F(DisplayQueries, ClientRectangleIsTheWindowSizeAndEmptyWhileMinimised) {
    platform::window_t* w = platform::create_window({"display", "t", 0, 30, 40, 800, 600});
    ASSERT_NE(w, nullptr);
    // Filled with nines so that the zeros below must have been written by the call. The window's
    // position, 30 and 40, does not enter its client rectangle.
    platform::rect_t r{9, 9, 9, 9};
    ASSERT_TRUE(platform::get_client_rect(w, r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);

    // Minimised is not a failure: the call still succeeds, with an empty rectangle.
    platform::show_window(w, platform::show_command::minimized);
    ASSERT_TRUE(platform::get_client_rect(w, r));
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
    platform::show_window(w, platform::show_command::maximized);
    ASSERT_TRUE(platform::get_client_rect(w, r));
    EXPECT_EQ(r.right, 800);

    EXPECT_FALSE(platform::get_client_rect(nullptr, r));
    platform::destroy_window(w);
    EXPECT_FALSE(platform::get_client_rect(w, r));
}

} // namespace
