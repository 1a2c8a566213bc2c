// Every format the adapter takes, walked: as a texture it is read as the platform reads it (channels it
// lacks read 1, luminance in red, green and blue, signed formats from -1, half and single floats as
// they are); as a render target it keeps what is drawn at its own precision; as a depth surface it
// tests depth, and stencil only where it has stencil; what it is not offered as, the adapter answers no
// to. A format without its row fails the walk.
#include <cmath>
#include <cstring>
#include <map>

#include "Platform/Gpu/gpu_formats.h"
#include "Platform/Gpu/gpu_system.h"
#include "gl_test_fixture.h"

using namespace platform;

namespace {

struct rgba_t {
    float r, g, b, a;
};

// A format's row: its texel's bytes (a 4 x 4 block for the block formats) and the value read, and
// whether it is a render target, with the channels it keeps and their precision.
struct format_row_t {
    std::vector<uint8_t> texel;
    rgba_t read{};
    uint32_t target_channels = 0; // bits r 1, g 2, b 4, a 8; 0: not a target
    float step = 1.0f / 255;      // a channel's precision as a target
};

std::vector<uint8_t> bytes_of(std::initializer_list<uint32_t> words, size_t word_bytes) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (size_t i = 0; i < word_bytes; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

std::vector<uint8_t> floats(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// A DXT block of red (both end colours 5:6:5 red) after `alpha` bytes.
std::vector<uint8_t> red_block(std::vector<uint8_t> alpha) {
    const std::vector<uint8_t> colour = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    alpha.insert(alpha.end(), colour.begin(), colour.end());
    return alpha;
}

constexpr float u8(uint32_t v) { return float(v) / 255.0f; }

} // namespace

class GlFormatWalk : public GlTest {
protected:
    // The texture filled with the row's texel everywhere, read into a float target.
    rgba_t read(uint32_t format, const std::vector<uint8_t>& texel) {
        gpu_texture_t* t = hold(texture(4, 4, 1, 0, format));
        gpu_locked_rect_t locked;
        EXPECT_EQ(t->lock_rect(0, &locked, nullptr, 0), gpu_ok);
        const gpu_format_info_t& info = *gpu_format_info(format);
        const size_t per = info.block_bytes ? 0 : info.bits_per_pixel / 8;
        for (uint32_t y = 0; y < (info.block_bytes ? 1u : 4u); ++y)
            for (uint32_t x = 0; x < (info.block_bytes ? 1u : 4u); ++x)
                std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch) + x * per, texel.data(),
                            texel.size());
        t->unlock_rect(0);
        return drawn_with(t);
    }

    rgba_t drawn_with(gpu_base_texture_t* t) {
        gpu_surface_t* out = target(1, 1, gpu_fmt::a32b32g32r32f);
        device->set_vertex_shader(vertex_shader(pass_through));
        device->set_pixel_shader(pixel_shader(textured, {sampler_constant("QOR_TEXTURE_DIFFUSE", 0)}));
        device->set_render_state(gpu_rs::cullmode, 1);
        device->set_texture(0, t);
        bind_vertices(rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 1, 1));
        draw_strip();
        device->set_texture(0, nullptr);
        const std::vector<float> got = executor->read_float_pixels(*out);
        return got.size() == 4 ? rgba_t{got[0], got[1], got[2], got[3]} : rgba_t{-9, -9, -9, -9};
    }

    bool offered(uint32_t usage, uint32_t rtype, uint32_t format) {
        return gpu_succeeded(adapter->check_device_format(0, gpu_devtype::hal, gpu_fmt::x8r8g8b8, usage, rtype, format));
    }
};

TEST_F(GlFormatWalk, EveryFormatIsReadAndDrawnAsThePlatformDoesOrAnsweredNo) {
    const uint32_t rgba = 15, rgb = 7;
    namespace f = gpu_fmt;
    const std::map<uint32_t, format_row_t> rows = {
        {f::a8r8g8b8, {bytes_of({0x80C04020}, 4), {u8(0xC0), u8(0x40), u8(0x20), u8(0x80)}, rgba}},
        {f::x8r8g8b8, {bytes_of({0x80C04020}, 4), {u8(0xC0), u8(0x40), u8(0x20), 1}, rgb}},
        {f::a8b8g8r8, {bytes_of({0x80C04020}, 4), {u8(0x20), u8(0x40), u8(0xC0), u8(0x80)}, rgba}},
        {f::x8b8g8r8, {bytes_of({0x80C04020}, 4), {u8(0x20), u8(0x40), u8(0xC0), 1}, rgb}},
        {f::r5g6b5, {bytes_of({20u << 11 | 40u << 5 | 10u}, 2), {20 / 31.0f, 40 / 63.0f, 10 / 31.0f, 1}, rgb, 1 / 31.0f}},
        {f::x1r5g5b5, {bytes_of({20u << 10 | 10u << 5 | 5u}, 2), {20 / 31.0f, 10 / 31.0f, 5 / 31.0f, 1}, rgb, 1 / 31.0f}},
        {f::a1r5g5b5, {bytes_of({20u << 10 | 10u << 5 | 5u}, 2), {20 / 31.0f, 10 / 31.0f, 5 / 31.0f, 0}, rgb, 1 / 31.0f}},
        {f::a4r4g4b4, {bytes_of({8u << 12 | 12u << 8 | 4u << 4 | 2u}, 2), {12 / 15.0f, 4 / 15.0f, 2 / 15.0f, 8 / 15.0f},
                       rgba, 1 / 15.0f}},
        {f::x4r4g4b4, {bytes_of({8u << 12 | 12u << 8 | 4u << 4 | 2u}, 2), {12 / 15.0f, 4 / 15.0f, 2 / 15.0f, 1}, rgb,
                       1 / 15.0f}},
        {f::a8, {{0x80}, {0, 0, 0, u8(0x80)}}},
        {f::a2b10g10r10, {bytes_of({256u | 512u << 10 | 768u << 20 | 2u << 30}, 4),
                          {256 / 1023.0f, 512 / 1023.0f, 768 / 1023.0f, 2 / 3.0f}, rgb, 1 / 1023.0f}},
        {f::a2r10g10b10, {bytes_of({768u | 512u << 10 | 256u << 20 | 2u << 30}, 4),
                          {256 / 1023.0f, 512 / 1023.0f, 768 / 1023.0f, 2 / 3.0f}, rgb, 1 / 1023.0f}},
        {f::g16r16, {bytes_of({0x4000, 0x8000}, 2), {0x4000 / 65535.0f, 0x8000 / 65535.0f, 1, 1}, 3, 1 / 65535.0f}},
        {f::a16b16g16r16, {bytes_of({0x4000, 0x8000, 0xC000, 0xFFFF}, 2),
                           {0x4000 / 65535.0f, 0x8000 / 65535.0f, 0xC000 / 65535.0f, 1}, rgba, 1 / 65535.0f}},
        {f::l8, {{0x80}, {u8(0x80), u8(0x80), u8(0x80), 1}}},
        {f::a8l8, {{0x40, 0x80}, {u8(0x40), u8(0x40), u8(0x40), u8(0x80)}}},
        {f::a4l4, {{0x84}, {4 / 15.0f, 4 / 15.0f, 4 / 15.0f, 8 / 15.0f}}},
        {f::l16, {bytes_of({0x8000}, 2), {0x8000 / 65535.0f, 0x8000 / 65535.0f, 0x8000 / 65535.0f, 1}}},
        {f::v8u8, {{0x40, 0xC0}, {64 / 127.0f, -64 / 127.0f, 1, 1}}},
        {f::q8w8v8u8, {{0x40, 0xC0, 0x20, 0x7F}, {64 / 127.0f, -64 / 127.0f, 32 / 127.0f, 1}}},
        {f::v16u16, {bytes_of({0x4000, 0xC000}, 2), {16384 / 32767.0f, -16384 / 32767.0f, 1, 1}}},
        {f::r16f, {bytes_of({0x3800}, 2), {0.5f, 1, 1, 1}, 1, 1e-3f}},
        {f::g16r16f, {bytes_of({0x3800, 0xBC00}, 2), {0.5f, -1, 1, 1}, 3, 1e-3f}},
        {f::a16b16g16r16f, {bytes_of({0x3800, 0x3C00, 0x4000, 0x3400}, 2), {0.5f, 1, 2, 0.25f}, rgba, 1e-3f}},
        {f::r32f, {floats({1.5f}), {1.5f, 1, 1, 1}, 1, 1e-6f}},
        {f::g32r32f, {floats({1.5f, -2.0f}), {1.5f, -2, 1, 1}, 3, 1e-6f}},
        {f::a32b32g32r32f, {floats({0.5f, 1.5f, -3.0f, 0.25f}), {0.5f, 1.5f, -3, 0.25f}, rgba, 1e-6f}},
        {f::dxt1, {red_block({}), {1, 0, 0, 1}}},
        {f::dxt2, {red_block(std::vector<uint8_t>(8, 0x88)), {1, 0, 0, u8(0x88)}}},
        {f::dxt3, {red_block(std::vector<uint8_t>(8, 0x88)), {1, 0, 0, u8(0x88)}}},
        {f::dxt4, {red_block({0x80, 0x80, 0, 0, 0, 0, 0, 0}), {1, 0, 0, u8(0x80)}}},
        {f::dxt5, {red_block({0x80, 0x80, 0, 0, 0, 0, 0, 0}), {1, 0, 0, u8(0x80)}}},
    };
    const std::vector<uint32_t> depths = {f::d16, f::d16_lockable, f::d24x8, f::d24s8, f::d32, f::d24fs8,
                                          f::d32f_lockable, f::intz};
    for (uint32_t format : gpu_adapter_config().formats) {
        const gpu_format_info_t* info = gpu_format_info(format);
        ASSERT_NE(info, nullptr) << format;
        if (std::find(depths.begin(), depths.end(), format) != depths.end() || format == f::null_target)
            continue; // below
        const auto it = rows.find(format);
        ASSERT_NE(it, rows.end()) << info->name << " has no row";
        const format_row_t& row = it->second;
        // As a texture.
        EXPECT_TRUE(offered(0, gpu_rtype::texture, format)) << info->name;
        const rgba_t got = read(format, row.texel);
        const float texel_step = info->block_bytes ? 1.0f / 255 : std::max(row.step, 1.0f / 255);
        const float tolerance = texel_step * 0.51f + 1e-4f;
        EXPECT_NEAR(got.r, row.read.r, tolerance) << info->name << " red";
        EXPECT_NEAR(got.g, row.read.g, tolerance) << info->name << " green";
        EXPECT_NEAR(got.b, row.read.b, tolerance) << info->name << " blue";
        EXPECT_NEAR(got.a, row.read.a, tolerance) << info->name << " alpha";
        // As a render target: the vertex colour (R 0xC0, G 0x40, B 0x20, A 0x80) kept at its precision.
        EXPECT_EQ(offered(gpu_usage::render_target, gpu_rtype::surface, format), row.target_channels != 0) << info->name;
        if (!row.target_channels)
            continue;
        gpu_surface_t* t = target(2, 2, format);
        device->set_vertex_shader(vertex_shader(pass_through));
        device->set_pixel_shader(pixel_shader(vertex_colour));
        device->set_render_state(gpu_rs::cullmode, 1);
        bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2, 0x80C04020));
        draw_strip();
        const std::vector<float> kept = executor->read_float_pixels(*t);
        ASSERT_EQ(kept.size(), 16u) << info->name;
        const float want[4] = {u8(0xC0), u8(0x40), u8(0x20), u8(0x80)};
        // Within a step of the target's: llvmpipe widens a byte to 5 or 10 bits by repeating its top bits,
        // not by rounding.
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(!(row.target_channels >> c & 1) || std::abs(kept[size_t(c)] - want[c]) <= row.step * 1.01f + 1e-4f)
                << info->name << " channel " << c << ": " << kept[size_t(c)] << ", want " << want[c];
    }

    // Depth formats: depth-stencil surfaces and 2D depth textures alone; each tests depth, and stencil only
    // where it has stencil (a surface without it passes the stencil test, as the platform's does).
    for (uint32_t format : depths) {
        const char* name = gpu_format_info(format)->name;
        EXPECT_TRUE(offered(gpu_usage::depth_stencil, gpu_rtype::surface, format)) << name;
        EXPECT_TRUE(offered(gpu_usage::depth_stencil, gpu_rtype::texture, format)) << name;
        EXPECT_FALSE(offered(0, gpu_rtype::texture, format)) << name;
        EXPECT_FALSE(offered(gpu_usage::depth_stencil, gpu_rtype::cube_texture, format)) << name;
        EXPECT_FALSE(offered(gpu_usage::render_target, gpu_rtype::surface, format)) << name;
        gpu_surface_t* t = target(2, 2);
        gpu_surface_t* depth = nullptr;
        ASSERT_EQ(device->create_depth_stencil_surface(2, 2, format, 0, 0, 0, &depth), gpu_ok) << name;
        hold(depth);
        device->set_depth_stencil_surface(depth);
        device->set_vertex_shader(vertex_shader(pass_through));
        device->set_pixel_shader(pixel_shader(vertex_colour));
        device->set_render_state(gpu_rs::cullmode, 1);
        device->clear(0, nullptr, gpu_clear::target | gpu_clear::zbuffer, 0xFF000000, 0.5f, 0);
        device->set_render_state(gpu_rs::zenable, 1);
        bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2, 0xFF00FF00, 0.25f));
        draw_strip(); // in front: drawn
        bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2, 0xFFFF0000, 0.75f));
        draw_strip(); // behind: not drawn
        EXPECT_EQ(pixels(t)[0], 0xFF00FF00u) << name << " depth";
        device->set_render_state(gpu_rs::zenable, 0);
        device->set_render_state(gpu_rs::stencilenable, 1);
        device->set_render_state(gpu_rs::stencilfunc, 1); // never
        draw_strip();
        EXPECT_EQ(pixels(t)[0], gpu_format_info(format)->stencil ? 0xFF00FF00u : 0xFFFF0000u) << name << " stencil";
        device->set_render_state(gpu_rs::stencilenable, 0);
        device->set_depth_stencil_surface(nullptr);
    }

    // NULL: a colour target without memory, for passes that write depth alone.
    EXPECT_TRUE(offered(gpu_usage::render_target, gpu_rtype::surface, f::null_target));
    EXPECT_FALSE(offered(0, gpu_rtype::texture, f::null_target));
    gpu_surface_t* none = target(2, 2, f::null_target);
    gpu_surface_t* depth = nullptr;
    ASSERT_EQ(device->create_depth_stencil_surface(2, 2, f::d24x8, 0, 0, 0, &depth), gpu_ok);
    hold(depth);
    device->set_depth_stencil_surface(depth);
    device->clear(0, nullptr, gpu_clear::zbuffer, 0, 1.0f, 0);
    device->set_render_state(gpu_rs::zenable, 1);
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2, 0xFF00FF00, 0.25f));
    draw_strip();
    (void)none;
    gpu_surface_t* t = target(2, 2);
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2, 0xFFFF0000, 0.5f));
    draw_strip();
    EXPECT_EQ(pixels(t)[0], 0xFF000000u) << "the depth drawn through NULL";
    device->set_depth_stencil_surface(nullptr);
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
}
