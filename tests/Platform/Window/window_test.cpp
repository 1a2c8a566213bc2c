/*
 * Drives the window system without a real user: messages are posted, frames presented and signals
 * raised, and the tests compare what came out of the queue with what the window procedure was
 * given. The fixture resets the system, registers a class whose procedure records each message,
 * and clears the frame limit variable. A test that wants a limit sets that variable before it
 * makes its window.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "Platform/Window/window.h"
#include "support/scoped_env.h"

namespace {

// Outlives each test, so SetUp empties it; otherwise one test's messages would show up in the next
// one's comparison.
std::vector<platform::window_message> received;

intptr_t recording_procedure(platform::window_t* window, platform::window_message message, uintptr_t wparam,
                             intptr_t lparam) {
    received.push_back(message);
    return platform::default_window_procedure(window, message, wparam, lparam);
}

class Window : public testing::Test {
protected:
    void SetUp() override {
        platform::reset_window_system();
        received.clear();
        env_.unset("KELODRAV_QUIT_AFTER_FRAMES");
        ASSERT_TRUE(platform::register_window_class({"test", recording_procedure}));
    }
    void TearDown() override { platform::reset_window_system(); }
    static platform::window_t* make() {
        return platform::create_window({"test", "title", platform::window_style::popup, 0, 0, 640, 480});
    }
    // Pumps until the queue is empty and returns what was queued, in order. A quit message does
    // not end the loop, and a message that reaches the procedure without being queued shows only
    // in `received`.
    static std::vector<platform::window_message> drain() {
        std::vector<platform::window_message> seen;
        platform::message_t m;
        while (platform::peek_message(m)) {
            seen.push_back(m.message);
            platform::translate_message(m);
            platform::dispatch_message(m);
        }
        return seen;
    }

    scoped_env_t env_;
};

TEST_F(Window, CreationNeedsAKnownClassAndCanBeMadeToFail) {
    // The fixture has registered this name already, and a second registration under it is refused.
    EXPECT_FALSE(platform::register_window_class({"test", recording_procedure}));
    EXPECT_EQ(platform::create_window({"unknown", "t", 0, 0, 0, 1, 1}), nullptr);
    platform::window_faults().fail_create = true;
    EXPECT_EQ(make(), nullptr);
    platform::window_faults().fail_create = false;
    platform::window_t* w = make();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->width, 640);
    EXPECT_TRUE(platform::unregister_window_class("test"));
    EXPECT_FALSE(platform::unregister_window_class("test"));
}

// The two lists differ at both ends of the path: quit is queued but not given to the procedure,
// while destroy is given to the procedure by the default handling of close without being queued.
TEST_F(Window, PostedMessagesReachTheProcedureAndCloseDestroys) {
    platform::window_t* w = make();
    platform::post_message(w, platform::window_message::activate_app, 0);
    platform::post_message(w, platform::window_message::close);
    platform::post_quit_message(3);
    EXPECT_EQ(drain(), (std::vector<platform::window_message>{platform::window_message::activate_app,
                                                              platform::window_message::close,
                                                              platform::window_message::quit}));
    // quit belongs to no window; close went on to destroy
    EXPECT_EQ(received, (std::vector<platform::window_message>{platform::window_message::activate_app,
                                                               platform::window_message::close,
                                                               platform::window_message::destroy}));
    // Reads through the pointer after the window is destroyed, so the object has to outlast its
    // own destruction.
    EXPECT_TRUE(w->destroyed);
}

TEST_F(Window, FrameLimitPostsQuitOnceAfterThatManyFrames) {
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "3");
    platform::window_t* w = make();
    for (int i = 0; i < 2; ++i)
        platform::present_frame(w);
    // With a limit of 3, two frames queue nothing. The third posts quit and the fourth must not
    // post another, though it still adds to frames_presented.
    EXPECT_EQ(platform::queued_message_count(), 0u);
    platform::present_frame(w);
    platform::present_frame(w);
    EXPECT_EQ(drain(), (std::vector<platform::window_message>{platform::window_message::quit}));
    EXPECT_EQ(w->frames_presented, 4u);
}

TEST_F(Window, LoadingFramesDoNotCountTowardTheLimit) {
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "2");
    platform::window_t* w = make();
    platform::present_frame(w);
    platform::set_loading_frames(true);
    for (int i = 0; i < 5; ++i)
        platform::present_frame(w);
    // With a limit of 2, one ordinary frame and five loading frames leave the queue empty; the
    // next ordinary frame is the second that counts. All seven are in frames_presented.
    platform::set_loading_frames(false);
    EXPECT_EQ(platform::queued_message_count(), 0u);
    platform::present_frame(w);
    EXPECT_EQ(drain(), (std::vector<platform::window_message>{platform::window_message::quit}));
    EXPECT_EQ(w->frames_presented, 7u);
    EXPECT_EQ(w->loading_frames_presented, 5u);
}

TEST_F(Window, FrameLimitIgnoresWhatIsNotAPositiveCount) {
    // The whole text has to be a number: "5x" gives 0 here, where the command line takes 8 from
    // "/forceaa:8x".
    for (const char* text : {"", "0", "-5", "abc", "5x"}) {
        env_.set("KELODRAV_QUIT_AFTER_FRAMES", text);
        EXPECT_EQ(make()->quit_after_frames, 0u) << text;
    }
}

TEST_F(Window, SignalsBecomeAQuitMessage) {
    for (int signal : {SIGINT, SIGTERM}) {
        platform::install_quit_signal_handlers();
        // raise returns only after the handler has run, so the quit is there for the first drain;
        // the second shows that one signal is reported once.
        std::raise(signal);
        EXPECT_EQ(drain(), (std::vector<platform::window_message>{platform::window_message::quit})) << signal;
        EXPECT_TRUE(drain().empty());
    }
    // Handlers belong to the process, so the default action is put back for whatever runs after
    // this test.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace
