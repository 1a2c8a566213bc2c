// What the OpenGL backend makes of the device's objects: cube and volume textures (and a stage set to
// none after them), pixels and vertices written after a first draw, constants by register (matrices
// row by row), several targets, a multisampled target resolved, the alpha test, a shader pair made
// ready before its draw, presented frames as pictures; and what it cannot carry out: a shader without
// a program, texture formats GL lacks, a copy GL refuses.
#include <filesystem>
#include <fstream>

#include "Platform/Gpu/gl_formats.h"
#include "Platform/Gpu/gpu_system.h"
#include "gl_test_fixture.h"
#include "support/png_read.h"

using namespace platform;

namespace {

constexpr const char* constant_colour = R"(#version 330
uniform vec4 kd_ps_c[4];
layout(location = 0) out vec4 kd_color0;
void main()
{
    kd_color0 = kd_ps_c[3];
}
)";

// The colour of a cube or volume texture where register 0 points (a direction, a place).
constexpr const char* lookup = "texture(QOR_TEXTURE_DIFFUSE, kd_ps_c[0].xyz)";

void put_texel(const gpu_locked_rect_t& locked, uint32_t x, uint32_t y, uint32_t argb) {
    std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch + x * 4, &argb, 4);
}

} // namespace

TEST_F(GlTest, CubeFacesAndVolumeSlicesAreSampledWhereTheirDirectionsPoint) {
    gpu_cube_texture_t* cube = nullptr;
    ASSERT_EQ(device->create_cube_texture(2, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &cube), gpu_ok);
    hold(cube);
    const uint32_t faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (uint32_t f = 0; f < 6; ++f) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(cube->lock_rect(f, 0, &locked, nullptr, 0), gpu_ok);
        for (uint32_t i = 0; i < 4; ++i)
            put_texel(locked, i % 2, i / 2, faces[f]);
        cube->unlock_rect(f, 0);
    }
    gpu_surface_t* t = target(2, 2);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(sampling_shader("samplerCube", lookup, "direction"));
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_texture(0, cube);
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2));
    const float directions[6][4] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}};
    for (uint32_t f = 0; f < 6; ++f) {
        device->set_pixel_shader_constant_f(0, directions[f], 1);
        draw_strip();
        for (uint32_t p : pixels(t))
            EXPECT_EQ(p, faces[f]) << "face " << f;
    }

    gpu_volume_texture_t* volume = nullptr;
    ASSERT_EQ(device->create_volume_texture(2, 2, 4, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &volume), gpu_ok);
    hold(volume);
    gpu_locked_box_t box;
    ASSERT_EQ(volume->lock_box(0, &box, nullptr, 0), gpu_ok);
    for (uint32_t z = 0; z < 4; ++z)
        for (uint32_t i = 0; i < 4; ++i)
            std::memcpy(static_cast<uint8_t*>(box.bits) + size_t(z) * box.slice_pitch + (i / 2) * box.row_pitch +
                            (i % 2) * 4,
                        &faces[z], 4);
    volume->unlock_box(0);
    device->set_pixel_shader(sampling_shader("sampler3D", lookup, "at"));
    device->set_texture(0, volume);
    device->set_sampler_state(0, gpu_samp::min_filter, gpu_texf::point);
    device->set_sampler_state(0, gpu_samp::mag_filter, gpu_texf::point);
    for (uint32_t z = 0; z < 4; ++z) {
        const float at[4] = {0.5f, 0.5f, (float(z) + 0.5f) / 4.0f, 0};
        device->set_pixel_shader_constant_f(0, at, 1);
        draw_strip();
        for (uint32_t p : pixels(t))
            EXPECT_EQ(p, faces[z]) << "slice " << z;
    }
    device->set_texture(0, nullptr);
}

// A stage set to no texture reads the empty texture (0, 0, 0, 1) whatever its sampler's type, not the
// cube or volume texture an earlier draw left on the stage.
TEST_F(GlTest, AStageSetToNoTextureSamplesNothingWhateverTheSamplerType) {
    gpu_cube_texture_t* cube = nullptr;
    ASSERT_EQ(device->create_cube_texture(1, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &cube), gpu_ok);
    hold(cube);
    for (uint32_t f = 0; f < 6; ++f) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(cube->lock_rect(f, 0, &locked, nullptr, 0), gpu_ok);
        put_texel(locked, 0, 0, 0xFFFF0000);
        cube->unlock_rect(f, 0);
    }
    gpu_volume_texture_t* volume = nullptr;
    ASSERT_EQ(device->create_volume_texture(1, 1, 1, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &volume), gpu_ok);
    hold(volume);
    gpu_locked_box_t box;
    ASSERT_EQ(volume->lock_box(0, &box, nullptr, 0), gpu_ok);
    const uint32_t red = 0xFFFF0000;
    std::memcpy(box.bits, &red, 4);
    volume->unlock_box(0);

    const struct {
        const char* sampler;
        gpu_base_texture_t* texture;
    } cases[] = {{"samplerCube", cube}, {"sampler3D", volume}};
    gpu_surface_t* t = target(2, 2);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2));
    const float at[4] = {0.5f, 0.5f, 0.5f, 0};
    device->set_pixel_shader_constant_f(0, at, 1);
    for (const auto& c : cases) {
        device->set_pixel_shader(sampling_shader(c.sampler, lookup, "at"));
        device->set_texture(0, c.texture);
        draw_strip();
        for (uint32_t p : pixels(t))
            ASSERT_EQ(p, 0xFFFF0000) << c.sampler << " with its texture";
        device->set_texture(0, nullptr);
        draw_strip();
        for (uint32_t p : pixels(t))
            EXPECT_EQ(p, 0xFF000000) << c.sampler << " with none";
    }
}

// What is written after a first draw is what the next draw reads: a texture's pixels, a static
// buffer's vertices, and the dynamic buffer's batches (no-overwrite after a discard, and a discard again).
TEST_F(GlTest, WritesAfterADrawReachTheNextDraw) {
    gpu_texture_t* tex = hold(texture(1, 1));
    const auto paint = [&](uint32_t argb) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(tex->lock_rect(0, &locked, nullptr, 0), gpu_ok);
        put_texel(locked, 0, 0, argb);
        tex->unlock_rect(0);
    };
    gpu_surface_t* t = target(4, 1);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(textured, {sampler_constant("QOR_TEXTURE_DIFFUSE", 0)}));
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_texture(0, tex);
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 0.5f, 4, 1));
    paint(0xFFFF0000);
    draw_strip();
    EXPECT_EQ(pixels(t)[0], 0xFFFF0000u);
    paint(0xFF0000FF);
    draw_strip();
    EXPECT_EQ(pixels(t)[0], 0xFF0000FFu);
    device->set_texture(0, nullptr);

    // The dynamic buffer: one batch a pixel.
    gpu_vertex_buffer_t* dynamic = nullptr;
    ASSERT_EQ(device->create_vertex_buffer(4096, gpu_usage::dynamic | gpu_usage::write_only, 0, gpu_pool::default_pool,
                                           &dynamic),
              gpu_ok);
    hold(dynamic);
    device->set_pixel_shader(pixel_shader(vertex_colour));
    uint32_t offset = 0;
    const auto batch = [&](uint32_t x, uint32_t color, bool discard) {
        const std::vector<vertex_t> v = rectangle(float(x) - 0.5f, -0.5f, float(x) + 0.5f, 0.5f, 4, 1, color);
        const uint32_t bytes = uint32_t(v.size() * sizeof(vertex_t));
        if (discard)
            offset = 0;
        void* to = nullptr;
        ASSERT_EQ(dynamic->lock(offset, bytes, &to, discard ? gpu_lock::discard : gpu_lock::no_overwrite), gpu_ok);
        std::memcpy(to, v.data(), bytes);
        dynamic->unlock();
        device->set_stream_source(0, dynamic, offset, sizeof(vertex_t));
        offset += bytes;
        draw_strip();
    };
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    batch(0, 0xFF00FF00, true);
    batch(1, 0xFFFFFFFF, false);
    batch(2, 0xFF00FFFF, false);
    std::vector<uint32_t> got = pixels(t);
    EXPECT_EQ(got, (std::vector<uint32_t>{0xFF00FF00, 0xFFFFFFFF, 0xFF00FFFF, 0xFF000000}));
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    batch(3, 0xFFFF00FF, true);
    got = pixels(t);
    EXPECT_EQ(got, (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFF000000, 0xFFFF00FF}));
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
}

// Constants reach the programs at the registers the constant table names; a matrix is its rows in
// consecutive registers, multiplied as a row vector.
TEST_F(GlTest, ConstantsAreReadAtTheirRegistersAndMatricesByRows) {
    gpu_surface_t* t = target(4, 4);
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    device->set_vertex_shader(vertex_shader(R"(#version 330
uniform vec4 kd_vs_c[4];
layout(location = 0) in vec4 position;
void main()
{
    gl_Position = mat4(kd_vs_c[0], kd_vs_c[1], kd_vs_c[2], kd_vs_c[3]) * position;
}
)"));
    device->set_pixel_shader(pixel_shader(constant_colour, {vector_constant("tint", 3)}));
    device->set_render_state(gpu_rs::cullmode, 1);
    const float tint[4] = {51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1};
    device->set_pixel_shader_constant_f(3, tint, 1);
    // Rows: x and y kept, then the translation one pixel right and two down (a 4-pixel target: half of
    // clip space is two pixels).
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -1.0f, 0, 1};
    device->set_vertex_shader_constant_f(0, matrix, 4);
    bind_vertices(rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 4, 4)); // pixel (0, 0) before the move
    draw_strip();
    const std::vector<uint32_t> got = pixels(t);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(got[i], i == 2 * 4 + 1 ? 0xFF3366CCu : 0xFF000000u) << i;
}

// Two targets at once, each with its own colour writes; a multisampled target resolved by a copy.
TEST_F(GlTest, SeveralTargetsAndAMultisampledOneResolved) {
    gpu_surface_t* first = target(2, 2);
    gpu_surface_t* second = nullptr;
    ASSERT_EQ(device->create_render_target(2, 2, gpu_fmt::a8r8g8b8, 0, 0, 0, &second), gpu_ok);
    hold(second);
    device->set_render_target(1, second);
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(R"(#version 330
layout(location = 0) out vec4 kd_color0;
layout(location = 1) out vec4 kd_color1;
void main()
{
    kd_color0 = vec4(1.0, 0.0, 0.0, 1.0);
    kd_color1 = vec4(1.0, 1.0, 0.0, 1.0);
}
)"));
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_render_state(gpu_rs::colorwriteenable1, 0x2); // green alone of yellow
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2));
    draw_strip();
    for (uint32_t p : pixels(first))
        EXPECT_EQ(p, 0xFFFF0000u);
    for (uint32_t p : pixels(second))
        EXPECT_EQ(p, 0xFF00FF00u);
    device->set_render_target(1, nullptr);
    device->set_render_state(gpu_rs::colorwriteenable1, 0xF);

    gpu_surface_t* multi = target(4, 4, gpu_fmt::a8r8g8b8, 4);
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    device->set_pixel_shader(pixel_shader(vertex_colour));
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 3.5f, 4, 4, 0xFF2040FF)); // the left half
    draw_strip();
    gpu_texture_t* resolved = hold(target_texture(4, 4));
    gpu_surface_t* level = nullptr;
    ASSERT_EQ(resolved->get_surface_level(0, &level), gpu_ok);
    ASSERT_EQ(device->stretch_rect(multi, nullptr, level, nullptr, gpu_texf::linear), gpu_ok);
    const std::vector<uint32_t> got = pixels(level);
    level->release();
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(got[i], i % 4 < 2 ? 0xFF2040FFu : 0xFF000000u) << i;
}

// The platform's alpha test: a byte of alpha against the reference, here greater or equal to 128.
TEST_F(GlTest, TheAlphaTestDropsPixelsItsFunctionFails) {
    gpu_surface_t* t = target(2, 1);
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_render_state(gpu_rs::alphatestenable, 1);
    device->set_render_state(gpu_rs::alpharef, 128);
    device->set_render_state(gpu_rs::alphafunc, 7);
    bind_vertices(rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 2, 1, 0x7FFFFFFF));
    draw_strip();
    bind_vertices(rectangle(0.5f, -0.5f, 1.5f, 0.5f, 2, 1, 0x80FFFFFF));
    draw_strip();
    EXPECT_EQ(pixels(t), (std::vector<uint32_t>{0xFF000000, 0x80FFFFFF}));
}

// A pair made ready ahead is linked then, once; its draw links nothing and draws as any. A missing
// shader is refused.
TEST_F(GlTest, APairMadeReadyAheadIsLinkedThenNotAtItsDraw) {
    gpu_vertex_shader_t* vs = vertex_shader(pass_through);
    gpu_pixel_shader_t* ps = pixel_shader(vertex_colour);
    EXPECT_EQ(device->prepare_shaders(vs, nullptr), gpu_err_invalid_call);
    EXPECT_EQ(device->prepare_shaders(nullptr, ps), gpu_err_invalid_call);
    EXPECT_EQ(executor->counters().links, 0u);
    ASSERT_EQ(device->prepare_shaders(vs, ps), gpu_ok);
    EXPECT_EQ(executor->counters().links, 1u);
    ASSERT_EQ(device->prepare_shaders(vs, ps), gpu_ok);
    EXPECT_EQ(executor->counters().links, 1u);

    gpu_surface_t* t = target(2, 2);
    device->set_vertex_shader(vs);
    device->set_pixel_shader(ps);
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2, 0xFF20A040));
    draw_strip();
    EXPECT_EQ(executor->counters().links, 1u);
    for (uint32_t p : pixels(t))
        EXPECT_EQ(p, 0xFF20A040u);
    EXPECT_EQ(device->counters().prepare_shaders, 2u);
}

// Code without a program whose token stream is not translated either (shader model 2): its draws
// draw nothing, and it is named once with the reason.
TEST_F(GlTest, AShaderWithoutAProgramDrawsNothingAndIsNamedOnce) {
    gpu_surface_t* t = target(2, 2);
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    shader_code_layout_t bare;
    bare.vertex = false;
    bare.major = 2;
    const std::vector<uint8_t> c = shader_code_write(bare);
    gpu_pixel_shader_t* ps = nullptr;
    ASSERT_EQ(device->create_pixel_shader(c.data(), c.size(), &ps), gpu_ok);
    hold(ps);
    ps->set_debug_name("ps_unlit");
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(ps);
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2));
    testing::internal::CaptureStderr();
    draw_strip();
    draw_strip();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "kelodrav: pixel shader ps_unlit has no OpenGL program and its code is not translated (shader "
                    "model 2.0: only vs_3_0 and ps_3_0 code is translated): its draws draw nothing\n");
    EXPECT_EQ(executor->counters().skipped_draws, 2u);
    EXPECT_EQ(device->counters().draw_calls(), 2u); // the device counted them as ever
    for (uint32_t p : pixels(t))
        EXPECT_EQ(p, 0xFF000000u);
}

// A4L4 has no GL form: its texels are widened on upload. A format with neither form reads black and is
// named once.
TEST_F(GlTest, TextureFormatsGlLacksAreConvertedOrNamed) {
    gpu_adapter_config().formats.insert(gpu_fmt::cxv8u8);
    gpu_surface_t* t = target(1, 1);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(textured, {sampler_constant("QOR_TEXTURE_DIFFUSE", 0)}));
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 1, 1));

    gpu_texture_t* a4l4 = hold(texture(1, 1, 1, 0, gpu_fmt::a4l4));
    gpu_locked_rect_t locked;
    ASSERT_EQ(a4l4->lock_rect(0, &locked, nullptr, 0), gpu_ok);
    *static_cast<uint8_t*>(locked.bits) = 0x5A; // alpha 5, luminance 10 (of 15)
    a4l4->unlock_rect(0);
    device->set_texture(0, a4l4);
    draw_strip();
    EXPECT_EQ(pixels(t)[0], 0x55AAAAAAu);

    gpu_texture_t* lacking = hold(texture(1, 1, 1, 0, gpu_fmt::cxv8u8));
    device->set_texture(0, lacking);
    testing::internal::CaptureStderr();
    draw_strip();
    draw_strip();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelodrav: texture format CxV8U8 has no OpenGL equivalent: textures in it read black\n");
    EXPECT_EQ(pixels(t)[0], 0xFF000000u);
    device->set_texture(0, nullptr);
}

// A GL error is reported with the device call it happened in.
TEST_F(GlTest, AGlErrorIsReportedWithTheCallThatCausedIt) {
    testing::internal::CaptureStderr();
    provoke_gl_error();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("kelodrav: OpenGL error GL_INVALID_FRAMEBUFFER_OPERATION (0x0506) in color_fill\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(executor->counters().errors, 1u);
    expected_errors = 1;
}

// Every second frame presented is written as a picture, and the last one when the backend finishes.
TEST_F(GlTest, PresentedFramesBecomePictures) {
    // A backend of its own, with pictures, for a device of its own.
    const std::string dir = restart_backend_with_pictures("kd_gl_pictures");
    ASSERT_EQ(make_device(), gpu_ok);
    const uint32_t colours[5] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0};
    for (uint32_t colour : colours) {
        ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, colour, 1.0f, 0), gpu_ok);
        ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    }
    executor->finish();
    for (const auto& [name, colour] : {std::pair{"frame_000002.png", colours[1]}, std::pair{"frame_000004.png", colours[3]},
                                       std::pair{"frame_000005.png", colours[4]}}) {
        rgb_picture_t picture;
        ASSERT_TRUE(read_png_rgb(dir + "/" + name, picture)) << name;
        EXPECT_EQ(picture.width, params.back_buffer_width);
        EXPECT_EQ(picture.height, params.back_buffer_height);
        EXPECT_EQ(picture.at(0, 0), colour & 0xFFFFFF) << name;
        EXPECT_EQ(picture.at(picture.width - 1, picture.height - 1), colour & 0xFFFFFF) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/frame_000001.png"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/frame_000003.png"));
    EXPECT_EQ(executor->counters().pictures, 3u);
}

class GlDecodedS3tc : public GlTest {
protected:
    GlDecodedS3tc() { gl_options.decode_s3tc = true; }
};

// Where GL takes no S3TC blocks they are decoded on upload: the end colours and their mixes in thirds.
TEST_F(GlDecodedS3tc, BlocksDecodeToTheirColours) {
    gpu_texture_t* tex = hold(texture(4, 4, 1, 0, gpu_fmt::dxt5));
    const uint16_t c0 = 0x07E0, c1 = 0x0000; // green, black
    gpu_locked_rect_t locked;
    ASSERT_EQ(tex->lock_rect(0, &locked, nullptr, 0), gpu_ok);
    // Alpha: 255 and 0 as ends, six steps between; index 0 everywhere but texel 1 (index 1, alpha 0).
    uint8_t block[16] = {255, 0, 0x08, 0, 0, 0, 0, 0, uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
                         0xE4, 0xE4, 0xE4, 0xE4}; // each row: indices 0, 1, 2, 3
    std::memcpy(locked.bits, block, 16);
    tex->unlock_rect(0);
    gpu_surface_t* t = target(4, 4);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(textured, {sampler_constant("QOR_TEXTURE_DIFFUSE", 0)}));
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_texture(0, tex);
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4));
    draw_strip();
    device->set_texture(0, nullptr);
    const uint32_t green = 0x0000FF00, two_thirds = 0x0000AA00, one_third = 0x00005500;
    const std::vector<uint32_t> got = pixels(t);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t rgb[4] = {green, 0, two_thirds, one_third};
        const uint32_t alpha = i == 1 ? 0 : 255;
        EXPECT_EQ(got[i], alpha << 24 | rgb[i % 4]) << i;
    }
}
