#pragma once
// The words a text uses for a control: the key or button that does an action on one kind of device,
// read from what the game reads, so that no text can name a key the game does not. Texts name actions
// as {{action}} (the text table's texts, the documents' labels); the GUI fills them in for the device
// a text speaks to.
//
// Actions:
// - the menus' (fixed by the frontend: the keyboard's keys also serve the mouse): "confirm", "back",
//   "pause" (the in-game menu), "updown", "leftright", "pages", "filter" (the leaderboard's filter),
//   "mark" (the chronome's mark), "defaults" (the settings' defaults), "again" (the continue screen's
//   run again), "fast_forward";
// - the ship's (from the control-binding preset): "fire", "subweapon", "ability" (the pilot's), "slow",
//   "move", "role" and "mode" (co-op).
#include <cstdint>
#include <string>
#include <string_view>

// The kinds of device, as the frontend's last input device counts them.
enum control_device_t : int32_t { control_pad = 0, control_mouse = 1, control_keyboard = 2 };

// What a key, pad button or mouse button is called in texts: each name stands for that one key.
std::string key_display_name(int32_t scan_code);
// What a key is called where the game reads it and its pair's other key alike: the two Controls,
// Shifts and Alts as one ("Shift"); any other key by its own name.
std::string key_pair_display_name(int32_t scan_code);
std::string pad_button_display_name(int32_t button);
std::string mouse_button_display_name(int32_t button);

// The binding preset (0 to 2) the active profile's settings choose for the kind of device.
int32_t profile_control_preset(int32_t device);

// The words for `action` on `device` with binding preset `preset` (0 to 2; -1: the active profile's);
// empty for an action this file does not know.
std::string control_words(std::string_view action, int32_t device, int32_t preset);

// Replaces each {{action}} of the text with its words; an unknown action stays as it is written.
// Returns whether the text named any.
bool fill_control_words(std::string& text, int32_t device, int32_t preset);
