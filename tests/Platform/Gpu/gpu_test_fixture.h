/*
 * Builds the chain a device test stands on and takes it down again in reverse. Set-up resets the
 * window and graphics systems, then makes window, adapter and device in that order, as each is
 * needed by the next. The census of live objects is read at both ends, so a leak shows in the test
 * that caused it. Textures come back as plain pointers, which must be released before tear-down
 * counts.
 */
#pragma once
// A window, the adapter object and a windowed device on it, made fresh for each test; the test
// fails when device objects outlive it.
#include <gtest/gtest.h>

#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Window/window.h"

inline intptr_t gpu_test_window_procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
}

class GpuTest : public testing::Test {
protected:
    // A failed ASSERT here skips the test body, but googletest still runs TearDown, which is why
    // that tests its pointers for null.
    void SetUp() override {
        platform::reset_window_system();
        platform::reset_gpu_system();
        ASSERT_EQ(platform::gpu_census_total(), 0u) << "an earlier test left device objects";
        ASSERT_TRUE(platform::register_window_class({"gpu test", gpu_test_window_procedure}));
        window = platform::create_window({"gpu test", "gpu", 0, 0, 0, 640, 480});
        ASSERT_NE(window, nullptr);
        adapter = platform::gpu_create(platform::gpu_sdk_version);
        ASSERT_NE(adapter, nullptr);
        ASSERT_EQ(make_device(), platform::gpu_ok);
    }

    void TearDown() override {
        // The device goes before the adapter that created it, and the census is read before the
        // reset.
        if (device)
            device->release();
        if (adapter)
            adapter->release();
        EXPECT_EQ(platform::gpu_census_total(), 0u) << "device objects outlived the test";
        platform::reset_gpu_system();
        platform::reset_window_system();
    }

    // A windowed A8R8G8B8 presentation of the window's client size.
    static platform::gpu_present_parameters_t windowed(platform::window_t* w) {
        platform::gpu_present_parameters_t p;
        p.back_buffer_format = platform::gpu_fmt::a8r8g8b8;
        p.swap_effect = platform::gpu_swap::discard;
        p.device_window = w;
        p.windowed = 1;
        p.presentation_interval = platform::gpu_present_interval::one;
        return p;
    }

    // Writes the new device over the member, so a test that calls this again must release the old
    // device first.
    platform::gpu_result make_device() {
        params = windowed(window);
        return adapter->create_device(0, platform::gpu_devtype::hal, window,
                                      platform::gpu_behavior::hardware_vertex_processing, &params, &device);
    }

    platform::gpu_texture_t* texture(uint32_t w, uint32_t h, uint32_t levels = 1, uint32_t usage = 0,
                                     uint32_t format = platform::gpu_fmt::a8r8g8b8,
                                     uint32_t pool = platform::gpu_pool::managed) {
        // A failed creation is recorded without stopping the test, so callers that go on to use
        // the pointer should check it.
        platform::gpu_texture_t* t = nullptr;
        EXPECT_EQ(device->create_texture(w, h, levels, usage, format, pool, &t), platform::gpu_ok);
        return t;
    }

    platform::gpu_texture_t* target_texture(uint32_t w, uint32_t h, uint32_t format = platform::gpu_fmt::a8r8g8b8) {
        return texture(w, h, 1, platform::gpu_usage::render_target, format, platform::gpu_pool::default_pool);
    }

    platform::window_t* window = nullptr;
    platform::gpu_t* adapter = nullptr;
    platform::gpu_device_t* device = nullptr;
    platform::gpu_present_parameters_t params;
};
