// Where GL's rules and the platform's part, the pixels drawn through OpenGL follow the platform's: each
// stage samples its own texture in the draw that uploads another, a new target gets a scissor
// rectangle of its size, a target without alpha blends with a destination alpha of 1, and the packed
// 10-bit vertex elements read w as 1.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gl_test_fixture.h"

using namespace platform;

namespace {

uint8_t channel(uint32_t c, int shift) { return uint8_t(c >> shift & 0xFF); }

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", unsigned(v));
    return text;
}

// Red, green and blue within a step of 255 of each other.
::testing::AssertionResult near_rgb(uint32_t got, uint32_t want, int tolerance = 1) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(channel(got, shift)) - int(channel(want, shift))) > tolerance)
            return ::testing::AssertionFailure() << "got " << hex(got & 0xFFFFFF) << ", want " << hex(want);
    return ::testing::AssertionSuccess();
}

// Red of the texture on stage 0, green of the one on stage 1.
constexpr const char* two_stages = R"(#version 330
uniform sampler2D first;
uniform sampler2D second;
in vec2 kd_v_TEXCOORD0;
layout(location = 0) out vec4 kd_color0;
void main()
{
    kd_color0 = vec4(texture(first, kd_v_TEXCOORD0).r, texture(second, kd_v_TEXCOORD0).g, 0.0, 1.0);
}
)";

} // namespace

// Uploads happen while a draw binds its stages' textures; none may leave another stage's texture in
// the place of its own. Stage 0 red and stage 1 green read as yellow in every draw: the first (both
// uploaded), the next, after stage 1's texture is written again, and with a new texture on stage 1.
TEST_F(GlTest, EachStageSamplesItsOwnTextureAlsoInTheDrawThatUploadsOne) {
    const auto paint = [&](gpu_texture_t* t, uint32_t argb) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(t->lock_rect(0, &locked, nullptr, 0), gpu_ok);
        std::memcpy(locked.bits, &argb, 4);
        t->unlock_rect(0);
    };
    gpu_texture_t* red = hold(texture(1, 1));
    gpu_texture_t* green = hold(texture(1, 1));
    gpu_texture_t* other_green = hold(texture(1, 1));
    paint(red, 0xFFFF0000);
    paint(green, 0xFF00FF00);
    paint(other_green, 0xFF00FF00);

    gpu_surface_t* t = target(1, 1);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(two_stages, {sampler_constant("first", 0), sampler_constant("second", 1)}));
    device->set_render_state(gpu_rs::cullmode, 1);
    for (uint32_t stage : {0u, 1u}) {
        device->set_sampler_state(stage, gpu_samp::min_filter, gpu_texf::point);
        device->set_sampler_state(stage, gpu_samp::mag_filter, gpu_texf::point);
    }
    bind_vertices(rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 1, 1));
    device->set_texture(0, red);
    device->set_texture(1, green);
    const auto drawn = [&]() {
        device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
        draw_strip();
        return pixels(t)[0];
    };
    EXPECT_EQ(drawn(), 0xFFFFFF00u) << "the draw that uploads both";
    EXPECT_EQ(drawn(), 0xFFFFFF00u) << "the next draw";
    paint(green, 0xFF00FF00);
    EXPECT_EQ(drawn(), 0xFFFFFF00u) << "after stage 1's texture is written again";
    device->set_texture(1, other_green);
    EXPECT_EQ(drawn(), 0xFFFFFF00u) << "with a new texture on stage 1";
    paint(red, 0xFFFF0000);
    paint(other_green, 0xFF00FF00);
    EXPECT_EQ(drawn(), 0xFFFFFF00u) << "after both are written again";
    device->set_texture(0, nullptr);
    device->set_texture(1, nullptr);
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
}

// Setting target 0 makes the scissor rectangle cover the new target, as it does the viewport: with the
// scissor test on, a clear and a draw reach every pixel of it, not only the rectangle set before.
TEST_F(GlTest, ANewTargetHasAScissorRectangleOfItsWholeSize) {
    target(8, 8);
    const rect_t corner{0, 0, 2, 2};
    device->set_scissor_rect(&corner);
    device->set_render_state(gpu_rs::scissortestenable, 1);
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);

    gpu_surface_t* second = target(4, 4);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0xFF0000FF, 1.0f, 0), gpu_ok);
    for (uint32_t p : pixels(second))
        EXPECT_EQ(p, 0xFF0000FFu);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4, 0xFF00FF00));
    draw_strip();
    for (uint32_t p : pixels(second))
        EXPECT_EQ(p, 0xFF00FF00u);
    device->set_render_state(gpu_rs::scissortestenable, 0);
}

// A target format without alpha reads as alpha 1 where a blend factor reads the destination's alpha
// (DESTALPHA 1, INVDESTALPHA 0, SRCALPHASAT min(As, 0) = 0), whatever byte GL keeps for it; A8R8G8B8
// keeps its alpha, here the 0 of the clear. Magenta at a quarter alpha over green.
TEST_F(GlTest, TargetsWithoutAlphaBlendWithADestinationAlphaOfOne) {
    const uint32_t source = 0x40FF00FF, dest = 0x0000FF00; // the clear leaves alpha 0 where it is kept
    const uint32_t magenta = 0xFF00FF, green = 0x00FF00, black = 0, white = 0xFFFFFF;
    struct case_t {
        uint32_t src, dst;
        uint32_t without_alpha, with_alpha_zero;
    };
    const case_t cases[] = {
        {7, 1, magenta, black},      // destination alpha, zero
        {8, 2, green, white},        // inverse destination alpha, one
        {1, 7, green, black},        // zero, destination alpha
        {2, 8, magenta, white},      // one, inverse destination alpha
        {11, 2, green, 0x40FF40},    // source alpha saturated, one
    };
    for (uint32_t format : {gpu_fmt::x8r8g8b8, gpu_fmt::x1r5g5b5, gpu_fmt::x4r4g4b4, gpu_fmt::a8r8g8b8}) {
        gpu_surface_t* t = target(2, 2, format);
        device->set_vertex_shader(vertex_shader(pass_through));
        device->set_pixel_shader(pixel_shader(vertex_colour));
        device->set_render_state(gpu_rs::cullmode, 1);
        device->set_render_state(gpu_rs::alphablendenable, 1);
        bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2, source));
        for (const case_t& c : cases) {
            device->clear(0, nullptr, gpu_clear::target, dest, 1.0f, 0);
            device->set_render_state(gpu_rs::srcblend, c.src);
            device->set_render_state(gpu_rs::destblend, c.dst);
            draw_strip();
            const uint32_t want = format == gpu_fmt::a8r8g8b8 ? c.with_alpha_zero : c.without_alpha;
            for (uint32_t p : pixels(t))
                EXPECT_TRUE(near_rgb(p, want)) << "format " << format << ", blend " << c.src << ", " << c.dst;
        }
    }
}

// UDEC3 reads (x, y, z, 1) and DEC3N (x / 511, y / 511, z / 511, 1), whatever the two top bits hold
// (GL reads them as w). The shader shows x and y in red and green and w / 2 in blue.
TEST_F(GlTest, PackedTenBitElementsReadWAsOne) {
    struct packed_vertex_t {
        float x, y, z, w;
        uint32_t packed;
    };
    const auto word = [](uint32_t x, uint32_t y, uint32_t z, uint32_t top) {
        return (x & 0x3FF) | (y & 0x3FF) << 10 | (z & 0x3FF) << 20 | top << 30;
    };
    struct case_t {
        uint8_t type;
        uint32_t packed;
        uint32_t want;
    };
    const case_t cases[] = {
        {gpu_decltype::udec3, word(1, 0, 0, 0), 0xFF0080},
        {gpu_decltype::udec3, word(0, 1, 1, 3), 0x00FF80},
        {gpu_decltype::dec3n, word(511, 0, 0, 0), 0xFF0080},
        {gpu_decltype::dec3n, word(0, 511, uint32_t(-511), 2), 0x00FF80},
    };
    gpu_surface_t* t = target(1, 1);
    device->set_vertex_shader(vertex_shader(R"(#version 330
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 element;
out vec4 kd_v_COLOR0;
void main()
{
    gl_Position = position;
    kd_v_COLOR0 = vec4(element.x, element.y, element.w * 0.5, 1.0);
}
)"));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->set_render_state(gpu_rs::cullmode, 1);
    for (const case_t& c : cases) {
        std::vector<packed_vertex_t> vertices;
        for (const vertex_t& v : rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 1, 1))
            vertices.push_back({v.x, v.y, v.z, v.w, c.packed});
        gpu_vertex_buffer_t* vb = nullptr;
        const uint32_t bytes = uint32_t(vertices.size() * sizeof(packed_vertex_t));
        ASSERT_EQ(device->create_vertex_buffer(bytes, gpu_usage::write_only, 0, gpu_pool::managed, &vb), gpu_ok);
        hold(vb);
        void* to = nullptr;
        ASSERT_EQ(vb->lock(0, bytes, &to, 0), gpu_ok);
        std::memcpy(to, vertices.data(), bytes);
        vb->unlock();
        const gpu_vertex_element_t elements[] = {{0, 0, gpu_decltype::float4, 0, gpu_declusage::position, 0},
                                                 {0, 16, c.type, 0, gpu_declusage::texcoord, 0},
                                                 gpu_decl_end};
        gpu_vertex_declaration_t* decl = nullptr;
        ASSERT_EQ(device->create_vertex_declaration(elements, &decl), gpu_ok);
        hold(decl);
        device->set_vertex_declaration(decl);
        device->set_stream_source(0, vb, 0, sizeof(packed_vertex_t));
        device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
        draw_strip();
        EXPECT_TRUE(near_rgb(pixels(t)[0], c.want)) << "type " << int(c.type) << ", word " << hex(c.packed);
    }
    device->set_stream_source(0, nullptr, 0, 0);
    device->set_vertex_declaration(nullptr);
}
