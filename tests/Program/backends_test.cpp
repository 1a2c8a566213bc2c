// The backends a run starts before anything loads. SDL's off-screen video driver, named in
// SDL_VIDEODRIVER, stands for a display here: it shows nothing (and is taken only when named), and makes
// OpenGL contexts as a display does.
#include <SDL.h>
#include <algorithm>
#include <gtest/gtest.h>

#include "Core/startup_values.h"
#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Input/sdl_input.h"
#include "Platform/System/backend_choice.h"
#include "Platform/System/power.h"
#include "Program/backends.h"
#include "Program/command_line.h"
#include "Core/settings_file.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Window/window.h"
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
        forget_named_startup_values();
    }
    void TearDown() override {
        stop_backends();
        platform::backend_choice() = {};
        startup_values = {};
        forget_named_startup_values();
        platform::reset_power_settings();
        platform::reset_gpu_system();
    }
    scoped_env_t env_;
};

TEST_F(Backends, HeadlessStartsNothingOfSdl) {
    env_.set("KELODRAV_DISPLAY", "none");
    std::string error;
    EXPECT_TRUE(start_backends(error)) << error;
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_FALSE(platform::sdl_input_running());
    EXPECT_EQ(startup_values.software_sync, 0);
    power_guard_begin();
    power_guard_end();
    EXPECT_EQ(SDL_WasInit(0), 0u);
    stop_backends();
}

// Nothing asked for, a player gets the window with its real devices, as KELODRAV_DISPLAY=window gives.
TEST_F(Backends, TheWindowIsTheDefault) {
    for (const char* display : std::initializer_list<const char*>{"", nullptr}) {
        if (display)
            env_.set("KELODRAV_DISPLAY", display);
        else
            env_.unset("KELODRAV_DISPLAY");
        std::string error;
        ASSERT_TRUE(start_backends(error)) << error;
        EXPECT_EQ(platform::backend_choice().display, platform::display_backend::window);
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
        EXPECT_NE(platform::gpu_backend(), nullptr);
        EXPECT_TRUE(platform::sdl_input_running());
        EXPECT_EQ(startup_values.software_sync, 1);
        stop_backends();
        startup_values = {};
    }
}

// Off screen, the drawing backend is in place for the device to come, and nothing of SDL starts; the
// adapter and the sizes stay the headless run's, whatever the renderer.
TEST_F(Backends, OffscreenDrawsThroughOpenGlWithoutSdl) {
    env_.set("KELODRAV_DISPLAY", "offscreen");
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(start_backends(error)) << error;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(platform::gpu_backend(), nullptr);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_EQ(startup_values.software_sync, 0);
    EXPECT_EQ(startup_values.force_width, 0);
    EXPECT_EQ(startup_values.force_shadow, 0);
    EXPECT_NE(platform::gpu_adapter_config().default_multisample_mask, 0u);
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

// A window drawn by Mesa's software rasteriser (as here) gets no multisampling, two thirds of its width
// inside and a smaller shadow map, told in one line; what the settings file names stays.
TEST_F(Backends, AWindowDrawnInSoftwareIsOfferedWhatTheProcessorsCanDraw) {
    env_.set("KELODRAV_DISPLAY", "window");
    env_.set("LIBGL_ALWAYS_SOFTWARE", "1");
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(start_backends(error)) << error;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("kelodrav: OpenGL draws in software here ("), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(platform::gpu_adapter_config().default_multisample_mask, 0u);
    EXPECT_TRUE(platform::gpu_adapter_config().multisample_masks.empty());
    EXPECT_EQ(startup_values.force_width, platform::screen_width() * 2 / 3);
    EXPECT_GT(startup_values.force_shadow, 0);
    stop_backends();

    platform::reset_gpu_system();
    startup_values = {};
    settings_file_t settings;
    settings.parse("force_shadow=512\nforce_aa=8\n");
    apply_settings_overrides(settings);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(start_backends(error)) << error;
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("the game draws with " + std::to_string(platform::screen_width() * 2 / 3) +
                        " pixels wide inside the window to keep its pace"),
              std::string::npos)
        << told;
    EXPECT_EQ(startup_values.force_shadow, 512);
    EXPECT_EQ(startup_values.force_aa, 8);
    EXPECT_NE(platform::gpu_adapter_config().default_multisample_mask, 0u);
}

// Without a display the window cannot open: SDL's reason, and when the window was only the default,
// how to play without one.
TEST_F(Backends, AWindowWithoutADisplayNamesSdlsReason) {
    env_.set("SDL_VIDEODRIVER", "x11");
    env_.unset("DISPLAY");
    const struct {
        const char* display;
        const char* error;
    } rows[] = {
        {"window", "cannot open a window: x11 not available"},
        {nullptr, "cannot open a window: x11 not available (KELODRAV_DISPLAY=none or --headless plays without a "
                  "display)"},
    };
    for (const auto& row : rows) {
        if (row.display)
            env_.set("KELODRAV_DISPLAY", row.display);
        else
            env_.unset("KELODRAV_DISPLAY");
        std::string error;
        EXPECT_FALSE(start_backends(error));
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(SDL_WasInit(0), 0u);
    }
}

} // namespace
