// The backends a run starts before anything loads. SDL's off-screen video driver, named in
// SDL_VIDEODRIVER, stands for a display here: it shows nothing (and is taken only when named), and makes
// OpenGL contexts as a display does.
#include <SDL.h>
#include <gtest/gtest.h>

#include "Core/startup_values.h"
#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Input/sdl_input.h"
#include "Platform/System/backend_choice.h"
#include "Platform/System/power.h"
#include "Program/backends.h"
#include "Program/power_guard.h"
#include "support/scoped_env.h"

namespace {

class Backends : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"KELODRAV_DISPLAY", "KELODRAV_AUDIO", "KELODRAV_AUDIO_WAV", "KELODRAV_INPUT_SCRIPT",
                                 "KELODRAV_PAD_SCRIPT", "KELODRAV_TEST_VIRTUAL_PAD"})
            env_.unset(name);
        env_.set("SDL_VIDEODRIVER", "offscreen");
        // A window is heard: SDL's dummy audio driver plays it nowhere.
        env_.set("SDL_AUDIODRIVER", "dummy");
        startup_values = {};
    }
    void TearDown() override {
        stop_backends();
        platform::backend_choice() = {};
        startup_values = {};
        platform::reset_power_settings();
    }
    scoped_env_t env_;
};

TEST_F(Backends, HeadlessStartsNothingOfSdl) {
    for (const char* display : {"", "none"}) {
        env_.set("KELODRAV_DISPLAY", display);
        std::string error;
        EXPECT_TRUE(start_backends(error)) << error;
        EXPECT_EQ(SDL_WasInit(0), 0u) << display;
        EXPECT_FALSE(platform::sdl_input_running());
        EXPECT_EQ(startup_values.software_sync, 0);
        power_guard_begin();
        power_guard_end();
        EXPECT_EQ(SDL_WasInit(0), 0u);
        stop_backends();
    }
}

// Off screen, the drawing backend is in place for the device to come, and nothing of SDL starts.
TEST_F(Backends, OffscreenDrawsThroughOpenGlWithoutSdl) {
    env_.set("KELODRAV_DISPLAY", "offscreen");
    std::string error;
    ASSERT_TRUE(start_backends(error)) << error;
    EXPECT_NE(platform::gpu_backend(), nullptr);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_EQ(startup_values.software_sync, 0);
    stop_backends();
    EXPECT_EQ(platform::gpu_backend(), nullptr);
}

TEST_F(Backends, AWindowPacesTheLoopAndReadsTheRealDevicesUnlessAScriptPlays) {
    env_.set("KELODRAV_DISPLAY", "window");
    std::string error;
    ASSERT_TRUE(start_backends(error)) << error;
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_NE(platform::gpu_backend(), nullptr); // drawing through OpenGL
    EXPECT_EQ(startup_values.software_sync, 1);
    EXPECT_TRUE(platform::sdl_input_running());
    EXPECT_FALSE(platform::sdl_virtual_pad_attached());
    // The power guard keeps the screen saver off while it holds the display.
    power_guard_begin();
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    power_guard_end();
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    stop_backends();
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_EQ(platform::gpu_backend(), nullptr);
    EXPECT_FALSE(platform::sdl_input_running());

    // A script plays the run alone; through the test aid's virtual pad it is a real pad's input.
    env_.set("KELODRAV_PAD_SCRIPT", "pad.txt");
    ASSERT_TRUE(start_backends(error)) << error;
    EXPECT_FALSE(platform::sdl_input_running());
    stop_backends();
    env_.set("KELODRAV_TEST_VIRTUAL_PAD", "1");
    ASSERT_TRUE(start_backends(error)) << error;
    EXPECT_TRUE(platform::sdl_input_running());
    EXPECT_TRUE(platform::sdl_virtual_pad_attached());
    stop_backends();
    EXPECT_FALSE(platform::sdl_virtual_pad_attached());
    env_.unset("KELODRAV_PAD_SCRIPT");
    env_.set("KELODRAV_INPUT_SCRIPT", "input.txt");
    ASSERT_TRUE(start_backends(error)) << error;
    EXPECT_FALSE(platform::sdl_input_running());
}

TEST_F(Backends, AWindowWithoutADisplayNamesSdlsReason) {
    env_.set("KELODRAV_DISPLAY", "window");
    env_.set("SDL_VIDEODRIVER", "x11");
    env_.unset("DISPLAY");
    std::string error;
    EXPECT_FALSE(start_backends(error));
    EXPECT_EQ(error, "cannot open a window: x11 not available");
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

} // namespace
