/*
 * Answers the menu items' input questions, testing each device pointer of the bundle before use so
 * that an absent pad, keyboard, mouse or touch gives false.
 */
#include "Gui/Widgets/menu_input.h"

#include "Gui/frontend_state.h"
#include "Gui/input.h"

namespace menu_input {

// Button 12 is used while there is no input object.
int confirm_button() { return input ? input->confirm_button : 12; }

bool confirm_pressed(const ui_input_t& in) { return in.pad && in.pad->button_pressed(confirm_button()); }

bool confirm_held(const ui_input_t& in) { return in.pad && in.pad->button_value(confirm_button()) >= 0.5f; }

bool key_pressed(const ui_input_t& in, int key) { return in.keyboard && in.keyboard->key_pressed(key); }

bool right_held(const ui_input_t& in) {
    // The devices are joined by or, so left_held and right_held can both be true in one update, as
    // with the stick left and the right arrow down.
    return (in.pad && (in.pad->button_value(pad_right) >= 0.5f || in.pad->axis(0) >= 0.6f)) ||
           (in.keyboard && in.keyboard->key_down(key_right));
}

bool left_held(const ui_input_t& in) {
    return (in.pad && (in.pad->button_value(pad_left) >= 0.5f || in.pad->axis(0) <= -0.6f)) ||
           (in.keyboard && in.keyboard->key_down(key_left));
}

bool click(const ui_input_t& in) { return in.mouse && in.mouse->button_pressed(0); }

bool release(const ui_input_t& in) { return in.mouse && in.mouse->button_released(0); }

bool touch_began(const ui_input_t& in, int index) { return in.touch && in.touch->touch_began(index); }

bool application_inactive() { return frontend_state && frontend_state->focus_lost; }

} // namespace menu_input
