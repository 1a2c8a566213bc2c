// A texture of a plain depth format compares when a shader reads it, as the platform's drivers make the
// hardware shadow map: the coordinate's z against the stored depth, 1 where it is not beyond it, else 0,
// in every channel, filtered between texels under a linear filter; texldp divides by w first. The
// vendor's depth texture (INTZ) reads the depth itself. Each depth texture here holds 0.25 in its left
// half and 0.75 in its right half, read with a z of 0.5.
#include <cstdio>

#include "gl_test_fixture.h"

using namespace platform;

namespace {

// texld at (u, v) with z = c0.x.
constexpr const char* read_ps = R"(ps_3_0
dcl_texcoord0 v0
dcl_2d s0
mov r1, v0
mov r1.z, c0.x
texld r0, r1, s0
mov oC0, r0
)";

// texldp of (u w, v w, z w, w) with z = c0.x and w = c0.y.
constexpr const char* project_ps = R"(ps_3_0
dcl_texcoord0 v0
dcl_2d s0
mov r1.xy, v0
mov r1.z, c0.x
mov r1.w, c0.y
mul r1.xyz, r1, c0.y
texldp r0, r1, s0
mov oC0, r0
)";

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(v));
    return text;
}

testing::AssertionResult within(uint32_t got, uint32_t want, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > tolerance)
            return ::testing::AssertionFailure() << "got " << hex(got) << ", want " << hex(want);
    return ::testing::AssertionSuccess();
}

// One value in all four channels.
uint32_t grey(uint32_t v) { return v << 24 | v << 16 | v << 8 | v; }

} // namespace

class GlDepthCompare : public GlTest {
protected:
    // A 4 x 1 depth texture of the format, 0.25 in texels 0 and 1, 0.75 in texels 2 and 3, on stage 0.
    gpu_texture_t* depth_texture(uint32_t format) {
        gpu_texture_t* t = hold(texture(4, 1, 1, gpu_usage::depth_stencil, format, gpu_pool::default_pool));
        if (!t)
            return nullptr;
        gpu_surface_t* level = nullptr;
        EXPECT_EQ(t->get_surface_level(0, &level), gpu_ok);
        hold(level);
        target(4, 1);
        device->set_depth_stencil_surface(level);
        const rect_t left{0, 0, 2, 1}, right{2, 0, 4, 1};
        device->clear(1, &left, gpu_clear::zbuffer, 0, 0.25f, 0);
        device->clear(1, &right, gpu_clear::zbuffer, 0, 0.75f, 0);
        device->set_depth_stencil_surface(nullptr);
        device->set_texture(0, t);
        return t;
    }

    // An 8 x 1 target read through the pixel shader with the texture's four texels stretched over it.
    std::vector<uint32_t> read(gpu_pixel_shader_t* ps, uint32_t filter) {
        gpu_surface_t* t = target(8, 1);
        device->clear(0, nullptr, gpu_clear::target, 0x12345678, 1.0f, 0);
        device->set_vertex_shader(vertex_shader_code(assembled(assembled_pass_vs)));
        device->set_pixel_shader(ps);
        device->set_render_state(gpu_rs::cullmode, 1);
        for (uint32_t state : {gpu_samp::min_filter, gpu_samp::mag_filter})
            device->set_sampler_state(0, state, filter);
        device->set_sampler_state(0, gpu_samp::address_u, 3);
        device->set_sampler_state(0, gpu_samp::address_v, 3);
        const float z_and_w[4] = {0.5f, 2.0f, 0.0f, 0.0f};
        device->set_pixel_shader_constant_f(0, z_and_w, 1);
        bind_vertices(rectangle(-0.5f, -0.5f, 7.5f, 0.5f, 8, 1));
        draw_strip();
        return pixels(t);
    }
};

// Pixel i of 8 reads at texel (i - 0.5) / 2: point filtering takes texel i / 2, linear filtering mixes the
// comparisons of its two texels (pixels 3 and 4 a quarter and three quarters of the way over).
TEST_F(GlDepthCompare, DepthFormatsCompareTheCoordinatesDepthWithTheStoredOne) {
    const uint32_t point[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    const uint32_t linear[8] = {0, 0, 0, 64, 191, 255, 255, 255};
    for (uint32_t format : {gpu_fmt::d16, gpu_fmt::d16_lockable, gpu_fmt::d24x8, gpu_fmt::d24s8, gpu_fmt::d32,
                            gpu_fmt::d24fs8, gpu_fmt::d32f_lockable}) {
        ASSERT_EQ(adapter->check_device_format(0, gpu_devtype::hal, gpu_fmt::x8r8g8b8, gpu_usage::depth_stencil,
                                               gpu_rtype::texture, format),
                  gpu_ok)
            << format;
        ASSERT_NE(depth_texture(format), nullptr) << format;
        for (const char* ps : {read_ps, project_ps}) {
            gpu_pixel_shader_t* shader = pixel_shader_code(assembled(ps));
            const std::vector<uint32_t> by_point = read(shader, gpu_texf::point);
            const std::vector<uint32_t> by_linear = read(shader, gpu_texf::linear);
            ASSERT_EQ(by_point.size(), 8u);
            for (uint32_t i = 0; i < 8; ++i) {
                EXPECT_TRUE(within(by_point[i], grey(point[i]))) << "format " << format << ", point, pixel " << i << "\n" << ps;
                EXPECT_TRUE(within(by_linear[i], grey(linear[i]))) << "format " << format << ", linear, pixel " << i << "\n" << ps;
            }
        }
        device->set_texture(0, nullptr);
    }
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
    EXPECT_EQ(executor->counters().skipped_draws, 0u);
}

// INTZ reads its depth in every channel; the other vendor formats are not offered.
TEST_F(GlDepthCompare, TheVendorDepthTextureReadsItsDepth) {
    for (uint32_t format : {gpu_fmt::df24, gpu_fmt::rawz})
        EXPECT_EQ(adapter->check_device_format(0, gpu_devtype::hal, gpu_fmt::x8r8g8b8, gpu_usage::depth_stencil,
                                               gpu_rtype::texture, format),
                  gpu_err_not_available);
    ASSERT_NE(depth_texture(gpu_fmt::intz), nullptr);
    const std::vector<uint32_t> got = read(pixel_shader_code(assembled(read_ps)), gpu_texf::point);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(within(got[i], grey(i < 4 ? 64 : 191))) << "pixel " << i;
    device->set_texture(0, nullptr);
}

// Code that carries a program of ours reads a texture that compares from its token stream (the program
// samples a plain 2D sampler, which a texture that compares cannot be read through): the comparison.
// Bound to a colour texture the same shader draws with its program.
TEST_F(GlDepthCompare, ProgramsBesideATokenStreamCompareFromTheStream) {
    shader_program_t program;
    program.vertex = false;
    program.text = "#version 330\nuniform sampler2D QOR_TEXTURE_DIFFUSE;\nin vec4 kd_v_TEXCOORD0;\n"
                   "layout(location = 0) out vec4 kd_color0;\nvoid main()\n{\n"
                   "    kd_color0 = texture(QOR_TEXTURE_DIFFUSE, kd_v_TEXCOORD0.xy) * vec4(0.0, 0.0, 1.0, 1.0);\n}\n";
    // The sampler's name in the constant table, by which the program's sampler is bound.
    const std::vector<uint8_t> stream = assembled(std::string("// Registers:\n"
                                                              "//   Name                Reg   Size\n"
                                                              "//   ------------------- ----- ----\n"
                                                              "//   QOR_TEXTURE_DIFFUSE s0       1\n") +
                                                  read_ps);
    std::vector<uint8_t> code(stream.begin(), stream.begin() + 4);
    const std::vector<uint8_t> block = shader_program_write(program);
    const uint32_t head[2] = {0xFFFEu | uint32_t(1 + block.size() / 4) << 16, shader_program_fourcc};
    code.insert(code.end(), reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 8);
    code.insert(code.end(), block.begin(), block.end());
    code.insert(code.end(), stream.begin() + 4, stream.end());
    gpu_pixel_shader_t* shader = pixel_shader_code(code);

    ASSERT_NE(depth_texture(gpu_fmt::d24s8), nullptr);
    std::vector<uint32_t> got = read(shader, gpu_texf::point);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(within(got[i], grey(i < 4 ? 0 : 255))) << "pixel " << i;

    gpu_texture_t* colour = hold(texture(1, 1));
    gpu_locked_rect_t locked;
    ASSERT_EQ(colour->lock_rect(0, &locked, nullptr, 0), gpu_ok);
    const uint32_t white = 0xFFFFFFFF;
    std::memcpy(locked.bits, &white, 4);
    colour->unlock_rect(0);
    device->set_texture(0, colour);
    got = read(shader, gpu_texf::point);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], 0xFF0000FFu) << "pixel " << i << ": the program's blue";
    device->set_texture(0, nullptr);
}
