// A texture that makes its own smaller levels (AUTOGENMIPMAP) has the one level the platform reports, and
// a minified draw reads levels made from level 0 as it stands: after a write into it, and after a draw
// into it as a render target, made again each time level 0 changes. A 4 x 4 texture drawn into one pixel
// reads its 1 x 1 level, the average of level 0.
#include <cstring>

#include "gl_test_fixture.h"

using namespace platform;

class GlAutogenMipmaps : public GlTest {
protected:
    // The texture on stage 0 drawn whole into a 1 x 1 target, its levels read at the nearest.
    uint32_t minified(gpu_base_texture_t* t) {
        gpu_surface_t* one = target(1, 1);
        device->set_vertex_shader(vertex_shader(pass_through));
        device->set_pixel_shader(pixel_shader(textured, {sampler_constant("QOR_TEXTURE_DIFFUSE", 0)}));
        device->set_render_state(gpu_rs::cullmode, 1);
        device->set_texture(0, t);
        device->set_sampler_state(0, gpu_samp::min_filter, gpu_texf::point);
        device->set_sampler_state(0, gpu_samp::mip_filter, gpu_texf::point);
        bind_vertices(rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 1, 1));
        draw_strip();
        device->set_texture(0, nullptr);
        return pixels(one)[0];
    }

    static void fill(gpu_texture_t* t, uint32_t first, uint32_t second) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(t->lock_rect(0, &locked, nullptr, 0), gpu_ok);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const uint32_t texel = (x + y) % 2 ? second : first;
                std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch) + x * 4, &texel, 4);
            }
        ASSERT_EQ(t->unlock_rect(0), gpu_ok);
    }
};

testing::AssertionResult close_to(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 1)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
    return ::testing::AssertionSuccess();
}

TEST_F(GlAutogenMipmaps, ALockedTextureReadsLevelsMadeFromItsLevelZero) {
    const uint32_t autogen = gpu_usage::autogen_mipmap;
    EXPECT_EQ(adapter->check_device_format(0, gpu_devtype::hal, gpu_fmt::x8r8g8b8, autogen, gpu_rtype::texture,
                                           gpu_fmt::a8r8g8b8),
              gpu_ok);
    gpu_texture_t* t = hold(texture(4, 4, 0, autogen));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_level_count(), 1u);
    gpu_surface_t* level = nullptr;
    EXPECT_EQ(t->get_surface_level(1, &level), gpu_err_invalid_call);
    fill(t, 0xFFFF0000, 0xFF00FF00);
    EXPECT_TRUE(close_to(minified(t), 0xFF808000)) << "red and green, half each";
    fill(t, 0xFF0000FF, 0xFF0000FF);
    EXPECT_TRUE(close_to(minified(t), 0xFF0000FF)) << "written again";
    EXPECT_EQ(executor->counters().mipmaps_generated, 2u);
    EXPECT_TRUE(close_to(minified(t), 0xFF0000FF)) << "unchanged";
    EXPECT_EQ(executor->counters().mipmaps_generated, 2u) << "made once for each change";
}

TEST_F(GlAutogenMipmaps, ATargetTextureReadsLevelsMadeFromWhatWasDrawnIntoIt) {
    gpu_texture_t* t = hold(texture(4, 4, 1, gpu_usage::render_target | gpu_usage::autogen_mipmap, gpu_fmt::a8r8g8b8,
                                    gpu_pool::default_pool));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_level_count(), 1u);
    gpu_surface_t* level = nullptr;
    ASSERT_EQ(t->get_surface_level(0, &level), gpu_ok);
    hold(level);
    for (uint32_t colour : {0xFFFF8000u, 0xFF00FFFFu}) {
        device->set_render_target(0, level);
        const rect_t left{0, 0, 2, 4};
        device->clear(0, nullptr, gpu_clear::target, colour, 1.0f, 0);
        device->clear(1, &left, gpu_clear::target, 0xFF000000, 1.0f, 0);
        EXPECT_TRUE(close_to(minified(t), 0xFF000000 | (colour >> 1 & 0x7F7F7F))) << std::hex << colour;
    }
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
}

// The platform takes the usage with one level (or 0, all) outside system memory; a format whose levels
// are not made (a block format here, and any volume) is answered so, and its texture makes none.
TEST_F(GlAutogenMipmaps, TheUsageIsTakenAsThePlatformTakesIt) {
    const uint32_t autogen = gpu_usage::autogen_mipmap;
    gpu_texture_t* t = nullptr;
    EXPECT_EQ(device->create_texture(4, 4, 2, autogen, gpu_fmt::a8r8g8b8, gpu_pool::managed, &t), gpu_err_invalid_call);
    EXPECT_EQ(device->create_texture(4, 4, 1, autogen, gpu_fmt::a8r8g8b8, gpu_pool::system_mem, &t),
              gpu_err_invalid_call);
    EXPECT_EQ(adapter->check_device_format(0, gpu_devtype::hal, gpu_fmt::x8r8g8b8, autogen, gpu_rtype::texture,
                                           gpu_fmt::dxt1),
              gpu_ok_no_autogen);
    EXPECT_EQ(adapter->check_device_format(0, gpu_devtype::hal, gpu_fmt::x8r8g8b8, autogen,
                                           gpu_rtype::volume_texture, gpu_fmt::a8r8g8b8),
              gpu_ok_no_autogen);
    gpu_volume_texture_t* volume = nullptr;
    EXPECT_EQ(device->create_volume_texture(4, 4, 4, 1, autogen, gpu_fmt::a8r8g8b8, gpu_pool::managed, &volume),
              gpu_err_invalid_call);
    gpu_texture_t* blocks = hold(texture(4, 4, 0, autogen, gpu_fmt::dxt1));
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(blocks->get_level_count(), 1u);
    EXPECT_EQ(minified(blocks), 0xFF000000u) << "level 0 alone: a minified read of a missing level";
}
