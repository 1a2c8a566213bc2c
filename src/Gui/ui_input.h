#pragma once
// The menus' input bundle: what a screen, and through the menu screen the selected menu item,
// reads in one update. The pointers lead into the input object's state, so every reader in that
// update sees the same presses and edges.
#include "Gui/input.h"

struct ui_input_t {
    const pad_state_t* pad = nullptr; // all connected pads merged
    const keyboard_state_t* keyboard = nullptr;
    const mouse_state_t* mouse = nullptr;
    const touch_panel_t* touch = nullptr; // touch panel 0 (the front panel)
};

// The bundle over the input object; the pointers other than the merged pad are null while there is
// no input object.
inline ui_input_t get_ui_input() {
    ui_input_t in;
    in.pad = get_pad(-1);
    if (input) {
        in.keyboard = &input->keyboard;
        in.mouse = &input->mouse;
        in.touch = &input->front_touch;
    }
    return in;
}
