#pragma once
// The names of the codes that control bindings store, indexed by code, each list closed by a null
// entry so that it serves as the enum labels of the binding properties. Documents store the codes.

// Keyboard scan codes 0 to 255.
extern const char* const key_names[257];
// Bits of the pad's button word.
extern const char* const pad_button_names[17];
// Pad axes: the sticks' horizontal and vertical, then the triggers.
extern const char* const pad_axis_names[7];
// Mouse buttons; code 3 means none and has no name.
extern const char* const mouse_button_names[4];
