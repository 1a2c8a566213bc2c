#pragma once
// The render device. Only start-up and shut-down exist yet, holding the window that frames are
// presented to; temporary until the renderer is built.
#include <cstdint>

namespace platform {
struct window_t;
}

namespace qorrender {

bool device_init(platform::window_t* window);
void device_shutdown();
// The window frames are presented to; null before start-up.
platform::window_t* device_window();
// The back buffer's width: 0 while the device is absent (or lost).
int32_t back_buffer_width();

} // namespace qorrender
