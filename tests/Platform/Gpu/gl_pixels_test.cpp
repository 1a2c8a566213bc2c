// Exact pixels drawn through OpenGL, each worked out from the platform's rules: clears, viewport and
// scissor, the half-pixel rule, texels sampled at their centres, the blend modes the engine uses,
// depth, stencil and faces, a target drawn then stretched, and S3TC block colours.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl_test_fixture.h"

using namespace platform;

namespace {

uint8_t channel(uint32_t c, int shift) { return uint8_t(c >> shift & 0xFF); }

// Within one step of 255 in each channel.
::testing::AssertionResult near_colour(uint32_t got, uint32_t want, int tolerance = 1) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(channel(got, shift)) - int(channel(want, shift))) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(GlTest, ClearsFillTheViewportTheScissorAndTheRectangles) {
    gpu_surface_t* t = target(8, 8);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0x80112233, 1.0f, 0), gpu_ok);
    for (uint32_t p : pixels(t))
        ASSERT_EQ(p, 0x80112233u);

    // The viewport bounds a clear; the scissor rectangle too while its test is on; then the rectangles.
    const gpu_viewport_t v{2, 1, 4, 5, 0.0f, 1.0f};
    ASSERT_EQ(device->set_viewport(&v), gpu_ok);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0xFF0000FF, 1.0f, 0), gpu_ok);
    const rect_t scissor{0, 0, 5, 4};
    device->set_scissor_rect(&scissor);
    device->set_render_state(gpu_rs::scissortestenable, 1);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0xFF00FF00, 1.0f, 0), gpu_ok);
    device->set_render_state(gpu_rs::scissortestenable, 0);
    const rect_t one{5, 5, 6, 6};
    ASSERT_EQ(device->clear(1, &one, gpu_clear::target, 0xFFFF0000, 1.0f, 0), gpu_ok);
    // Colour writes do not stop a clear.
    device->set_render_state(gpu_rs::colorwriteenable, 0);
    const rect_t other{2, 5, 3, 6};
    ASSERT_EQ(device->clear(1, &other, gpu_clear::target, 0xFFFFFFFF, 1.0f, 0), gpu_ok);

    const std::vector<uint32_t> got = pixels(t);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            uint32_t want = 0x80112233;
            if (x >= 2 && x < 6 && y >= 1 && y < 6)
                want = x < 5 && y < 4 ? 0xFF00FF00 : 0xFF0000FF;
            if (x == 5 && y == 5)
                want = 0xFFFF0000;
            if (x == 2 && y == 5)
                want = 0xFFFFFFFF;
            EXPECT_EQ(got[y * 8 + x], want) << x << ", " << y;
        }
}

// A rectangle between the corners of a pixel, half a pixel either side of its centre, covers that one
// pixel: the platform's centres lie on whole coordinates.
TEST_F(GlTest, AQuadAroundAPixelCentreCoversThatPixelAlone) {
    gpu_surface_t* t = target(8, 8);
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(2.5f, 4.5f, 3.5f, 5.5f, 8, 8, 0xFF00FF00));
    draw_strip();
    const std::vector<uint32_t> got = pixels(t);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(got[y * 8 + x], x == 3 && y == 5 ? 0xFF00FF00u : 0xFF000000u) << x << ", " << y;
}

TEST_F(GlTest, TheViewportPlacesAndTheScissorCutsADraw) {
    gpu_surface_t* t = target(8, 8);
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->set_render_state(gpu_rs::cullmode, 1);
    // Clip space whole, with the platform's half-pixel shift into the viewport's pixels.
    const gpu_viewport_t v{1, 2, 4, 4, 0.0f, 1.0f};
    device->set_viewport(&v);
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4, 0xFF0000FF));
    const rect_t scissor{0, 0, 4, 5};
    device->set_scissor_rect(&scissor);
    device->set_render_state(gpu_rs::scissortestenable, 1);
    draw_strip();
    const std::vector<uint32_t> got = pixels(t);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const bool in = x >= 1 && x < 4 && y >= 2 && y < 5;
            EXPECT_EQ(got[y * 8 + x], in ? 0xFF0000FFu : 0xFF000000u) << x << ", " << y;
        }
}

// Each pixel of a quad over the whole target, offset by half a pixel as the engine's full-screen passes
// are, samples its texel's centre: point and linear filters give the texel itself.
TEST_F(GlTest, TexelsAreSampledAtTheirCentres) {
    gpu_texture_t* tex = hold(texture(4, 4));
    gpu_locked_rect_t locked;
    ASSERT_EQ(tex->lock_rect(0, &locked, nullptr, 0), gpu_ok);
    uint32_t texels[16];
    for (uint32_t i = 0; i < 16; ++i) {
        texels[i] = 0xFF000000u | (i * 16) << 16 | (255 - i * 16) << 8 | (i % 3) * 100;
        std::memcpy(static_cast<uint8_t*>(locked.bits) + (i / 4) * locked.pitch + (i % 4) * 4, &texels[i], 4);
    }
    tex->unlock_rect(0);

    gpu_surface_t* t = target(4, 4);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(textured, {sampler_constant("QOR_TEXTURE_DIFFUSE", 0)}));
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_texture(0, tex);
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4));
    for (uint32_t filter : {gpu_texf::point, gpu_texf::linear}) {
        device->set_sampler_state(0, gpu_samp::min_filter, filter);
        device->set_sampler_state(0, gpu_samp::mag_filter, filter);
        device->clear(0, nullptr, gpu_clear::target, 0, 1.0f, 0);
        draw_strip();
        const std::vector<uint32_t> got = pixels(t);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(got[i], texels[i]) << "texel " << i << " filter " << filter;
    }
    device->set_texture(0, nullptr);
}

// The blend modes of the engine's state blocks: opaque, alpha, premultiplied, additive and additive
// by alpha, over a known destination.
TEST_F(GlTest, TheEnginesBlendModesMixAsTheirFactorsSay) {
    gpu_surface_t* t = target(2, 2);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->set_render_state(gpu_rs::cullmode, 1);
    const uint32_t dest = 0xFF204080, source = 0x80C06010; // alpha 128/255
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2, source));
    const float a = 128.0f / 255.0f;
    const auto mix = [&](float s_factor, float d_factor) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const float v = float(channel(source, shift)) * s_factor + float(channel(dest, shift)) * d_factor;
            out |= uint32_t(std::lround(std::min(v, 255.0f))) << shift;
        }
        return out;
    };
    struct mode_t {
        bool blend;
        uint32_t src, dst;
        uint32_t want_rgb;
    };
    const mode_t modes[] = {
        {false, 2, 1, mix(1, 0)},         // opaque
        {true, 5, 6, mix(a, 1 - a)},      // source alpha, inverse source alpha
        {true, 2, 6, mix(1, 1 - a)},      // one, inverse source alpha (premultiplied)
        {true, 2, 2, mix(1, 1)},          // one, one (additive)
        {true, 5, 2, mix(a, 1)},          // source alpha, one
    };
    for (const mode_t& m : modes) {
        device->clear(0, nullptr, gpu_clear::target, dest, 1.0f, 0);
        device->set_render_state(gpu_rs::alphablendenable, m.blend);
        device->set_render_state(gpu_rs::srcblend, m.src);
        device->set_render_state(gpu_rs::destblend, m.dst);
        draw_strip();
        for (uint32_t p : pixels(t))
            EXPECT_TRUE(near_colour(p & 0xFFFFFF, m.want_rgb)) << "blend " << m.src << ", " << m.dst;
    }
}

// Depth keeps the nearer of two quads whatever their order, and the stencil written by one draw limits
// the next to where it wrote.
TEST_F(GlTest, DepthAndStencilTestsKeepWhatTheirFunctionsPass) {
    gpu_surface_t* t = target(4, 4);
    gpu_surface_t* depth = nullptr;
    ASSERT_EQ(device->create_depth_stencil_surface(4, 4, gpu_fmt::d24s8, 0, 0, 0, &depth), gpu_ok);
    hold(depth);
    device->set_depth_stencil_surface(depth);
    device->clear(0, nullptr, gpu_clear::target | gpu_clear::zbuffer | gpu_clear::stencil, 0xFF000000, 1.0f, 0);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_render_state(gpu_rs::zenable, 1);
    device->set_render_state(gpu_rs::zfunc, 4); // less or equal
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4, 0xFF00FF00, 0.25f)); // near, whole target
    draw_strip();
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 3.5f, 4, 4, 0xFFFF0000, 0.75f)); // far, left half
    draw_strip();
    for (uint32_t p : pixels(t))
        EXPECT_EQ(p, 0xFF00FF00u);

    // Stencil: write 1 where a quad over the top half lands (depth off), then draw the whole target where
    // the stencil equals 1.
    device->set_render_state(gpu_rs::zenable, 0);
    device->set_render_state(gpu_rs::stencilenable, 1);
    device->set_render_state(gpu_rs::stencilfunc, 8); // always
    device->set_render_state(gpu_rs::stencilpass, 3); // replace
    device->set_render_state(gpu_rs::stencilref, 1);
    device->set_render_state(gpu_rs::colorwriteenable, 0);
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 1.5f, 4, 4, 0xFFFFFFFF));
    draw_strip();
    device->set_render_state(gpu_rs::colorwriteenable, 0xF);
    device->set_render_state(gpu_rs::stencilfunc, 3); // equal
    device->set_render_state(gpu_rs::stencilpass, 1); // keep
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4, 0xFF0000FF));
    draw_strip();
    device->set_depth_stencil_surface(nullptr);
    const std::vector<uint32_t> got = pixels(t);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(got[i], i < 8 ? 0xFF0000FFu : 0xFF00FF00u) << i;
}

// The platform's front faces wind clockwise on screen; a cull mode removes the faces it names.
TEST_F(GlTest, CullModesRemoveTheFacesTheyName) {
    gpu_surface_t* t = target(4, 4);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    // Top-left, top-right, bottom-left: clockwise on a screen whose rows run down.
    const std::vector<vertex_t> clockwise = {{-1, 1, 0.5f, 1, 0, 0, 0xFFFFFFFF},
                                             {3, 1, 0.5f, 1, 0, 0, 0xFFFFFFFF},
                                             {-1, -3, 0.5f, 1, 0, 0, 0xFFFFFFFF}};
    const std::vector<vertex_t> counter = {clockwise[0], clockwise[2], clockwise[1]};
    struct case_t {
        const std::vector<vertex_t>* triangle;
        uint32_t cull;
        bool drawn;
    };
    const case_t cases[] = {{&clockwise, 1, true}, {&clockwise, 3, true}, {&clockwise, 2, false},
                            {&counter, 1, true},   {&counter, 3, false},  {&counter, 2, true}};
    for (const case_t& c : cases) {
        device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
        device->set_render_state(gpu_rs::cullmode, c.cull);
        bind_vertices(*c.triangle);
        ASSERT_EQ(device->begin_scene(), gpu_ok);
        ASSERT_EQ(device->draw_primitive(gpu_pt::triangle_list, 0, 1), gpu_ok);
        ASSERT_EQ(device->end_scene(), gpu_ok);
        EXPECT_EQ(pixels(t)[5], c.drawn ? 0xFFFFFFFFu : 0xFF000000u)
            << (c.triangle == &clockwise ? "clockwise" : "counter-clockwise") << ", cull " << c.cull;
    }
}

// A quad drawn into a texture target, then the target stretched (point filter) to twice its size: each
// texel becomes a 2 x 2 block.
TEST_F(GlTest, ATargetDrawnThenStretchedDoublesEachPixel) {
    gpu_texture_t* small = hold(target_texture(2, 2));
    gpu_surface_t* level = nullptr;
    ASSERT_EQ(small->get_surface_level(0, &level), gpu_ok);
    device->set_render_target(0, level);
    device->clear(0, nullptr, gpu_clear::target, 0xFF102030, 1.0f, 0);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(0.5f, -0.5f, 1.5f, 0.5f, 2, 2, 0xFFA0B0C0)); // the top-right pixel
    draw_strip();
    gpu_surface_t* big = target(4, 4);
    ASSERT_EQ(device->stretch_rect(level, nullptr, big, nullptr, gpu_texf::point), gpu_ok);
    level->release();
    const std::vector<uint32_t> got = pixels(big);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(got[y * 4 + x], x >= 2 && y < 2 ? 0xFFA0B0C0u : 0xFF102030u) << x << ", " << y;
}

// A DXT1 block: two 5:6:5 end colours, their mixes in thirds, and the index of each texel.
TEST_F(GlTest, S3tcBlocksGiveTheirEndColoursAndMixes) {
    gpu_texture_t* tex = hold(texture(4, 4, 1, 0, gpu_fmt::dxt1));
    const uint16_t c0 = 0xF800, c1 = 0x001F; // red, blue: c0 > c1, four colours
    const uint32_t indices = 0x1B1B1B1B;    // each row 0, 1, 2, 3 (two bits a texel, lowest first)... reversed
    gpu_locked_rect_t locked;
    ASSERT_EQ(tex->lock_rect(0, &locked, nullptr, 0), gpu_ok);
    uint8_t block[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8)};
    std::memcpy(block + 4, &indices, 4);
    std::memcpy(locked.bits, block, 8);
    tex->unlock_rect(0);

    gpu_surface_t* t = target(4, 4);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(textured, {sampler_constant("QOR_TEXTURE_DIFFUSE", 0)}));
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_texture(0, tex);
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4));
    draw_strip();
    device->set_texture(0, nullptr);
    // 0x1B = 00 01 10 11 from the lowest bits: texels 0..3 of a row take indices 3, 2, 1, 0.
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    const uint32_t two_thirds_red = 0xFFAA0055, one_third_red = 0xFF5500AA;
    const uint32_t by_index[4] = {red, blue, two_thirds_red, one_third_red};
    const std::vector<uint32_t> got = pixels(t);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_TRUE(near_colour(got[i], by_index[3 - i % 4])) << "texel " << i;
}
