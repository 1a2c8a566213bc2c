#include "Render/device.h"

#include "Platform/Window/window.h"

namespace qorrender {
namespace {
platform::window_t* window = nullptr;
}

bool device_init(platform::window_t* w) {
    window = w;
    return true;
}

void device_shutdown() { window = nullptr; }

platform::window_t* device_window() { return window; }

// Temporary: a windowed back buffer the size of the window.
int32_t back_buffer_width() { return window ? window->width : 0; }

} // namespace qorrender
