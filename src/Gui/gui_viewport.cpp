/*
 * Restricts the drawing of a subtree to a rectangle given in virtual pixels. Each draw reads the
 * virtual GUI size and the device viewport afresh, so the same two corners fit whatever resolution
 * is in use. The device state is changed only around the base class draw, which lets one viewport
 * sit inside another.
 */
#include "Gui/gui_viewport.h"

#include <algorithm>
#include <cstdint>

#include "Core/property_types.h"
#include "Gui/gui_quad.h"
#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"

KD_ENTITY_FACTORY(gui_viewport_t, gui_elem_t, "Icons\\gui.png") {
    add_float2_property(this, "viewport_topleft", &gui_viewport_t::viewport_topleft);
    add_float2_property(this, "viewport_bottomright", &gui_viewport_t::viewport_bottomright);
}

namespace {
// Truncated toward zero; a document's value beyond the int range (or NaN) has no int to become, so
// it saturates (NaN gives 0) instead.
int32_t device_pixel(float virtual_pixels, float device_size, float virtual_size) {
    // 640 virtual pixels out of 1280 on a device 1920 wide give 960.
    const float v = virtual_pixels * device_size / virtual_size;
    if (!(v == v))
        return 0;
    // Clamped as double because INT32_MAX has no exact float: it would round up to 2147483648,
    // which does not fit an int32_t.
    return int32_t(std::clamp(double(v), double(INT32_MIN), double(INT32_MAX)));
}
} // namespace

gui_viewport_t::gui_viewport_t() : viewport_bottomright{gui_virtual_width(), gui_virtual_height()} {}

void gui_viewport_t::draw(uint32_t layer, float parent_x, float parent_y, float parent_angle,
                          const float4& parent_color) {
    platform::gpu_device_t* d = qorrender::device();
    if (!d) {
        // Without a device there is no state to save or set, so the subtree is drawn unclipped.
        gui_elem_t::draw(layer, parent_x, parent_y, parent_angle, parent_color);
        return;
    }
    // The device's own scissor state, saved and put back around the subtree.
    platform::rect_t saved_rect;
    uint32_t saved_test = 0;
    platform::gpu_viewport_t viewport;
    d->get_scissor_rect(&saved_rect);
    d->get_render_state(platform::gpu_rs::scissortestenable, &saved_test);
    d->get_viewport(&viewport);

    const float w = gui_virtual_width(), h = gui_virtual_height();
    const float vw = float(viewport.width), vh = float(viewport.height);
    const platform::rect_t rect{device_pixel(viewport_topleft.x, vw, w), device_pixel(viewport_topleft.y, vh, h),
                                device_pixel(viewport_bottomright.x, vw, w), device_pixel(viewport_bottomright.y, vh, h)};
    d->set_render_state(platform::gpu_rs::scissortestenable, 1);
    d->set_scissor_rect(&rect);
    gui_elem_t::draw(layer, parent_x, parent_y, parent_angle, parent_color);
    // No return may come between setting and restoring, or the clip would stay on for whatever is
    // drawn next.
    d->set_render_state(platform::gpu_rs::scissortestenable, saved_test);
    d->set_scissor_rect(&saved_rect);
}
