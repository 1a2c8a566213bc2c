// A draw carries out only what changed since the last one (render-state groups, samplers, the vertex
// layout): each case here changes one thing between two draws, nothing else, and the second draw must
// show it. Also what changes states behind the draws' backs: a clear's masks, a reset, a texture
// released and another made, another device drawing in between.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "gl_test_fixture.h"

using namespace platform;

namespace {

// Empty when every channel is within 2 of the wanted one.
std::string differs(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 2) {
            char text[48];
            std::snprintf(text, sizeof text, "got 0x%08X, want 0x%08X", unsigned(got), unsigned(want));
            return text;
        }
    return {};
}

// The platform's numbers of the blend factors and compare functions the cases set.
namespace gpu_blend {
constexpr uint32_t zero = 1, one = 2;
}
namespace gpu_cmp {
constexpr uint32_t never = 1, equal = 3, lessequal = 4, greater = 5;
}

constexpr uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF, black = 0xFF000000;

} // namespace

class GlDrawChanges : public GlTest {
protected:
    // A 2 x 1 target with a depth-stencil surface, shaders of the vertices' colour, cleared black.
    void SetUp() override {
        GlTest::SetUp();
        target_ = target(2, 1);
        gpu_surface_t* depth = nullptr;
        ASSERT_EQ(device->create_depth_stencil_surface(2, 1, gpu_fmt::d24s8, 0, 0, 0, &depth), gpu_ok);
        device->set_depth_stencil_surface(hold(depth));
        device->set_vertex_shader(vertex_shader(pass_through));
        device->set_pixel_shader(pixel_shader(vertex_colour));
        device->set_render_state(gpu_rs::cullmode, 1);
        ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target | gpu_clear::zbuffer | gpu_clear::stencil, black, 1.0f, 0),
                  gpu_ok);
    }

    // The whole target in one colour at depth 0.5, drawn; its two pixels.
    std::vector<uint32_t> draw(uint32_t colour) {
        bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 0.5f, 2, 1, colour));
        draw_strip();
        return pixels(target_);
    }

    gpu_surface_t* target_ = nullptr;
};

// Each case: states set before the first draw (of `first`), one change, the second draw (of white);
// the pixels the second must leave, which differ from what it leaves where the change is not carried
// out.
TEST_F(GlDrawChanges, AStateSetBetweenTwoDrawsTakesEffect) {
    namespace rs = gpu_rs;
    struct case_t {
        const char* name;
        std::function<void(gpu_device_t&)> before, change;
        uint32_t first;
        std::array<uint32_t, 2> want;
    };
    const rect_t left{0, 0, 1, 1};
    const case_t cases[] = {
        {"blending on (one, one)", {},
         [](gpu_device_t& d) {
             d.set_render_state(rs::alphablendenable, 1);
             d.set_render_state(rs::srcblend, gpu_blend::one);
             d.set_render_state(rs::destblend, gpu_blend::one);
         },
         0xFF800000, {0xFFFFFFFF, 0xFFFFFFFF}},
        {"the source's blend factor", [](gpu_device_t& d) {
             d.set_render_state(rs::alphablendenable, 1);
             d.set_render_state(rs::srcblend, gpu_blend::zero);
             d.set_render_state(rs::destblend, gpu_blend::one);
         },
         [](gpu_device_t& d) { d.set_render_state(rs::srcblend, gpu_blend::one); }, black, {white, white}},
        {"depth function greater", {}, [](gpu_device_t& d) { d.set_render_state(rs::zfunc, gpu_cmp::greater); },
         red, {red, red}},
        {"depth writes off, then a test of equal", [](gpu_device_t& d) { d.set_render_state(rs::zwriteenable, 0); },
         [](gpu_device_t& d) { d.set_render_state(rs::zfunc, gpu_cmp::equal); }, red, {red, red}},
        {"stencil on, never passing", [](gpu_device_t& d) { d.set_render_state(rs::stencilfunc, gpu_cmp::never); },
         [](gpu_device_t& d) { d.set_render_state(rs::stencilenable, 1); }, red, {red, red}},
        {"culling the clockwise quad", {}, [](gpu_device_t& d) { d.set_render_state(rs::cullmode, 2); }, red,
         {red, red}},
        {"a depth bias behind the first draw", [](gpu_device_t& d) { d.set_render_state(rs::zfunc, gpu_cmp::lessequal); },
         [](gpu_device_t& d) { d.set_render_state(rs::depthbias, float_bits(0.25f)); }, red, {red, red}},
        {"colour writes of blue alone", {}, [](gpu_device_t& d) { d.set_render_state(rs::colorwriteenable, 0x4); },
         red, {0xFFFF00FF, 0xFFFF00FF}},
        {"the scissor test on", [&](gpu_device_t& d) { d.set_scissor_rect(&left); },
         [](gpu_device_t& d) { d.set_render_state(rs::scissortestenable, 1); }, red, {white, red}},
        {"the scissor rectangle moved", [&](gpu_device_t& d) {
             d.set_scissor_rect(&left);
             d.set_render_state(rs::scissortestenable, 1);
         },
         [](gpu_device_t& d) {
             const rect_t right{1, 0, 2, 1};
             d.set_scissor_rect(&right);
         },
         red, {red, white}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // Every state at its default again, the depth and stencil cleared.
        for (uint32_t s = 0; s < gpu_render_state_slots; ++s)
            if (gpu_render_state_exists(s)) {
                ASSERT_EQ(device->set_render_state(s, gpu_render_state_default(s, false)), gpu_ok) << s;
            }
        device->set_render_state(rs::cullmode, 1);
        device->set_render_state(rs::zenable, 1);
        const rect_t whole{0, 0, 2, 1};
        device->set_scissor_rect(&whole);
        ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target | gpu_clear::zbuffer | gpu_clear::stencil, black, 1.0f, 0),
                  gpu_ok);
        if (c.before)
            c.before(*device);
        const std::vector<uint32_t> first = draw(c.first);
        if (c.first != black) {
            EXPECT_EQ(differs(first[0], c.first), "") << "the first draw";
        }
        c.change(*device);
        const std::vector<uint32_t> second = draw(white);
        EXPECT_EQ(differs(second[0], c.want[0]), "") << "the second draw, left";
        EXPECT_EQ(differs(second[1], c.want[1]), "") << "the second draw, right";
    }
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
}

// A clear writes every channel whatever the masks: the draw after it keeps its own.
TEST_F(GlDrawChanges, ADrawAfterAClearKeepsItsMasks) {
    device->set_render_state(gpu_rs::colorwriteenable, 0x4);
    draw(white);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, red, 1.0f, 0), gpu_ok);
    EXPECT_EQ(differs(draw(white)[0], 0xFFFF00FF), "");
}

// Samplers: a stage's filter, and its texture, changed between two draws; a texture released and
// another made in its place (the same address, where the allocator gives it back).
TEST_F(GlDrawChanges, ASamplerOrTextureSetBetweenTwoDrawsTakesEffect) {
    const auto paint = [&](gpu_texture_t* t, std::vector<uint32_t> texels) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(t->lock_rect(0, &locked, nullptr, 0), gpu_ok);
        std::memcpy(locked.bits, texels.data(), texels.size() * 4);
        t->unlock_rect(0);
    };
    gpu_texture_t* red_green = hold(texture(2, 1));
    paint(red_green, {red, green});
    gpu_texture_t* blue_texture = texture(2, 1); // released in the test
    paint(blue_texture, {blue, blue});
    gpu_surface_t* one = target(1, 1);
    device->set_pixel_shader(pixel_shader(textured, {sampler_constant("QOR_TEXTURE_DIFFUSE", 0)}));
    device->set_sampler_state(0, gpu_samp::min_filter, gpu_texf::point);
    device->set_sampler_state(0, gpu_samp::mag_filter, gpu_texf::point);
    device->set_texture(0, red_green);
    bind_vertices(rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 1, 1));
    const auto drawn = [&] {
        draw_strip();
        return pixels(one)[0];
    };
    // The one pixel's centre reads u = 0.5, between the texels: the second under point filtering.
    EXPECT_EQ(differs(drawn(), green), "") << "point";
    device->set_sampler_state(0, gpu_samp::mag_filter, gpu_texf::linear);
    device->set_sampler_state(0, gpu_samp::min_filter, gpu_texf::linear);
    EXPECT_EQ(differs(drawn(), 0xFF808000), "") << "linear";
    device->set_texture(0, blue_texture);
    EXPECT_EQ(differs(drawn(), blue), "") << "another texture";

    device->set_texture(0, nullptr);
    blue_texture->release();
    gpu_texture_t* made = texture(2, 1);
    paint(made, {white, white});
    device->set_texture(0, made);
    EXPECT_EQ(differs(drawn(), white), "") << "a texture made after one was released";
    device->set_texture(0, nullptr);
    made->release();
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
}

// The vertex layout: the declaration, and a stream's offset, changed between two draws.
TEST_F(GlDrawChanges, ADeclarationOrStreamSetBetweenTwoDrawsTakesEffect) {
    EXPECT_EQ(differs(draw(red)[0], red), "");
    // The colour read from a stream of its own instead: blue.
    gpu_vertex_buffer_t* colours = nullptr;
    ASSERT_EQ(device->create_vertex_buffer(16, gpu_usage::write_only, 0, gpu_pool::managed, &colours), gpu_ok);
    hold(colours);
    void* to = nullptr;
    ASSERT_EQ(colours->lock(0, 16, &to, 0), gpu_ok);
    const uint32_t four_blue[4] = {blue, blue, blue, blue};
    std::memcpy(to, four_blue, 16);
    colours->unlock();
    namespace t = gpu_decltype;
    namespace u = gpu_declusage;
    const gpu_vertex_element_t elements[] = {{0, 0, t::float4, 0, u::position, 0},
                                             {0, 16, t::float2, 0, u::texcoord, 0},
                                             {1, 0, t::d3dcolor, 0, u::color, 0},
                                             gpu_decl_end};
    gpu_vertex_declaration_t* apart = nullptr;
    ASSERT_EQ(device->create_vertex_declaration(elements, &apart), gpu_ok);
    hold(apart);
    device->set_stream_source(1, colours, 0, 4);
    draw_strip();
    EXPECT_EQ(differs(pixels(target_)[0], red), "") << "stream 1 bound, the declaration's colour in stream 0";
    device->set_vertex_declaration(apart);
    draw_strip();
    EXPECT_EQ(differs(pixels(target_)[0], blue), "") << "the colour from stream 1";
    device->set_stream_source(1, nullptr, 0, 0);

    // Two rectangles in one buffer, the second read from the stream's offset.
    std::vector<vertex_t> both = rectangle(-0.5f, -0.5f, 1.5f, 0.5f, 2, 1, green);
    const std::vector<vertex_t> second = rectangle(-0.5f, -0.5f, 1.5f, 0.5f, 2, 1, blue);
    both.insert(both.end(), second.begin(), second.end());
    bind_vertices(both);
    draw_strip();
    EXPECT_EQ(differs(pixels(target_)[0], green), "") << "the first rectangle";
    device->set_stream_source(0, device->state().streams[0].buffer, 4 * sizeof(vertex_t), sizeof(vertex_t));
    draw_strip();
    EXPECT_EQ(differs(pixels(target_)[0], blue), "") << "the second, from the stream's offset";
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
}

// Drawn into the back buffer alone, so that the device can be reset (a reset wants no default-pool
// object alive).
class GlDrawChangesBackBuffer : public GlTest {
protected:
    // The back buffer cleared to `clear`, then the whole of it drawn in `colour` with the vertices'
    // colour, the render states as they are; its first pixel.
    uint32_t draw_whole(gpu_device_t* d, uint32_t clear, uint32_t colour) {
        EXPECT_EQ(d->clear(0, nullptr, gpu_clear::target, clear, 1.0f, 0), gpu_ok);
        const uint32_t w = d->present_parameters().back_buffer_width, h = d->present_parameters().back_buffer_height;
        gpu_device_t* fixture_device = device;
        device = d; // bind_vertices and the shaders' makers work on `device`
        d->set_vertex_shader(vertex_shader(pass_through));
        d->set_pixel_shader(pixel_shader(vertex_colour));
        bind_vertices(rectangle(0, 0, float(w), float(h), w, h, colour));
        device = fixture_device;
        EXPECT_EQ(d->begin_scene(), gpu_ok);
        EXPECT_EQ(d->draw_primitive(gpu_pt::triangle_strip, 0, 2), gpu_ok);
        EXPECT_EQ(d->end_scene(), gpu_ok);
        return executor->read_pixels(*d->back_buffer())[0];
    }

    static void additive(gpu_device_t* d) {
        d->set_render_state(gpu_rs::alphablendenable, 1);
        d->set_render_state(gpu_rs::srcblend, gpu_blend::one);
        d->set_render_state(gpu_rs::destblend, gpu_blend::one);
    }
};

// A reset puts every state at its default: the draw after it does not blend, whatever the draw before
// it left in GL.
TEST_F(GlDrawChangesBackBuffer, ADrawAfterAResetHasTheDefaultStates) {
    additive(device);
    ASSERT_EQ(differs(draw_whole(device, blue, red), 0xFFFF00FF), "") << "blended before the reset";
    gpu_present_parameters_t p = params;
    ASSERT_EQ(device->reset(&p), gpu_ok);
    EXPECT_EQ(differs(draw_whole(device, blue, green), green), "") << "after the reset";
}

// Two devices on one backend: a draw of one after the other's carries out its own states, though none
// of them was set since its own last draw.
TEST_F(GlDrawChangesBackBuffer, ADrawAfterAnotherDevicesDrawHasItsOwnStates) {
    gpu_device_t* other = nullptr;
    gpu_present_parameters_t p = windowed(window);
    ASSERT_EQ(adapter->create_device(0, gpu_devtype::hal, window, gpu_behavior::hardware_vertex_processing, &p, &other),
              gpu_ok);
    EXPECT_EQ(differs(draw_whole(other, blue, green), green), "") << "the other device's first draw";
    additive(device);
    EXPECT_EQ(differs(draw_whole(device, blue, red), 0xFFFF00FF), "") << "this device's, blended";
    EXPECT_EQ(differs(draw_whole(other, blue, green), green), "") << "the other's again, not blended";
    other->release();
}
