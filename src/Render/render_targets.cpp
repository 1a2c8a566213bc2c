#include "App/application.h"

// Temporary: the sizes are published; the render targets and ocean textures are not created yet.
void application_t::set_resolution(int32_t width, bool cinematic_shape) {
    if (width == -1)
        width = render_width;
    if (width == render_width && cinematic_shape == cinematic)
        return;
    for (qorrender::render_target_t& target : render_targets)
        target.release();
    cinematic = cinematic_shape;
    render_width = width;
    if (width == 0) {
        render_height = 0;
        return;
    }
    const int32_t shape_height = cinematic ? 544 : 720;
    render_height = width * shape_height / 1280;
    gui_width = 1280.0f;
    gui_height = float(shape_height);
    gui_aspect = gui_width / gui_height;
}
