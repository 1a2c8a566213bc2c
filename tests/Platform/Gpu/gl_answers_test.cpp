// What the drawing backend does not carry out, the adapter answers no to, as a driver without it
// answers: multisample types the context does not draw exactly, the W-buffer, dithering, cylindrical
// wrapping, the second source colour's blend factors, mirror-once addressing without the context's
// mode, declaration methods that tessellate, a copy between depth surfaces of two formats. What it takes
// it draws as the platform does: depth biases in every fill mode, 32-bit and float depths kept as such.
#include <cstring>

#include "gl_test_fixture.h"

using namespace platform;

namespace {

// The depth c0.x written by the pixel shader, green.
constexpr const char* depth_ps = R"(ps_3_0
def c1, 0, 1, 0, 1
mov oDepth, c0.x
mov oC0, c1
)";

constexpr const char* pass_vs = R"(vs_3_0
dcl_position v0
dcl_position o0
mov o0, v0
)";

} // namespace

// The multisample types offered for a format are the sample counts GL draws its surfaces with exactly.
TEST_F(GlTest, MultisampleTypesAreThoseTheContextDrawsExactly) {
    for (uint32_t format : {gpu_fmt::a8r8g8b8, gpu_fmt::d24x8, gpu_fmt::a16b16g16r16f}) {
        const GLenum internal = format == gpu_fmt::a8r8g8b8 ? GL_RGBA8
                                : format == gpu_fmt::d24x8  ? GL_DEPTH24_STENCIL8
                                                            : GL_RGBA16F;
        GLint count = 0;
        glGetInternalformativ(GL_RENDERBUFFER, internal, GL_NUM_SAMPLE_COUNTS, 1, &count);
        std::vector<GLint> counts(size_t(std::max(count, 0)));
        if (count > 0)
            glGetInternalformativ(GL_RENDERBUFFER, internal, GL_SAMPLES, count, counts.data());
        for (uint32_t type = 1; type <= 16; ++type) {
            const bool exact = type >= 2 && std::find(counts.begin(), counts.end(), GLint(type)) != counts.end();
            EXPECT_EQ(gpu_succeeded(adapter->check_device_multi_sample_type(0, gpu_devtype::hal, format, 1, type,
                                                                            nullptr)),
                      exact)
                << "format " << format << ", type " << type;
            gpu_surface_t* s = nullptr;
            const gpu_result made = format == gpu_fmt::d24x8
                                        ? device->create_depth_stencil_surface(4, 4, format, type, 0, 0, &s)
                                        : device->create_render_target(4, 4, format, type, 0, 0, &s);
            EXPECT_EQ(gpu_succeeded(made), exact) << "format " << format << ", type " << type;
            if (s)
                s->release();
        }
    }
}

// A W-buffer, dithering and antialiased lines are not offered, and their states draw as a driver without
// them draws: the z-buffer, no dithering, aliased lines.
TEST_F(GlTest, TheCapsAnswerNoToWhatIsDrawnWithoutIt) {
    gpu_caps_t caps;
    ASSERT_EQ(device->get_device_caps(&caps), gpu_ok);
    EXPECT_EQ(caps.raster_caps & (gpu_cap::wbuffer | gpu_cap::dither), 0u);
    EXPECT_NE(caps.raster_caps & gpu_cap::depth_bias, 0u);
    EXPECT_EQ(caps.line_caps & gpu_cap::line_antialias, 0u);
    EXPECT_EQ(caps.src_blend_caps & (gpu_cap::blend_src_color2 | gpu_cap::blend_inv_src_color2), 0u);
    EXPECT_EQ(caps.dev_caps & (gpu_cap::n_patches | gpu_cap::rt_patches), 0u);

    // A gradient on a 16-bit target, then one square in front of another: each state's pixels are its
    // counterpart's.
    const auto draw = [&](uint32_t state, uint32_t value) {
        gpu_surface_t* t = target(16, 4, gpu_fmt::r5g6b5);
        gpu_surface_t* depth = nullptr;
        EXPECT_EQ(device->create_depth_stencil_surface(16, 4, gpu_fmt::d24x8, 0, 0, 0, &depth), gpu_ok);
        hold(depth);
        device->set_depth_stencil_surface(depth);
        device->set_vertex_shader(vertex_shader(pass_through));
        device->set_pixel_shader(pixel_shader(vertex_colour));
        device->set_render_state(gpu_rs::cullmode, 1);
        EXPECT_EQ(device->set_render_state(state, value), gpu_ok);
        device->set_render_state(gpu_rs::zenable, state == gpu_rs::zenable ? value : 1);
        device->clear(0, nullptr, gpu_clear::target | gpu_clear::zbuffer, 0xFF000000, 1.0f, 0);
        std::vector<vertex_t> v = rectangle(-0.5f, -0.5f, 15.5f, 3.5f, 16, 4, 0xFF000000, 0.25f);
        v[1].color = v[3].color = 0xFFFFFFFF;
        bind_vertices(v);
        draw_strip();
        bind_vertices(rectangle(3.5f, -0.5f, 7.5f, 3.5f, 16, 4, 0xFFFF0000, 0.75f)); // behind
        draw_strip();
        device->set_render_state(state, 0);
        device->set_depth_stencil_surface(nullptr);
        return pixels(t);
    };
    const std::vector<uint32_t> z = draw(gpu_rs::zenable, 1), w = draw(gpu_rs::zenable, 2);
    EXPECT_EQ(w, z) << "ZENABLE = USEW draws as TRUE";
    EXPECT_NE(z[4] & 0xFF00, 0u) << "the gradient in front";
    EXPECT_EQ(draw(gpu_rs::ditherenable, 1), draw(gpu_rs::ditherenable, 0)) << "DITHERENABLE";
    EXPECT_EQ(draw(gpu_rs::antialiasedlineenable, 1), draw(gpu_rs::antialiasedlineenable, 0));
}

// Values the adapter does not carry out are refused: cylindrical wrapping, the second source colour's
// factors, adaptive tessellation, declaration methods other than the default.
TEST_F(GlTest, WhatIsNotCarriedOutIsRefused) {
    const uint64_t before = device->counters().refused;
    for (uint32_t wrap = 0; wrap < 16; ++wrap) {
        const uint32_t state = wrap < 8 ? gpu_rs::wrap0 + wrap : gpu_rs::wrap8 + wrap - 8;
        EXPECT_EQ(device->set_render_state(state, 1), gpu_err_invalid_call) << state;
        EXPECT_EQ(device->set_render_state(state, 0), gpu_ok) << state;
    }
    for (uint32_t state : {gpu_rs::srcblend, gpu_rs::destblend, gpu_rs::srcblendalpha, gpu_rs::destblendalpha})
        for (uint32_t factor : {16u, 17u})
            EXPECT_EQ(device->set_render_state(state, factor), gpu_err_invalid_call) << state << " " << factor;
    EXPECT_EQ(device->set_render_state(gpu_rs::enableadaptivetessellation, 1), gpu_err_invalid_call);
    for (uint8_t method = 1; method <= 6; ++method) {
        const gpu_vertex_element_t elements[] = {{0, 0, gpu_decltype::float4, method, gpu_declusage::position, 0},
                                                 gpu_decl_end};
        gpu_vertex_declaration_t* decl = nullptr;
        EXPECT_EQ(device->create_vertex_declaration(elements, &decl), gpu_err_invalid_call) << int(method);
    }
    EXPECT_EQ(device->counters().refused, before + 16 + 8 + 1 + 6);
}

// Depth surfaces copy only into their own format; GL copies them as they are.
TEST_F(GlTest, DepthCopiesKeepTheirFormat) {
    gpu_surface_t *d16 = nullptr, *d24 = nullptr, *other = nullptr;
    ASSERT_EQ(device->create_depth_stencil_surface(4, 4, gpu_fmt::d16, 0, 0, 0, &d16), gpu_ok);
    hold(d16);
    ASSERT_EQ(device->create_depth_stencil_surface(4, 4, gpu_fmt::d24s8, 0, 0, 0, &d24), gpu_ok);
    hold(d24);
    ASSERT_EQ(device->create_depth_stencil_surface(4, 4, gpu_fmt::d24s8, 0, 0, 0, &other), gpu_ok);
    hold(other);
    EXPECT_EQ(device->stretch_rect(d16, nullptr, d24, nullptr, gpu_texf::none), gpu_err_invalid_call);
    EXPECT_EQ(device->stretch_rect(d24, nullptr, other, nullptr, gpu_texf::none), gpu_ok);
}

// A depth bias moves triangles drawn as lines and as points as it moves filled ones: a square drawn again
// at its own depth passes a LESS test only when pulled nearer.
TEST_F(GlTest, DepthBiasesMoveEveryFillMode) {
    gpu_surface_t* t = target(8, 8);
    gpu_surface_t* depth = nullptr;
    ASSERT_EQ(device->create_depth_stencil_surface(8, 8, gpu_fmt::d24x8, 0, 0, 0, &depth), gpu_ok);
    hold(depth);
    device->set_depth_stencil_surface(depth);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_render_state(gpu_rs::zenable, 1);
    for (uint32_t fill : {3u, 2u, 1u}) {
        for (float bias : {0.0f, -0.01f}) {
            device->clear(0, nullptr, gpu_clear::target | gpu_clear::zbuffer, 0xFF000000, 1.0f, 0);
            device->set_render_state(gpu_rs::fillmode, 3);
            device->set_render_state(gpu_rs::zfunc, 8);
            device->set_render_state(gpu_rs::depthbias, 0);
            bind_vertices(rectangle(1.0f, 1.0f, 6.0f, 6.0f, 8, 8, 0xFF0000FF, 0.5f));
            draw_strip();
            device->set_render_state(gpu_rs::fillmode, fill);
            device->set_render_state(gpu_rs::zfunc, 2); // less
            device->set_render_state(gpu_rs::depthbias, float_bits(bias));
            bind_vertices(rectangle(1.0f, 1.0f, 6.0f, 6.0f, 8, 8, 0xFF00FF00, 0.5f));
            draw_strip();
            const std::vector<uint32_t> got = pixels(t);
            EXPECT_EQ(got[1 * 8 + 1], bias != 0.0f ? 0xFF00FF00u : 0xFF0000FFu) << "fill " << fill << ", bias " << bias;
        }
    }
    device->set_render_state(gpu_rs::fillmode, 3);
    device->set_render_state(gpu_rs::depthbias, 0);
    device->set_depth_stencil_surface(nullptr);
}

// D32 keeps 32 bits of depth and D24FS8 a float depth, where 24 bits would make two depths one: a
// depth 2^-27 beyond another passes a GREATER test.
TEST_F(GlTest, WideDepthFormatsKeepTheirPrecision) {
    for (uint32_t format : {gpu_fmt::d32, gpu_fmt::d24fs8, gpu_fmt::d32f_lockable, gpu_fmt::d24x8}) {
        gpu_surface_t* t = target(2, 2);
        gpu_surface_t* depth = nullptr;
        ASSERT_EQ(device->create_depth_stencil_surface(2, 2, format, 0, 0, 0, &depth), gpu_ok);
        hold(depth);
        device->set_depth_stencil_surface(depth);
        device->set_vertex_shader(vertex_shader_code(assembled(pass_vs)));
        device->set_pixel_shader(pixel_shader_code(assembled(depth_ps)));
        device->set_render_state(gpu_rs::cullmode, 1);
        device->set_render_state(gpu_rs::zenable, 1);
        device->set_render_state(gpu_rs::zfunc, 8);
        device->clear(0, nullptr, gpu_clear::target | gpu_clear::zbuffer, 0xFF000000, 1.0f, 0);
        bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2));
        const float near_depth[4] = {1.0f / (1 << 20), 0, 0, 0}, beyond[4] = {1.0f / (1 << 20) + 1.0f / (1 << 27), 0, 0, 0};
        device->set_pixel_shader_constant_f(0, near_depth, 1);
        draw_strip();
        device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
        device->set_render_state(gpu_rs::zfunc, 5); // greater
        device->set_pixel_shader_constant_f(0, beyond, 1);
        draw_strip();
        EXPECT_EQ(pixels(t)[0], format == gpu_fmt::d24x8 ? 0xFF000000u : 0xFF00FF00u) << "format " << format;
        device->set_depth_stencil_surface(nullptr);
    }
}

// Without the context's mirror-once mode the adapter does not offer it and the device refuses it; with
// it, coordinates are mirrored once about 0, then clamped.
class GlWithoutMirrorOnce : public GlTest {
protected:
    void SetUp() override {
        gl_options.without_mirror_once = true;
        GlTest::SetUp();
    }
};

TEST_F(GlWithoutMirrorOnce, MirrorOnceIsNotOffered) {
    gpu_caps_t caps;
    ASSERT_EQ(device->get_device_caps(&caps), gpu_ok);
    EXPECT_EQ(caps.texture_address_caps & gpu_cap::address_mirror_once, 0u);
    EXPECT_EQ(device->set_sampler_state(0, gpu_samp::address_u, 5), gpu_err_invalid_call);
    EXPECT_EQ(device->set_sampler_state(0, gpu_samp::address_u, 2), gpu_ok);
}

TEST_F(GlTest, MirrorOnceMirrorsAboutZeroThenClamps) {
    gpu_caps_t caps;
    ASSERT_EQ(device->get_device_caps(&caps), gpu_ok);
    ASSERT_NE(caps.texture_address_caps & gpu_cap::address_mirror_once, 0u) << "llvmpipe has the mode";
    gpu_texture_t* tex = hold(texture(4, 1));
    gpu_locked_rect_t locked;
    ASSERT_EQ(tex->lock_rect(0, &locked, nullptr, 0), gpu_ok);
    const uint32_t texels[4] = {0xFF000000, 0xFF550000, 0xFFAA0000, 0xFFFF0000};
    std::memcpy(locked.bits, texels, sizeof texels);
    tex->unlock_rect(0);
    gpu_surface_t* t = target(12, 1);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(textured, {sampler_constant("QOR_TEXTURE_DIFFUSE", 0)}));
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_texture(0, tex);
    device->set_sampler_state(0, gpu_samp::min_filter, gpu_texf::point);
    device->set_sampler_state(0, gpu_samp::mag_filter, gpu_texf::point);
    ASSERT_EQ(device->set_sampler_state(0, gpu_samp::address_u, 5), gpu_ok);
    // u from -1 to 2 over 12 pixels: texel (4u) of pixel i is i - 4 (+ half).
    std::vector<vertex_t> v = rectangle(-0.5f, -0.5f, 11.5f, 0.5f, 12, 1);
    for (vertex_t& each : v)
        each.u = each.u * 3 - 1;
    bind_vertices(v);
    draw_strip();
    const std::vector<uint32_t> got = pixels(t);
    const uint32_t want[12] = {3, 2, 1, 0, 0, 1, 2, 3, 3, 3, 3, 3};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(got[i], texels[want[i]]) << "pixel " << i;
    device->set_texture(0, nullptr);
}
