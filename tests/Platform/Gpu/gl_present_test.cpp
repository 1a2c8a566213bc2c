// Frames through OpenGL: what a present shows and pictures when the back buffer is multisampled (GL
// reads pixels and blits turned upside down only from a single-sampled framebuffer, so the samples are
// resolved first; the window's show runs on SDL's off-screen video driver, which makes OpenGL contexts
// as a display does), a dynamic buffer discarded each frame, and GL's errors read once a frame.
#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "Platform/Gpu/gl_api.h"
#include "Platform/Gpu/gl_backend.h"
#include "Platform/Window/sdl_window.h"
#include "gl_test_fixture.h"
#include "support/png_read.h"
#include "support/scoped_env.h"

using namespace platform;

namespace {

constexpr uint32_t top_colour = 0xFF2080C0, bottom_colour = 0xFFE04010;

// Clears the back buffer's top half and bottom half in two colours.
void paint_halves(gpu_device_t& device, uint32_t width, uint32_t height) {
    const rect_t top{0, 0, int32_t(width), int32_t(height / 2)};
    const rect_t bottom{0, int32_t(height / 2), int32_t(width), int32_t(height)};
    ASSERT_EQ(device.clear(1, &top, gpu_clear::target, top_colour, 1.0f, 0), gpu_ok);
    ASSERT_EQ(device.clear(1, &bottom, gpu_clear::target, bottom_colour, 1.0f, 0), gpu_ok);
}

} // namespace

class GlMultisampledBackBuffer : public GlTest {
protected:
    // A device whose back buffer has four samples a pixel, with the backend the test made.
    void remake_device() {
        if (device)
            device->release();
        device = nullptr;
        params = windowed(window);
        params.multisample_type = 4;
        ASSERT_EQ(adapter->create_device(0, gpu_devtype::hal, window, gpu_behavior::hardware_vertex_processing,
                                         &params, &device),
                  gpu_ok);
    }
};

// Every picture of a multisampled back buffer shows what was drawn, its top row at the top: the one
// written at a present and the last one, kept until the backend finishes.
TEST_F(GlMultisampledBackBuffer, ItsPicturesShowWhatWasDrawn) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kd_gl_msaa_pictures_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    struct remove_t {
        std::filesystem::path path;
        ~remove_t() { std::filesystem::remove_all(path); }
    } remove{folder};
    device->release();
    device = nullptr;
    set_gpu_backend(nullptr);
    executor.reset();
    gl_options.pictures = folder.string();
    gl_options.picture_every = 2;
    executor = std::make_unique<gl_executor_t>(gl_options);
    set_gpu_backend(executor.get());
    remake_device();
    ASSERT_NE(device, nullptr);
    const uint32_t w = params.back_buffer_width, h = params.back_buffer_height;
    for (int frame = 0; frame < 3; ++frame) {
        paint_halves(*device, w, h);
        ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    }
    executor->finish();
    for (const char* name : {"frame_000002.png", "frame_000003.png"}) {
        rgb_picture_t picture;
        ASSERT_TRUE(read_png_rgb(folder.string() + "/" + name, picture)) << name;
        ASSERT_EQ(picture.width, w);
        ASSERT_EQ(picture.height, h);
        EXPECT_EQ(picture.at(0, 0), top_colour & 0xFFFFFF) << name;
        EXPECT_EQ(picture.at(w - 1, h / 2 - 1), top_colour & 0xFFFFFF) << name;
        EXPECT_EQ(picture.at(0, h / 2), bottom_colour & 0xFFFFFF) << name;
        EXPECT_EQ(picture.at(w - 1, h - 1), bottom_colour & 0xFFFFFF) << name;
    }
}

// The show is given the frame single-sampled, as GL blits turned upside down only from such a
// framebuffer (some drivers refuse the multisampled source outright, others take it).
TEST_F(GlMultisampledBackBuffer, TheShowIsGivenItsPixelsResolved) {
    int shows = 0;
    GLint samples = -1;
    uint32_t shown_at_top = 0;
    device->release();
    device = nullptr;
    set_gpu_backend(nullptr);
    executor.reset();
    gl_options.show = [&](window_t*, GLuint framebuffer, uint32_t, uint32_t) {
        ++shows;
        GLint bound = -1, type = 0, name = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), framebuffer);
        glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        ASSERT_EQ(type, GLint(GL_RENDERBUFFER));
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
        glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &shown_at_top);
    };
    executor = std::make_unique<gl_executor_t>(gl_options);
    set_gpu_backend(executor.get());
    remake_device();
    ASSERT_NE(device, nullptr);
    paint_halves(*device, params.back_buffer_width, params.back_buffer_height);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(samples, 0);
    // The back buffer's top row is GL's first (the show turns it).
    EXPECT_EQ(shown_at_top, top_colour);
}

// The window's show turns the back buffer the right way up on the window: from a multisampled one too.
TEST(GlWindowShow, AMultisampledBackBufferReachesTheWindowTheRightWayUp) {
    scoped_env_t env;
    env.set("SDL_VIDEODRIVER", "offscreen");
    reset_window_system();
    reset_gpu_system();
    std::string error;
    ASSERT_TRUE(sdl_window_start(error)) << error;
    struct stop_t {
        ~stop_t() {
            stop_gl_backend();
            sdl_window_stop();
            reset_gpu_system();
            reset_window_system();
        }
    } stop;
    backend_choice_t choice;
    choice.display = display_backend::window;
    ASSERT_TRUE(start_gl_backend(choice, error)) << error;
    ASSERT_TRUE(register_window_class({"gl show test", gpu_test_window_procedure}));
    window_t* window = create_window({"gl show test", "gl show", window_style::popup, 0, 0, 64, 32});
    ASSERT_NE(window, nullptr);
    ASSERT_NE(sdl_window_of(window), nullptr);
    gpu_t* adapter = gpu_create(gpu_sdk_version);
    ASSERT_NE(adapter, nullptr);
    gpu_present_parameters_t params;
    params.back_buffer_format = gpu_fmt::a8r8g8b8;
    params.swap_effect = gpu_swap::discard;
    params.device_window = window;
    params.windowed = 1;
    params.multisample_type = 4;
    gpu_device_t* device = nullptr;
    ASSERT_EQ(adapter->create_device(0, gpu_devtype::hal, window, gpu_behavior::hardware_vertex_processing, &params,
                                     &device),
              gpu_ok);
    const uint32_t w = params.back_buffer_width, h = params.back_buffer_height;
    paint_halves(*device, w, h);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);

    // What the window's framebuffer holds, its bottom row first.
    int dw = 0, dh = 0;
    ASSERT_TRUE(sdl_drawable_size(window, dw, dh));
    ASSERT_EQ(uint32_t(dw), w);
    ASSERT_EQ(uint32_t(dh), h);
    std::vector<uint32_t> shown(size_t(w) * h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, shown.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const auto at = [&](uint32_t x, uint32_t y_from_top) { return shown[size_t(h - 1 - y_from_top) * w + x] | 0xFF000000u; };
    EXPECT_EQ(at(0, 0), top_colour);
    EXPECT_EQ(at(w - 1, h / 2 - 1), top_colour);
    EXPECT_EQ(at(0, h / 2), bottom_colour);
    EXPECT_EQ(at(w - 1, h - 1), bottom_colour);
    EXPECT_EQ(gl_backend_executor()->counters().errors, 0u) << "OpenGL reported errors";
    device->release();
    adapter->release();
}

// A dynamic buffer discarded every frame is drawn from storage no draw in flight reads, used in turn:
// after the first frames no storage is made, and each frame draws its own vertices.
TEST_F(GlTest, ADynamicBufferDiscardedEachFrameTakesNoNewStorage) {
    gpu_surface_t* t = target(2, 1);
    gpu_vertex_buffer_t* dynamic = nullptr;
    ASSERT_EQ(device->create_vertex_buffer(4096, gpu_usage::dynamic | gpu_usage::write_only, 0, gpu_pool::default_pool,
                                           &dynamic),
              gpu_ok);
    hold(dynamic);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(0, 0, 0, 0, 2, 1)); // the declaration
    uint64_t made_after_warm_up = 0;
    for (uint32_t frame = 0; frame < 12; ++frame) {
        const uint32_t colour = 0xFF000000 | (frame * 0x151515 & 0xFFFFFF);
        const std::vector<vertex_t> v = rectangle(-0.5f, -0.5f, 1.5f, 0.5f, 2, 1, colour);
        void* to = nullptr;
        ASSERT_EQ(dynamic->lock(0, uint32_t(v.size() * sizeof(vertex_t)), &to, gpu_lock::discard), gpu_ok);
        std::memcpy(to, v.data(), v.size() * sizeof(vertex_t));
        dynamic->unlock();
        device->set_stream_source(0, dynamic, 0, sizeof(vertex_t));
        draw_strip();
        EXPECT_EQ(pixels(t), (std::vector<uint32_t>{colour, colour})) << "frame " << frame;
        ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
        if (frame == 3)
            made_after_warm_up = executor->counters().buffer_allocations;
    }
    EXPECT_EQ(executor->counters().buffer_allocations, made_after_warm_up);
}

// Without a debug context GL's errors are read once a frame, at its present, and told so.
class GlWithoutDebugContext : public GlTest {
protected:
    GlWithoutDebugContext() { debug_context = false; }
};

TEST_F(GlWithoutDebugContext, ErrorsAreReadOnceAFrame) {
    gpu_surface_t *from = nullptr, *to = nullptr;
    ASSERT_EQ(device->create_depth_stencil_surface(4, 4, gpu_fmt::d16, 0, 0, 0, &from), gpu_ok);
    hold(from);
    ASSERT_EQ(device->create_depth_stencil_surface(4, 4, gpu_fmt::d24s8, 0, 0, 0, &to), gpu_ok);
    hold(to);
    testing::internal::CaptureStderr();
    ASSERT_EQ(device->stretch_rect(from, nullptr, to, nullptr, gpu_texf::none), gpu_ok);
    EXPECT_EQ(executor->counters().errors, 0u);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelodrav: OpenGL error GL_INVALID_OPERATION (0x0502) in a frame (a debug context names the call)\n");
    EXPECT_EQ(executor->counters().errors, 1u);
    expected_errors = 1;
}
