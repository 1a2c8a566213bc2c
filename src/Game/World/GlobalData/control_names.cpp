/*
 * Puts the controls into words for on-screen text, by device and preset. fill_control_words finds
 * {{action}} markers and asks control_words for each; that tries the fixed menu controls first,
 * then picks a preset from the global data and hands it to the pad, mouse or keyboard function.
 * Those look up the bound code and name it through the display-name functions. Throughout, an
 * empty string means "no such name or action", while "(none)" means a known action with nothing to
 * show for it, and callers rely on the difference.
 */
#include "Game/World/GlobalData/control_names.h"

#include <cctype>

#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/key_names.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/input.h"

namespace {

// Keys a text names otherwise than the binding table does: short forms. Each name stands for one key
// alone, so a name read back finds the key it names.
struct key_word_t {
    int32_t code;
    const char* words;
};
// Searched before the general key name table, so an entry here overrides the name there.
constexpr key_word_t key_words[] = {
    {1, "Esc"},         {14, "Backspace"},   {15, "Tab"},        {28, "Enter"},      {29, "Left Ctrl"},
    {157, "Right Ctrl"}, {42, "Left Shift"}, {54, "Right Shift"}, {56, "Left Alt"},  {184, "Right Alt"},
    {57, "Space"},      {200, "Up"},         {208, "Down"},      {203, "Left"},      {205, "Right"},
    {201, "Page Up"},   {209, "Page Down"},
};

// The pairs of keys the game reads as one for some actions (a binding of either reads both), with the
// name they share there.
struct key_pair_word_t {
    int32_t first, second;
    const char* words;
};
// Fewer pairs than the bindings treat as one: the Enters and the arrows have no shared word here
// and fall back to the name of the bound key itself.
constexpr key_pair_word_t key_pair_words[] = {{29, 157, "Ctrl"}, {42, 54, "Shift"}, {56, 184, "Alt"}};

// Indexed by pad button number, so the order is fixed: 0 to 3 are the d-pad directions and 12 is
// "A".
constexpr const char* pad_words[16] = {"D-pad up",   "D-pad down", "D-pad left",        "D-pad right",
                                       "Start",      "Back",       "left stick button", "right stick button",
                                       "LB",         "RB",         "LT",                "RT",
                                       "A",          "B",          "X",                 "Y"};
constexpr const char* mouse_words[3] = {"Left button", "Right button", "Middle button"};

// "LEFT WINDOWS" reads "Left Windows"; single letters and signs stay as they are.
std::string title_case(const char* name) {
    std::string out = name;
    bool start = true;
    for (char& c : out) {
        // The cast matters: isalpha and tolower are undefined for a negative char. Any non-letter
        // starts a new word, so a letter after a space, digit or hyphen keeps its case.
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
        if (letter && !start)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        start = !letter;
    }
    return out;
}

// The preset of a kind chosen by the active profile's settings: 1 b, 2 c, anything else a.
int32_t chosen_preset(int32_t device, int32_t preset) {
    // An explicit preset of 0 to 2 bypasses the profile; any other number, such as -1, asks it.
    if (preset >= 0 && preset <= 2)
        return preset;
    const uint32_t options = GetActiveSettings()->options;
    // The settings word packs the choices: bits 0-2 for the pad, 3-4 for the mouse, 5-6 for the
    // keyboard. For example, options 49 (binary 0110001) gives pad 1 (b), mouse 2 (c) and keyboard
    // 1 (b).
    const uint32_t choice = device == control_pad      ? options & 7u
                            : device == control_mouse ? (options >> 3) & 3u
                                                      : (options >> 5) & 3u;
    return choice == 1 || choice == 2 ? int32_t(choice) : 0;
}

// Turns a nameless or unbound code into visible text, so callers don't take it for an unknown
// action.
std::string or_none(std::string words) { return words.empty() ? "(none)" : words; }

// The actions a preset binds to one of its buttons, named by `name`; empty for any other action.
std::string button_action(std::string_view action, const control_bindings_button_t& b, std::string (*name)(int32_t)) {
    struct row_t {
        const char* action;
        // A pointer to member of the shared base class, so one table serves the presets of all
        // three devices.
        int32_t control_bindings_button_t::*button;
    };
    static constexpr row_t rows[] = {
        {"fire", &control_bindings_button_t::primary_weapon_button},
        {"subweapon", &control_bindings_button_t::secondary_weapon_button},
        {"ability", &control_bindings_button_t::gunner_button},
        {"slow", &control_bindings_button_t::speed_modifier_button},
        {"role", &control_bindings_button_t::role_switch_button},
        {"mode", &control_bindings_button_t::mode_switch_button},
    };
    for (const row_t& r : rows)
        if (action == r.action)
            return or_none(name(b.*r.button));
    return "";
}

std::string pad_action(std::string_view action, const control_bindings_gamepad_t& b) {
    if (action == "move") {
        const auto stick = [](int32_t axis) {
            return axis == 0 || axis == 1 ? std::string("left stick") : axis == 2 || axis == 3 ? "right stick" : "";
        };
        // The horizontal axis names the stick, and the vertical one is asked only when the
        // horizontal names none. Axis 0 with the d-pad on reads "left stick or D-pad"; with
        // neither axis on a stick it reads "D-pad", or "(none)" if the d-pad is off too.
        std::string words = stick(b.move_horizontal_axis);
        if (words.empty())
            words = stick(b.move_vertical_axis);
        if (b.move_with_dpad)
            words += words.empty() ? "D-pad" : " or D-pad";
        return or_none(words);
    }
    return button_action(action, b, pad_button_display_name);
}

std::string keyboard_action(std::string_view action, const control_bindings_keyboard_t& b) {
    if (action == "slow")
        return "Shift"; // either Shift slows the ship, whatever the preset binds
    // The ship fires while either key of the bound pair is down, and a bomb goes off on a press of
    // either; the gunner reads the bound key alone.
    if (action == "fire" || action == "subweapon")
        return button_action(action, b, key_pair_display_name);
    // The keyboard bindings don't override the role and mode queries, which stay false, so a code
    // stored in the preset must not be shown as if it worked.
    if (action == "role" || action == "mode")
        return "(none)";
    if (action == "move") {
        const auto key = [](int32_t code) { return or_none(key_display_name(code)); };
        const auto is = [](int32_t code, int32_t arrow, int32_t numpad) { return code == arrow || code == numpad; };
        // Movement reads both keys of a pair, so any mix of arrows and numeric-pad arrows earns
        // the short phrase. One key outside them and all four are listed as left, right, up, down.
        if (is(b.move_left_button, 203, 75) && is(b.move_right_button, 205, 77) && is(b.move_up_button, 200, 72) &&
            is(b.move_down_button, 208, 80))
            return "the arrow keys";
        return key(b.move_left_button) + ", " + key(b.move_right_button) + ", " + key(b.move_up_button) + ", " +
               key(b.move_down_button);
    }
    return button_action(action, b, key_display_name);
}

std::string mouse_action(std::string_view action, const control_bindings_mouse_t& b) {
    // Answered before the button table for the same reason as on the keyboard: the mouse bindings
    // override none of these three queries.
    if (action == "slow" || action == "role" || action == "mode")
        return "(none)";
    if (action == "move")
        return "moving the mouse";
    return button_action(action, b, mouse_button_display_name);
}

// The menus' controls, which the frontend reads from fixed keys and the input's confirm and cancel
// buttons; the mouse's player uses the keyboard's.
std::string menu_action(std::string_view action, bool pad) {
    // Without the input object the words fall back to buttons 12 and 13, "A" and "B".
    const int32_t confirm = input ? input->confirm_button : 12, cancel = input ? input->cancel_button : 13;
    struct row_t {
        const char* action;
        std::string pad, keys;
    };
    // Built on each call, not static, because the confirm and cancel names follow the input
    // object's current buttons.
    const row_t rows[] = {
        {"confirm", pad_button_display_name(confirm), "Enter"},
        {"back", pad_button_display_name(cancel), "Esc"},
        {"pause", "Start", "Esc"},
        {"updown", "D-pad up, down", "Up, Down"},
        {"leftright", "D-pad left, right", "Left, Right"},
        {"pages", "LB, RB", "Page Up, Page Down"},
        {"filter", "X", "Tab"},
        {"mark", "X", "Tab"},
        {"defaults", "X", "Backspace"},
        {"again", "X", "Space"},
        {"fast_forward", "LB", "Space"},
    };
    for (const row_t& r : rows)
        if (action == r.action)
            return pad ? r.pad : r.keys;
    return "";
}

} // namespace

std::string key_display_name(int32_t code) {
    // Guards the index into key_names; an unbound -1 ends here with an empty name.
    if (code < 0 || code > 255)
        return "";
    for (const key_word_t& k : key_words)
        if (k.code == code)
            return k.words;
    const char* name = key_names[code];
    // Table entries that are null or marked as not for use count as nameless.
    if (!name || std::string_view(name).starts_with("don't use"))
        return "";
    return title_case(name);
}

std::string key_pair_display_name(int32_t code) {
    for (const key_pair_word_t& p : key_pair_words)
        if (p.first == code || p.second == code)
            return p.words;
    return key_display_name(code);
}

std::string pad_button_display_name(int32_t button) {
    return button >= 0 && button < 16 ? pad_words[button] : "";
}

std::string mouse_button_display_name(int32_t button) {
    return button >= 0 && button < 3 ? mouse_words[button] : "";
}

// -1 is no preset number, so the profile's choice is returned.
int32_t profile_control_preset(int32_t device) { return chosen_preset(device, -1); }

std::string control_words(std::string_view action, int32_t device, int32_t preset) {
    // Menu words need no global data, so they are available before it is loaded. An action name
    // added to the menu table would hide a binding action of the same name.
    if (std::string menu = menu_action(action, device == control_pad); !menu.empty())
        return menu;
    if (!kdr_global_data)
        return "";
    kdr_global_data_t& g = *kdr_global_data;
    const int32_t p = chosen_preset(device, preset);
    if (device == control_pad)
        return pad_action(action, p == 1 ? g.control_bindings_b : p == 2 ? g.control_bindings_c : g.control_bindings_a);
    if (device == control_mouse)
        return mouse_action(action, p == 1   ? g.control_bindings_mouse_b
                                    : p == 2 ? g.control_bindings_mouse_c
                                             : g.control_bindings_mouse_a);
    // Any device other than the pad or the mouse is taken as the keyboard.
    return keyboard_action(action, p == 1   ? g.control_bindings_keyboard_b
                                   : p == 2 ? g.control_bindings_keyboard_c
                                            : g.control_bindings_keyboard_a);
}

// Replaces markers in place and returns true if at least one was replaced, "(none)" included. For
// the keyboard, "Hold {{slow}}" has its marker at 5 and the closing braces at 11; the 8 characters
// from 5 become "Shift" and the search resumes at 10.
bool fill_control_words(std::string& text, int32_t device, int32_t preset) {
    bool named = false;
    for (size_t at = text.find("{{"); at != std::string::npos; at = text.find("{{", at)) {
        const size_t end = text.find("}}", at + 2);
        // An opening without a closing pair ends the search and leaves the rest of the text as it
        // is.
        if (end == std::string::npos)
            break;
        // The view points into text, so the words are fetched as a separate string before replace
        // changes it.
        const std::string words = control_words(std::string_view(text).substr(at + 2, end - at - 2), device, preset);
        if (words.empty()) {
            // An unknown action keeps its marker; stepping past it keeps the loop from finding the
            // same one forever.
            at = end + 2;
            continue;
        }
        named = true;
        text.replace(at, end + 2 - at, words);
        // Continues after the inserted words, so they are not themselves searched for markers.
        at += words.size();
    }
    return named;
}
