/*
 * Checks pump_messages on its own: it dispatches what is queued, reports quit through its result,
 * and sleeps in steps of 100 ms while app_inactive is set. A replaced clock records those sleeps
 * and can end the inactivity, so a wait needs no second thread. The window system and both flags
 * are shared by the process and are reset around each test.
 */
#include <gtest/gtest.h>

#include "Core/process_flags.h"
#include "Platform/System/clock.h"
#include "Platform/Window/window.h"
#include "Program/message_pump.h"

namespace {

// A settable clock that activates the application again after a number of sleeps, as the user
// would by bringing the window back.
class reactivating_clock final : public platform::clock_source {
public:
    // Counts down once per sleep and fires when it reaches exactly zero; a large value leaves quit
    // as the way out of the wait.
    int sleeps_before_activation = 3;
    std::vector<uint32_t> sleeps;
    int64_t now() override { return ticks_; }
    void sleep_ms(uint32_t ms) override {
        sleeps.push_back(ms);
        ticks_ += int64_t(ms) * 10'000;
        // The flag is cleared directly, so these tests need no window to receive an activation.
        if (--sleeps_before_activation == 0)
            app_inactive.store(false);
    }
    void yield() override {}

private:
    int64_t ticks_ = 0;
};

intptr_t counting_procedure(platform::window_t* window, platform::window_message message, uintptr_t wparam,
                            intptr_t lparam) {
    ++window->updates; // stands for "this window saw a message"
    return platform::default_window_procedure(window, message, wparam, lparam);
}

class MessagePump : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        platform::reset_window_system();
        quit_requested.store(false);
        app_inactive.store(false);
    }
};

// Quit is posted ahead of the second activation, yet that message still reaches the window and
// raises its count from 1 to 2. The last call has an empty queue and returns true because
// quit_requested stays set.
TEST_F(MessagePump, DispatchesEverythingAndQuitSetsTheFlag) {
    platform::register_window_class({"c", counting_procedure});
    platform::window_t* w = platform::create_window({"c", "t", 0, 0, 0, 1, 1});
    platform::post_message(w, platform::window_message::activate_app, 1);
    EXPECT_FALSE(pump_messages());
    EXPECT_EQ(w->updates, 1);
    platform::post_quit_message(0);
    platform::post_message(w, platform::window_message::activate_app, 1);
    EXPECT_TRUE(pump_messages()); // the messages after quit are still taken
    EXPECT_EQ(w->updates, 2);
    EXPECT_TRUE(pump_messages()); // never cleared
}

TEST_F(MessagePump, InactiveSleepsInTenthsUntilActivated) {
    reactivating_clock clock;
    platform::scoped_clock use(clock);
    app_inactive.store(true);
    EXPECT_FALSE(pump_messages());
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{100, 100, 100}));
}

// The application stays inactive throughout, so only the quit can end the wait. A single sleep of
// 100 ms is recorded, far from the 1000 that would reactivate it.
TEST_F(MessagePump, InactiveEndsOnQuit) {
    reactivating_clock clock;
    clock.sleeps_before_activation = 1000;
    platform::scoped_clock use(clock);
    app_inactive.store(true);
    platform::post_quit_message(0);
    EXPECT_TRUE(pump_messages());
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{100}));
}

} // namespace
