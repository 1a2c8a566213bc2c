#include "Render/device.h"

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

} // namespace qorrender
