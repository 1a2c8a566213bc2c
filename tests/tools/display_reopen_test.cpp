// A program that ends its window and opens another, again and again, as a benchmark of several window
// sizes does, on the virtual display the window tests run on (tools_window_tests): each time it is
// the display's only client, so the display is left with none between two of them. Every start of
// SDL's video must open the display, and every window take a context and show a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Platform/Gpu/gl_backend.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/System/backend_choice.h"
#include "Platform/Window/sdl_window.h"
#include "Platform/Window/window.h"

namespace {

intptr_t plain_window_procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
}

// One window's life, from SDL's start to its stop: an empty string, or what failed.
std::string open_show_and_close(int width, int height) {
    using namespace platform;
    std::string error;
    if (!sdl_window_start(error))
        return "SDL's video: " + error;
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
    if (!start_gl_backend(choice, error))
        return "OpenGL: " + error;
    if (!register_window_class({"reopen test", plain_window_procedure}))
        return "the window class";
    window_t* window = create_window({"reopen test", "reopen", window_style::popup, 0, 0, width, height});
    if (!window || !sdl_window_of(window))
        return "no window";
    gpu_t* adapter = gpu_create(gpu_sdk_version);
    if (!adapter)
        return "no adapter";
    gpu_present_parameters_t params;
    params.back_buffer_format = gpu_fmt::a8r8g8b8;
    params.swap_effect = gpu_swap::discard;
    params.device_window = window;
    params.windowed = 1;
    gpu_device_t* device = nullptr;
    std::string failed;
    if (adapter->create_device(0, gpu_devtype::hal, window, gpu_behavior::hardware_vertex_processing, &params,
                               &device) != gpu_ok)
        failed = "no device";
    else if (device->clear(0, nullptr, gpu_clear::target, 0xFF2080C0, 1.0f, 0) != gpu_ok ||
             device->present(nullptr, nullptr, nullptr, nullptr) != gpu_ok)
        failed = "the frame was not shown";
    if (device)
        device->release();
    adapter->release();
    return failed;
}

TEST(VirtualDisplay, AProgramThatEndsItsWindowAndOpensAnotherAgainAndAgainOpensEveryOne) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run on a display: tools_window_tests gives one";
    // An X server left without clients regenerated, and a connection made meanwhile failed about one
    // time in eight here: thirty in a row all passed about one time in sixty.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(open_show_and_close(320 + 16 * i, 180 + 9 * i), "") << "window " << i + 1;
}

} // namespace
