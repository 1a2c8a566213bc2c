#include "App/application.h"
#include "Render/device.h"

// Temporary: nothing is drawn yet; the frame bracket presents an empty frame.
bool application_t::render_frame() {
    if (skip_next_render) {
        skip_next_render = 0;
        return false;
    }
    if (!qorrender::begin_frame())
        return false;
    qorrender::end_frame(true);
    return true;
}
