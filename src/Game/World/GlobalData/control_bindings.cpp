/*
 * Turns the input layer's frame state into the answers the bindings give: held, pressed and
 * released actions, movement axes and the slow-down factor. Keyboard queries mostly pass through
 * the pair rule, pad queries go to the pad that pad_index names, and mouse axes are worked out
 * from cursor motion, the active profile's sensitivity and the global data. Results are computed
 * afresh on each call, so two queries agree only while the input layer's frame stays the same.
 */
#include "Game/World/GlobalData/control_bindings.h"

#include <algorithm>
#include <cmath>

#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/input.h"

namespace {

// The single-precision 1.1 taken to double, as the stick curve has always used it.
constexpr double stick_exponent = double(1.1f);

// Pad button numbers, which stick() takes as the digital counterparts of an axis's two directions.
constexpr int dpad_up = 0, dpad_down = 1, dpad_left = 2, dpad_right = 3;
constexpr int left_shift = 42, right_shift = 54;

// No code stands in more than one pair, which lets partner() stop at its first match.
constexpr int32_t key_pairs[8][2] = {{28, 156}, {29, 157}, {42, 54}, {56, 184},
                                     {72, 200}, {75, 203}, {77, 205}, {80, 208}};

// Without the input object nothing is pressed.
const keyboard_state_t& keyboard() {
    // Static because the function returns a reference, which must outlive the call.
    static const keyboard_state_t none;
    return input ? input->keyboard : none;
}

const mouse_state_t& mouse() {
    static const mouse_state_t none;
    return input ? input->mouse : none;
}

// The other member of the code's pair, or -1.
int32_t partner(int32_t code) {
    for (const auto& pair : key_pairs) {
        if (pair[0] == code)
            return pair[1];
        if (pair[1] == code)
            return pair[0];
    }
    return -1;
}

// Keeps unbound codes and 3, the "none" button, from reaching the mouse state.
bool mouse_code(int32_t code) { return code >= 0 && code <= 2; }

} // namespace

bool key_pair_down(int32_t code) {
    const keyboard_state_t& k = keyboard();
    // For a key outside the pairs partner() gives -1, which reads as not down, so the key alone
    // decides.
    return k.key_down(code) || k.key_down(partner(code));
}

// The pair acts as one key: with 42 already held, pressing 54 is no new press. A key without a
// partner skips the pair test.
bool key_pair_pressed(int32_t code) {
    const keyboard_state_t& k = keyboard();
    const int32_t other = partner(code);
    if (other < 0)
        return k.key_pressed(code);
    // Both members going down in one frame is one press, not none.
    return (k.key_pressed(code) && !k.key_down(other)) || (k.key_pressed(other) && !k.key_down(code)) ||
           (k.key_pressed(code) && k.key_pressed(other));
}

bool key_pair_released(int32_t code) {
    const keyboard_state_t& k = keyboard();
    const int32_t other = partner(code);
    if (other < 0)
        return k.key_released(code);
    // Letting go of one member while the other stays down is no release; the last one up gives it.
    // Both going up in one frame also count, since neither is down any more.
    return (k.key_released(code) && !k.key_down(other)) || (k.key_released(other) && !k.key_down(code));
}

// ---- pad

float control_bindings_gamepad_t::get_speed_factor() const {
    // The slow button is unbound at -1 by default, and the sign is tested before the pad is asked.
    // Any value above 0 counts as held, so a partial pull is enough on a button that reports one.
    return speed_modifier_button >= 0 && get_pad(pad_index)->button_value(speed_modifier_button) > 0.0f ? 0.5f : 1.0f;
}

bool control_bindings_gamepad_t::is_role_switch_held() const {
    return get_pad(pad_index)->button_value(role_switch_button) > 0.0f;
}
bool control_bindings_gamepad_t::is_mode_switch_pressed() const {
    return get_pad(pad_index)->button_pressed(mode_switch_button);
}
bool control_bindings_gamepad_t::is_primary_held() const {
    return get_pad(pad_index)->button_value(primary_weapon_button) > 0.0f;
}
bool control_bindings_gamepad_t::is_primary_released() const {
    return get_pad(pad_index)->button_released(primary_weapon_button);
}
bool control_bindings_gamepad_t::is_secondary_pressed() const {
    return get_pad(pad_index)->button_pressed(secondary_weapon_button);
}
bool control_bindings_gamepad_t::is_secondary_held() const {
    return get_pad(pad_index)->button_value(secondary_weapon_button) > 0.0f;
}
bool control_bindings_gamepad_t::is_gunner_held() const {
    return get_pad(pad_index)->button_value(gunner_button) > 0.0f;
}

// Splits the axis into two non-negative halves, curves each, lets the d-pad raise either, and
// returns their difference. With v = -0.5 the negative half is 0.5^1.1, about 0.47, so the result
// is -0.47; holding d-pad right as well makes the positive half 1 and the result about 0.53.
float control_bindings_gamepad_t::stick(int32_t axis, int negative_button, int positive_button) const {
    if (axis < 0 || axis > 5) // unbound, or no axis of a pad
        return 0.0f;
    const pad_state_t& pad = *get_pad(pad_index);
    const float v = pad.axis(axis);
    // The base is held at 0 or above because pow of a negative number with a fractional exponent
    // is NaN.
    double negative = std::pow(v < 0.0f ? double(-v) : 0.0, stick_exponent);
    double positive = std::pow(v > 0.0f ? double(v) : 0.0, stick_exponent);
    if (move_with_dpad) {
        negative = std::max(negative, double(pad.button_value(negative_button)));
        positive = std::max(positive, double(pad.button_value(positive_button)));
    }
    return float(positive - negative);
}

float control_bindings_gamepad_t::get_horizontal() const { return stick(move_horizontal_axis, dpad_left, dpad_right); }
float control_bindings_gamepad_t::get_vertical() const { return stick(move_vertical_axis, dpad_down, dpad_up); }

void control_bindings_gamepad_t::rumble(float strength) { get_pad(pad_index)->rumble(strength); }

// ---- keyboard

float control_bindings_keyboard_t::get_speed_factor() const {
    return keyboard().key_down(left_shift) || keyboard().key_down(right_shift) ? 0.5f : 1.0f;
}

bool control_bindings_keyboard_t::is_primary_held() const { return key_pair_down(primary_weapon_button); }
bool control_bindings_keyboard_t::is_primary_released() const { return key_pair_released(primary_weapon_button); }
bool control_bindings_keyboard_t::is_secondary_pressed() const { return key_pair_pressed(secondary_weapon_button); }
bool control_bindings_keyboard_t::is_secondary_held() const { return keyboard().key_down(secondary_weapon_button); }
bool control_bindings_keyboard_t::is_gunner_held() const { return keyboard().key_down(gunner_button); }

float control_bindings_keyboard_t::get_horizontal() const {
    // Opposite keys held together cancel to 0.
    return (key_pair_down(move_right_button) ? 1.0f : 0.0f) - (key_pair_down(move_left_button) ? 1.0f : 0.0f);
}
float control_bindings_keyboard_t::get_vertical() const {
    return (key_pair_down(move_up_button) ? 1.0f : 0.0f) - (key_pair_down(move_down_button) ? 1.0f : 0.0f);
}

// ---- mouse

bool control_bindings_mouse_t::is_primary_held() const {
    return mouse_code(primary_weapon_button) && mouse().button_down(primary_weapon_button);
}
bool control_bindings_mouse_t::is_primary_released() const {
    return mouse_code(primary_weapon_button) && mouse().button_released(primary_weapon_button);
}
bool control_bindings_mouse_t::is_secondary_pressed() const {
    return mouse_code(secondary_weapon_button) && mouse().button_pressed(secondary_weapon_button);
}
bool control_bindings_mouse_t::is_secondary_held() const {
    return mouse_code(secondary_weapon_button) && mouse().button_down(secondary_weapon_button);
}
bool control_bindings_mouse_t::is_gunner_held() const {
    return mouse_code(gunner_button) && mouse().button_down(gunner_button);
}

namespace {

// The frame's cursor motion times the sensitivity, over its length or mouse_max_move, whichever is
// larger. A document's mouse_max_move of 0 (or a sensitivity that is not finite) would divide 0 by 0
// for a still mouse: no motion then.
float2 mouse_motion() {
    // With a limit of 20 and sensitivity 1, a motion of (3, 4) has length 5 and is divided by 20,
    // giving (0.15, -0.2). A motion of (30, 40) has length 50 and is divided by that, giving (0.6,
    // -0.8), which has length 1.
    const float s = GetActiveSettings()->GetMouseSensitivity();
    const float max_move = kdr_global_data ? kdr_global_data->mouse_max_move : tuning_defaults::mouse_max_move;
    const float x = float(mouse().cursor_dx) * s;
    const float y = float(mouse().cursor_dy) * s;
    // The length must stay the first argument: std::max returns its first argument when the
    // comparison fails, so a NaN length comes through and the test below catches it.
    const float d = std::max(std::sqrt(x * x + y * y), max_move);
    // Written as a negated "greater than" so that NaN, which fails every comparison, also ends in
    // no motion.
    if (!(d > 0.0f && std::isfinite(d)))
        return {0.0f, 0.0f};
    // The sign of y is flipped to keep the bindings' rule that up is positive.
    return {x / d, -(y / d)};
}

} // namespace

float control_bindings_mouse_t::get_horizontal() const { return mouse_motion().x; }
float control_bindings_mouse_t::get_vertical() const { return mouse_motion().y; }
