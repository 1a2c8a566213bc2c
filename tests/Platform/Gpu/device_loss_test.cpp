/*
 * Takes a device through presenting, scripted loss, reset and release, and checks what each step
 * leaves behind. A loss moves the device through two states: lost, where a reset is turned down,
 * then not reset, where one can succeed. A live default-pool object, a held back buffer or a
 * minimized window makes the reset fail, so the tests clear these away before they try again.
 */
#include <gtest/gtest.h>

#include "Platform/Gpu/gpu_test_fixture.h"

namespace {

using namespace platform;

TEST_F(GpuTest, PresentCountsAFrameOnTheWindow) {
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(window->frames_presented, 2u);
    window_t* other = platform::create_window({"gpu test", "other", 0, 0, 0, 10, 10});
    ASSERT_EQ(device->present(nullptr, nullptr, other, nullptr), gpu_ok);
    EXPECT_EQ(other->frames_presented, 1u);
    EXPECT_EQ(window->frames_presented, 2u);
    EXPECT_EQ(device->counters().frames_presented, 3u);

    // The frame limit of headless runs counts these frames.
    window->quit_after_frames = 3;
    // The window stands at 2 frames, so this present is its third and reaches the limit, which
    // posts the quit message.
    device->present(nullptr, nullptr, nullptr, nullptr);
    message_t m;
    ASSERT_TRUE(platform::peek_message(m));
    EXPECT_EQ(m.message, window_message::quit);
}

TEST_F(GpuTest, AScriptedLossRunsLostThenNotResetUntilAReset) {
    // One present still succeeds, the next one loses the device, and two cooperative-level tests
    // report it lost before the state turns to not reset.
    device->schedule_loss(1, 2);
    EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_FALSE(device->lost());
    EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_err_device_lost);
    EXPECT_TRUE(device->lost());
    EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_err_device_lost);
    EXPECT_EQ(window->frames_presented, 1u);
    EXPECT_EQ(device->counters().device_losses, 1u);

    gpu_present_parameters_t p = windowed(window);
    EXPECT_EQ(device->test_cooperative_level(), gpu_err_device_lost);
    // A reset that comes too early does not use up one of the two lost answers: the test before it
    // was the first, the test after it is the second.
    EXPECT_EQ(device->reset(&p), gpu_err_device_lost); // not yet
    EXPECT_EQ(device->test_cooperative_level(), gpu_err_device_lost);
    EXPECT_EQ(device->test_cooperative_level(), gpu_err_device_not_reset);
    EXPECT_EQ(device->test_cooperative_level(), gpu_err_device_not_reset);
    // Present answers device_lost in the not-reset state too, so test_cooperative_level is what
    // tells the two states apart.
    EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_err_device_lost);

    ASSERT_EQ(device->reset(&p), gpu_ok);
    EXPECT_EQ(device->test_cooperative_level(), gpu_ok);
    EXPECT_FALSE(device->lost());
    EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(device->counters().reset, 1u);
}

TEST_F(GpuTest, ResetIsRefusedWhileADefaultPoolObjectLives) {
    gpu_surface_t* rt = nullptr;
    ASSERT_EQ(device->create_render_target(64, 64, gpu_fmt::a8r8g8b8, 0, 0, 0, &rt), gpu_ok);
    gpu_texture_t* managed = texture(8, 8);
    // These values differ from the defaults, such as cull mode 1 against 3, so the checks after
    // the reset can tell a restored state from an untouched one.
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_sampler_state(2, gpu_samp::mag_filter, gpu_texf::linear);
    device->set_texture(2, managed);
    const float c[4] = {1, 2, 3, 4};
    device->set_vertex_shader_constant_f(7, c, 1);
    const rect_t scissor{1, 1, 2, 2};
    device->set_scissor_rect(&scissor);

    gpu_present_parameters_t p = windowed(window);
    const uint64_t refused = device->counters().refused;
    EXPECT_EQ(device->reset(&p), gpu_err_invalid_call);
    EXPECT_EQ(device->counters().refused, refused + 1);
    // The refused reset has put a working device into the not-reset state, and it cannot present
    // until a reset succeeds.
    EXPECT_EQ(device->test_cooperative_level(), gpu_err_device_not_reset);
    EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_err_device_lost);

    rt->release();
    window->width = 800; // the window grew meanwhile
    window->height = 450;
    // p was filled before the window grew, yet it comes back with 800 x 450: a windowed reset
    // reads the client size when it runs and writes it into p.
    ASSERT_EQ(device->reset(&p), gpu_ok);
    EXPECT_EQ(p.back_buffer_width, 800u);
    EXPECT_EQ(p.back_buffer_height, 450u);
    EXPECT_EQ(device->back_buffer()->desc().width, 800u);
    EXPECT_EQ(device->present_parameters().back_buffer_height, 450u);

    // Every state is back at its default, and the bound texture was let go.
    const gpu_device_state_t& s = device->state();
    EXPECT_EQ(s.render_states[gpu_rs::cullmode], 3u);
    EXPECT_EQ(s.sampler_states[2][gpu_samp::mag_filter], gpu_texf::point);
    EXPECT_EQ(s.textures[2], nullptr);
    EXPECT_EQ(s.vertex_constants[7][0], 0.0f);
    EXPECT_EQ(s.render_targets[0], device->back_buffer());
    EXPECT_EQ(s.viewport.width, 800u);
    EXPECT_EQ(s.scissor.right, 800);
    EXPECT_EQ(managed->reference_count(), 1u);
    managed->release(); // managed objects do not stop a reset
    EXPECT_EQ(device->test_cooperative_level(), gpu_ok);
}

TEST_F(GpuTest, ResetIsRefusedWhileTheBackBufferIsHeldOrTheWindowHasNoArea) {
    gpu_surface_t* back = nullptr;
    ASSERT_EQ(device->get_render_target(0, &back), gpu_ok);
    gpu_present_parameters_t p = windowed(window);
    EXPECT_EQ(device->reset(&p), gpu_err_invalid_call);
    back->release();

    platform::show_window(window, show_command::minimized);
    p = windowed(window);
    EXPECT_EQ(device->reset(&p), gpu_err_invalid_call);
    platform::show_window(window, show_command::maximized);
    ASSERT_EQ(device->reset(&p), gpu_ok);
    EXPECT_EQ(p.back_buffer_width, 640u);

    // A full-screen reset to one of the adapter's modes.
    p = windowed(window);
    p.windowed = 0;
    // In full screen the size comes from p and not from the window.
    p.back_buffer_width = 1920;
    p.back_buffer_height = 1080;
    p.fullscreen_refresh_rate = 60;
    ASSERT_EQ(device->reset(&p), gpu_ok);
    EXPECT_EQ(device->back_buffer()->desc().width, 1920u);
    EXPECT_EQ(device->state().viewport.height, 1080u);
}

TEST_F(GpuTest, TheBackBufferHeldPastTheDeviceIsTheProgramsToRelease) {
    gpu_surface_t* back = nullptr;
    ASSERT_EQ(device->get_render_target(0, &back), gpu_ok);
    device->release();
    device = nullptr;
    EXPECT_EQ(back->desc().width, 640u);
    // The device dropped its own hold when it went, so this is the last reference and the count
    // falls to 0.
    EXPECT_EQ(back->release(), 0u);
}

} // namespace
