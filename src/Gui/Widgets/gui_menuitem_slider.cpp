/*
 * Holds a whole number from 0 to a maximum and changes it by pointer or by held directions. A
 * pointer on the track sets the value directly; one beyond either end becomes a direction and goes
 * through the same repeat as held input. reset brings the value into range and onto a step, and
 * update_child_visual places the handle from it. The dragging flag carries a click over later
 * updates until the button is released.
 */
#include "Gui/Widgets/gui_menuitem_slider.h"

#include <algorithm>
#include <cmath>

#include "Core/property_types.h"
#include "Gui/Widgets/gui_menuitem_selector.h"
#include "Gui/Widgets/menu_input.h"

KD_ENTITY_FACTORY(gui_menuitem_slider_t, gui_menuitem_t, "Icons\\gui.png") {
    add_int_property(this, "value_max", &gui_menuitem_slider_t::value_max);
    add_int_property(this, "value_step", &gui_menuitem_slider_t::value_step);
    add_int_property(this, "slide_posx_min", &gui_menuitem_slider_t::slide_posx_min);
    add_int_property(this, "slide_posx_max", &gui_menuitem_slider_t::slide_posx_max);
}

namespace {
// A position truncated toward zero, saturated to the int range (NaN gives 0).
int64_t truncate_position(float x) {
    if (std::isnan(x))
        return 0;
    // The clamp works in double because it holds both int limits exactly, which float does not.
    return int64_t(std::clamp(double(x), -2147483648.0, 2147483647.0));
}
} // namespace

void gui_menuitem_slider_t::reset() {
    enabled = true;
    // All in 64 bits: document values cannot overflow; a negative maximum leaves 0.
    const int64_t step = step_size();
    const int64_t v = value_max < 0 ? 0 : std::clamp<int64_t>(value, 0, value_max);
    // The whole-number division rounds down to a step: a value of 50 with a step of 15 becomes 45.
    value = int32_t(step * (v / step));
    repeat.countdown = 0;
    repeat.direction = input_repeat_t::NONE;
    arrow_fade = 0.0f;
    dragging = false;
}

void gui_menuitem_slider_t::update_focus(bool selected) { menu_update_arrows(this, arrow_fade, selected); }

void gui_menuitem_slider_t::reset_state() {
    arrow_fade = 0.0f;
    dragging = false;
}

int32_t gui_menuitem_slider_t::apply_pointer(const ui_input_t& input, bool& changed) {
    if (!input.mouse)
        return input_repeat_t::NONE;
    float2 at;
    float angle = 0.0f;
    get_absolute_position(at, angle);
    // The cursor's distance from the left end of the track, which is itself given relative to the
    // item's position.
    const int64_t rel = int64_t(input.mouse->cursor_x) - truncate_position(at.x) - slide_posx_min;
    const int64_t range = int64_t(slide_posx_max) - slide_posx_min;
    if (rel < 0)
        return input_repeat_t::DECREASE;
    if (rel > range)
        return input_repeat_t::INCREASE;
    if (range == 0) // a track without length has no place for a value
        return input_repeat_t::NONE;
    const int64_t step = step_size();
    // Multiplies before dividing, since rel / range alone would be 0 almost everywhere. With a
    // maximum of 100, a range of 200, rel 75 and a step of 10, 7500 / 200 is 37, which rounds down
    // to 30. handle_input has already turned away a maximum of 0 or less, so the clamp's limits
    // are in order.
    const int64_t v = std::clamp<int64_t>(int64_t(value_max) * rel / range / step * step, 0, value_max);
    if (v != value) {
        value = int32_t(v);
        changed = true;
    }
    return input_repeat_t::NONE;
}

bool gui_menuitem_slider_t::handle_input(const ui_input_t& input, bool cursor_on_item, bool& changed) {
    using namespace menu_input;
    if (!enabled || value_max <= 0)
        return false;
    bool result = false;
    int32_t pointer_direction = input_repeat_t::NONE;
    if (click(input) && cursor_on_item) {
        dragging = true;
        result = true;
        pointer_direction = apply_pointer(input, changed);
    } else if (dragging) {
        // When the cursor is not reported on the item, the drag stays open but leaves the value
        // alone. The release is tested afterwards, so the position of the final update still
        // counts.
        if (cursor_on_item) {
            result = true;
            pointer_direction = apply_pointer(input, changed);
        }
        if (release(input))
            dragging = false;
    }

    // Held input outranks the pointer's direction, and an inactive application suppresses both.
    const int32_t code = application_inactive() ? input_repeat_t::NONE
                         : right_held(input)    ? input_repeat_t::INCREASE
                         : left_held(input)     ? input_repeat_t::DECREASE
                                                : pointer_direction;
    if (repeat.step(code, false)) {
        const int64_t step = step_size();
        if (code == input_repeat_t::DECREASE) {
            // At a limit the step still counts as used input, but changed is left alone.
            if (value != 0) {
                value = int32_t(std::max<int64_t>(int64_t(value) - step, 0));
                changed = true;
            }
            return true;
        }
        if (code == input_repeat_t::INCREASE) {
            if (value < value_max) {
                // The sum is made in 64 bits and cut at the maximum: 90 plus a step of 10 with a
                // maximum of 95 gives 95.
                value = int32_t(std::min<int64_t>(int64_t(value) + step, value_max));
                changed = true;
            }
            return true;
        }
    }
    return result;
}

void gui_menuitem_slider_t::update_child_visual(gui_elem_t* child, const menuitem_visual_t& visual) {
    const stringhash n = child->name;
    if (n == name_hash("arrow")) {
        menu_set_alpha(child, menu_arrow_alpha(arrow_fade));
    } else if (n == name_hash("slide_area")) {
        child->set_color(child->color);
    } else if (n == name_hash("slide")) {
        // The test for 0 also guards the division below.
        if (enabled && value_max != 0) {
            child->set_visible(true);
            child->set_color(child->color);
            // The value's share of the track, multiplied before dividing: from 10 to 210, a value
            // of 30 out of 100 lands at 10 + 200 * 30 / 100 = 70.
            const int64_t x = int64_t(slide_posx_min) +
                              (int64_t(slide_posx_max) - slide_posx_min) * int64_t(value) / int64_t(value_max);
            float3 p = child->get_position();
            p.x = float(x);
            child->set_position(p);
        } else {
            child->set_visible(false);
        }
    } else {
        gui_menuitem_t::update_child_visual(child, visual);
    }
}
