#pragma once
// Which device a text that names controls speaks to. The text takes it from the group it is authored
// in, nearest first: a binding preset's group ("type_a" to "type_c" the pad's presets, "mouse_a" to
// "mouse_c", "keyboard_a" to "keyboard_c"), a help line's glyph set ("xb1", "ps4" and "switch" the pad,
// "win32" the keyboard, which also serves the mouse in the menus), or the prologue instructions' device
// group ("controller_group", "mouse_group", "keyboard_group"); elsewhere the device in use. A text is
// written again when what it speaks to changes: another device comes into use, or the profile's
// preset for the device changes (the Controls screens).
#include <cstdint>
#include <string>

class entity_t;

struct gui_control_context_t {
    int32_t device = 2;  // 0 pad, 1 mouse, 2 keyboard
    int32_t preset = -1; // 0 to 2, -1 the profile's
    bool in_use = true;  // follows the device in use
};

gui_control_context_t gui_control_context(const entity_t& element);

// The device and binding preset a text's words were written for; device -1: it names no controls.
struct gui_controls_written_t {
    int32_t device = -1;
    int32_t preset = -1; // -1: no preset is known (the GUI has no hook for the profile's)
    bool operator==(const gui_controls_written_t&) const = default;
};

// What a text of that context speaks to now: its device (the one in use, when it follows it) and the
// preset (its group's, else the profile's for that device).
gui_controls_written_t gui_controls_now(const gui_control_context_t& context);

// The kind of device used last, as the frontend counts it (the keyboard without a frontend).
int32_t gui_device_in_use();

// Fills the text's {{action}} names for the context through the GUI's hook; true when it named any.
bool gui_fill_controls(std::string& text, const gui_control_context_t& context);
