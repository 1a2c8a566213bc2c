#include "App/application.h"
#include "Platform/Window/window.h"
#include "Render/device.h"

// Temporary: nothing is drawn yet; the frame is presented so the window counts it.
bool application_t::render_frame() {
    if (skip_next_render) {
        skip_next_render = 0;
        return false;
    }
    if (platform::window_t* window = qorrender::device_window())
        platform::present_frame(window);
    return true;
}
