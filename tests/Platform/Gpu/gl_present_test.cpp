// Frames through OpenGL: what a present shows and pictures when the back buffer is multisampled (GL
// reads pixels and blits turned upside down only from a single-sampled framebuffer, so the samples are
// resolved first; the window's show runs on SDL's off-screen video driver, which makes OpenGL contexts
// as a display does), a dynamic buffer discarded each frame, and GL's errors read once a frame.
#include <SDL.h>

#include <cstring>

#include "Platform/Gpu/gl_api.h"
#include "Platform/Gpu/gl_backend.h"
#include "Platform/Window/sdl_window.h"
#include "gl_test_fixture.h"
#include "support/allocation_counter.h"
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
    const std::string folder = restart_backend_with_pictures("kd_gl_msaa_pictures");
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
        ASSERT_TRUE(read_png_rgb(folder + "/" + name, picture)) << name;
        ASSERT_EQ(picture.width, w);
        ASSERT_EQ(picture.height, h);
        EXPECT_EQ(picture.at(0, 0), top_colour & 0xFFFFFF) << name;
        EXPECT_EQ(picture.at(w - 1, h / 2 - 1), top_colour & 0xFFFFFF) << name;
        EXPECT_EQ(picture.at(0, h / 2), bottom_colour & 0xFFFFFF) << name;
        EXPECT_EQ(picture.at(w - 1, h - 1), bottom_colour & 0xFFFFFF) << name;
    }
}

// A test's stand-in for a window's framebuffer, of its own size, that a show draws into.
class shown_window_t {
public:
    shown_window_t(uint32_t width, uint32_t height) : width_(width), height_(height) {
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(width), GLsizei(height));
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~shown_window_t() {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &colour_);
    }
    gl_options_t::window_show_t show() {
        return {[this](window_t*, GLuint& framebuffer, uint32_t& width, uint32_t& height) {
                    framebuffer = framebuffer_;
                    width = width_;
                    height = height_;
                    return true;
                },
                [this](window_t*) { ++shows; }};
    }
    // The pixel at (x, y), y counted from the top as a window shows it (GL counts its rows from the
    // bottom). The binding the backend left is put back: it knows what GL holds.
    uint32_t at(uint32_t x, uint32_t y) const {
        uint32_t pixel = 0;
        GLint bound = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glReadPixels(GLint(x), GLint(height_ - 1 - y), 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(bound));
        return pixel;
    }
    int shows = 0;

private:
    uint32_t width_, height_;
    GLuint colour_ = 0, framebuffer_ = 0;
};

// The show turns the frame the right way up on the window, from a multisampled back buffer too (GL
// blits turned only from single samples: some drivers refuse a multisampled source, others take it).
TEST_F(GlMultisampledBackBuffer, TheShowTurnsItTheRightWayUp) {
    auto shown = std::make_unique<shown_window_t>(params.back_buffer_width, params.back_buffer_height);
    gl_options.show = shown->show();
    restart_backend();
    remake_device();
    ASSERT_NE(device, nullptr);
    const uint32_t w = params.back_buffer_width, h = params.back_buffer_height;
    paint_halves(*device, w, h);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(shown->shows, 1);
    EXPECT_EQ(shown->at(0, 0), top_colour);
    EXPECT_EQ(shown->at(w - 1, h / 2 - 1), top_colour);
    EXPECT_EQ(shown->at(0, h / 2), bottom_colour);
    EXPECT_EQ(shown->at(w - 1, h - 1), bottom_colour);
    device->release();
    device = nullptr;
    shown.reset();
}

// A frame whose back buffer gets only copies of other surfaces and colour fills (the engine's
// letterboxed present) is shown by carrying them out on the window, turned and scaled there: the back
// buffer keeps what it held. A frame that writes the back buffer otherwise, or the source of such a
// copy after it, is shown from the back buffer.
TEST_F(GlTest, AFrameOfCopiesAndFillsIsShownWithoutTheBackBuffer) {
    const uint32_t bw = params.back_buffer_width, bh = params.back_buffer_height; // 640 x 480
    auto shown = std::make_unique<shown_window_t>(bw / 2, bh / 2);
    gl_options.show = shown->show();
    restart_backend();
    ASSERT_EQ(make_device(), gpu_ok);
    gpu_surface_t* back = nullptr;
    ASSERT_EQ(device->get_render_target(0, &back), gpu_ok); // the back buffer
    hold(back);

    // The picture: red on the left half, green on the right.
    gpu_texture_t* picture = hold(target_texture(8, 4));
    gpu_surface_t* level = nullptr;
    ASSERT_EQ(picture->get_surface_level(0, &level), gpu_ok);
    hold(level);
    ASSERT_EQ(device->color_fill(level, nullptr, 0xFFFF0000), gpu_ok);
    const rect_t right{4, 0, 8, 4};
    ASSERT_EQ(device->color_fill(level, &right, 0xFF00FF00), gpu_ok);

    // A first frame written into the back buffer: white.
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0xFFFFFFFF, 1.0f, 0), gpu_ok);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(executor->counters().shown, 1u);
    EXPECT_EQ(executor->counters().shown_direct, 0u);
    EXPECT_EQ(shown->at(10, 10), 0xFFFFFFFFu);

    // Then the picture in a band with bars above and below it.
    const rect_t band{0, 60, int32_t(bw), int32_t(bh) - 60}, top{0, 0, int32_t(bw), 60},
        bottom{0, int32_t(bh) - 60, int32_t(bw), int32_t(bh)};
    ASSERT_EQ(device->stretch_rect(level, nullptr, back, &band, gpu_texf::linear), gpu_ok);
    ASSERT_EQ(device->color_fill(back, &top, 0xFF000000), gpu_ok);
    ASSERT_EQ(device->color_fill(back, &bottom, 0xFF0000FF), gpu_ok);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(executor->counters().shown, 2u);
    EXPECT_EQ(executor->counters().shown_direct, 1u);
    EXPECT_EQ(shown->shows, 2);
    struct spot_t {
        uint32_t x, y, colour; // in the window, half the back buffer's size
    };
    for (const spot_t& p : {spot_t{5, 5, 0xFF000000}, spot_t{315, 29, 0xFF000000}, spot_t{5, 31, 0xFFFF0000},
                            spot_t{60, 120, 0xFFFF0000}, spot_t{260, 120, 0xFF00FF00}, spot_t{315, 208, 0xFF00FF00},
                            spot_t{5, 211, 0xFF0000FF}, spot_t{315, 239, 0xFF0000FF}})
        EXPECT_EQ(shown->at(p.x, p.y), p.colour) << p.x << ", " << p.y;
    for (uint32_t pixel : pixels(back))
        ASSERT_EQ(pixel, 0xFFFFFFFFu) << "the back buffer was written";

    // A copy, then a clear into the back buffer: both reach it, in that order, and the show takes it.
    ASSERT_EQ(device->stretch_rect(level, nullptr, back, nullptr, gpu_texf::none), gpu_ok);
    const rect_t corner{0, 0, 32, 32};
    ASSERT_EQ(device->clear(1, &corner, gpu_clear::target, 0xFF808080, 1.0f, 0), gpu_ok);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(executor->counters().shown, 3u);
    EXPECT_EQ(executor->counters().shown_direct, 1u);
    EXPECT_EQ(shown->at(2, 2), 0xFF808080u);
    EXPECT_EQ(shown->at(100, 100), 0xFFFF0000u);
    EXPECT_EQ(shown->at(300, 100), 0xFF00FF00u);
    const std::vector<uint32_t> held = pixels(back);
    EXPECT_EQ(held[0], 0xFF808080u);
    EXPECT_EQ(held[size_t(bh - 1) * bw + bw - 1], 0xFF00FF00u);

    // A copy, then its source written: the frame shows the source as it was copied.
    ASSERT_EQ(device->stretch_rect(level, nullptr, back, nullptr, gpu_texf::none), gpu_ok);
    ASSERT_EQ(device->color_fill(level, nullptr, 0xFF0000FF), gpu_ok);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(executor->counters().shown, 4u);
    EXPECT_EQ(shown->at(2, 2), 0xFFFF0000u);
    EXPECT_EQ(shown->at(300, 100), 0xFF00FF00u);

    // A copy of the source (now all blue), the back buffer read (which carries the copy out into it),
    // then a fill: the show takes the back buffer, which holds both.
    ASSERT_EQ(device->stretch_rect(level, nullptr, back, nullptr, gpu_texf::none), gpu_ok);
    EXPECT_EQ(pixels(back)[0], 0xFF0000FFu);
    ASSERT_EQ(device->color_fill(back, &corner, 0xFFFFFF00), gpu_ok);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(executor->counters().shown, 5u);
    EXPECT_EQ(executor->counters().shown_direct, 1u);
    EXPECT_EQ(shown->at(2, 2), 0xFFFFFF00u);
    EXPECT_EQ(shown->at(100, 100), 0xFF0000FFu);
    EXPECT_EQ(shown->at(300, 100), 0xFF0000FFu);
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

// A dynamic vertex buffer drawn into a 2 x 1 target with the vertices' colour, written whole each frame.
class GlDynamicBuffer : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure())
            return;
        shown = target(2, 1);
        ASSERT_EQ(device->create_vertex_buffer(4096, gpu_usage::dynamic | gpu_usage::write_only, 0,
                                               gpu_pool::default_pool, &dynamic),
                  gpu_ok);
        hold(dynamic);
        device->set_vertex_shader(vertex_shader(pass_through));
        device->set_pixel_shader(pixel_shader(vertex_colour));
        device->set_render_state(gpu_rs::cullmode, 1);
        bind_vertices(rectangle(0, 0, 0, 0, 2, 1)); // the declaration
    }

    // The vertices written over the buffer's (a discard) and drawn from it as a strip.
    void draw_discarded(const std::vector<vertex_t>& v) {
        void* to = nullptr;
        ASSERT_EQ(dynamic->lock(0, uint32_t(v.size() * sizeof(vertex_t)), &to, gpu_lock::discard), gpu_ok);
        std::memcpy(to, v.data(), v.size() * sizeof(vertex_t));
        dynamic->unlock();
        device->set_stream_source(0, dynamic, 0, sizeof(vertex_t));
        draw_strip();
    }

    gpu_surface_t* shown = nullptr;
    gpu_vertex_buffer_t* dynamic = nullptr;
};

// A dynamic buffer discarded every frame is drawn from storage no draw in flight reads, used in turn:
// after the first frames no storage is made, and each frame draws its own vertices.
TEST_F(GlDynamicBuffer, DiscardedEachFrameTakesNoNewStorage) {
    uint64_t made_after_warm_up = 0;
    for (uint32_t frame = 0; frame < 12; ++frame) {
        const uint32_t colour = 0xFF000000 | (frame * 0x151515 & 0xFFFFFF);
        ASSERT_NO_FATAL_FAILURE(draw_discarded(rectangle(-0.5f, -0.5f, 1.5f, 0.5f, 2, 1, colour)));
        EXPECT_EQ(pixels(shown), (std::vector<uint32_t>{colour, colour})) << "frame " << frame;
        ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
        if (frame == 3)
            made_after_warm_up = executor->counters().buffer_allocations;
    }
    EXPECT_EQ(executor->counters().buffer_allocations, made_after_warm_up);
}

// A steady frame allocates nothing in the backend: its dynamic buffer discarded and drawn, then
// presented (a fence a frame, the oldest let go), frame after frame.
TEST_F(GlDynamicBuffer, ASteadyFrameAllocatesNothing) {
    const std::vector<vertex_t> v = rectangle(-0.5f, -0.5f, 1.5f, 0.5f, 2, 1, 0xFF204060);
    const auto frame = [&] {
        draw_discarded(v);
        ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    };
    for (int i = 0; i < 20; ++i)
        frame();
    const allocation_counter_t counter;
    for (int i = 0; i < 200; ++i)
        frame();
    EXPECT_EQ(counter.allocations(), 0u);
}

// Without a debug context GL's errors are read once a frame, at its present, and told so.
class GlWithoutDebugContext : public GlTest {
protected:
    GlWithoutDebugContext() { debug_context = false; }
};

TEST_F(GlWithoutDebugContext, ErrorsAreReadOnceAFrame) {
    testing::internal::CaptureStderr();
    provoke_gl_error();
    EXPECT_EQ(executor->counters().errors, 0u);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelodrav: OpenGL error GL_INVALID_FRAMEBUFFER_OPERATION (0x0506) in a frame (a debug context names "
              "the call)\n");
    EXPECT_EQ(executor->counters().errors, 1u);
    expected_errors = 1;
}

// Present's rectangles are a copy swap's alone (the platform refuses them otherwise): the back buffer's
// source rectangle is shown stretched over the window's dest rectangle, and the rest of the window
// keeps what it showed.
TEST_F(GlTest, ACopySwapShowsItsRectangles) {
    const rect_t source{0, 0, 320, 240}, dest{320, 240, 640, 480};
    EXPECT_EQ(device->present(&source, &dest, nullptr, nullptr), gpu_err_invalid_call) << "discard swap";
    EXPECT_EQ(device->present(nullptr, nullptr, nullptr, &source), gpu_err_invalid_call) << "a dirty region";

    auto shown = std::make_unique<shown_window_t>(640, 480);
    gl_options.show = shown->show();
    restart_backend();
    params = windowed(window);
    params.swap_effect = gpu_swap::copy;
    ASSERT_EQ(adapter->create_device(0, gpu_devtype::hal, window, gpu_behavior::hardware_vertex_processing, &params,
                                     &device),
              gpu_ok);
    ASSERT_EQ(params.back_buffer_width, 640u);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0xFF0000FF, 1.0f, 0), gpu_ok);
    ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(shown->at(10, 10), 0xFF0000FFu);
    EXPECT_EQ(shown->at(630, 470), 0xFF0000FFu);

    // The back buffer's top left quarter red, the rest green, shown into the window's bottom right quarter.
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0xFF00FF00, 1.0f, 0), gpu_ok);
    const rect_t quarter{0, 0, 160, 120};
    ASSERT_EQ(device->clear(1, &quarter, gpu_clear::target, 0xFFFF0000, 1.0f, 0), gpu_ok);
    ASSERT_EQ(device->present(&source, &dest, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(shown->at(10, 10), 0xFF0000FFu) << "outside the rectangle: as it was";
    EXPECT_EQ(shown->at(330, 250), 0xFFFF0000u);
    EXPECT_EQ(shown->at(630, 470), 0xFF00FF00u);
    EXPECT_EQ(shown->at(100, 470), 0xFF0000FFu);
    EXPECT_EQ(shown->shows, 2);
}
