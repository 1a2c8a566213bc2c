#pragma once
// The input tests the menu items make on the menus' input bundle. A bundle without a device
// reads as nothing pressed.
#include "Gui/ui_input.h"

namespace menu_input {

constexpr int key_enter = 28;
constexpr int key_space = 57;
constexpr int key_left = 203;
constexpr int key_right = 205;
constexpr int pad_left = 2;
constexpr int pad_right = 3;

// The input object's confirm button (12 A, 13 B when confirm and cancel are swapped).
int confirm_button();
bool confirm_pressed(const ui_input_t& in);
bool confirm_held(const ui_input_t& in);
bool key_pressed(const ui_input_t& in, int key);
// Pad right, the left stick pushed right past 0.6, or the right arrow key.
bool right_held(const ui_input_t& in);
bool left_held(const ui_input_t& in);
// The left mouse button went down in this update.
bool click(const ui_input_t& in);
// The left mouse button went up in this update.
bool release(const ui_input_t& in);
bool touch_began(const ui_input_t& in, int index);
// The application's window is not active: held directions count as released.
bool application_inactive();

} // namespace menu_input
