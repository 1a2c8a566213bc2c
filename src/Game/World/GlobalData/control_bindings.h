#pragma once
// The control bindings: one preset of one device kind (pad, mouse or keyboard) that answers the
// ship's input queries from the input layer's current and previous frame. The global game data holds
// three presets of each kind and the active profile's settings word picks one per kind; the ship, the
// pilot abilities and the sub-weapons ask the chosen objects every frame and combine the devices
// themselves. The objects keep no per-frame state.
//
// A negative code is unbound: its button queries answer false and its axis 0. Codes outside their
// space (pad buttons 0-15, axes 0-5, mouse buttons 0-2, keys 0-255) read as not pressed too.
#include <cstdint>

class control_bindings_t {
public:
    control_bindings_t() = default;
    control_bindings_t(const control_bindings_t&) = default;
    control_bindings_t& operator=(const control_bindings_t&) = default;
    virtual ~control_bindings_t() = default;
    bool operator==(const control_bindings_t&) const = default;

    virtual bool is_reserved_a() const { return false; }
    // Factor on the ship's movement smoothing rate.
    virtual float get_reserved_factor() const { return 1.0f; }
    // 0.5 while the slow-movement control is held.
    virtual float get_speed_factor() const { return 1.0f; }
    virtual bool is_role_switch_held() const { return false; }
    virtual bool is_mode_switch_pressed() const { return false; }
    virtual bool is_primary_held() const { return false; }
    virtual bool is_primary_released() const { return false; }
    virtual bool is_secondary_pressed() const { return false; }
    virtual bool is_secondary_held() const { return false; }
    virtual bool is_gunner_held() const { return false; }
    // -1..1, right positive.
    virtual float get_horizontal() const { return 0.0f; }
    // -1..1, up positive.
    virtual float get_vertical() const { return 0.0f; }
    virtual bool is_reserved_b(int32_t, int32_t, int32_t, int32_t, int32_t) const { return false; }
    // At every stage start.
    virtual void on_stage_start() {}
    // Once per stage frame.
    virtual void update() {}
    virtual void rumble(float) {}
};

// The six actions every kind binds.
class control_bindings_button_t : public control_bindings_t {
public:
    control_bindings_button_t(int32_t primary, int32_t secondary, int32_t gunner)
        : primary_weapon_button(primary), secondary_weapon_button(secondary), gunner_button(gunner) {}

    int32_t primary_weapon_button;
    int32_t secondary_weapon_button;
    int32_t gunner_button;
    int32_t speed_modifier_button = -1;
    int32_t role_switch_button = -1;
    int32_t mode_switch_button = -1;

    bool operator==(const control_bindings_button_t&) const = default;
};

// Pad buttons are bits of the pad's button word; the pad is the one pad_index names (0 to 3 a pad,
// -1 all pads merged, -2 the active user's pad, -3 all but the active user's merged).
class control_bindings_gamepad_t : public control_bindings_button_t {
public:
    control_bindings_gamepad_t(int32_t primary, int32_t secondary, int32_t gunner)
        : control_bindings_button_t(primary, secondary, gunner) {}

    float get_speed_factor() const override;
    bool is_role_switch_held() const override;
    bool is_mode_switch_pressed() const override;
    bool is_primary_held() const override;
    bool is_primary_released() const override;
    bool is_secondary_pressed() const override;
    bool is_secondary_held() const override;
    bool is_gunner_held() const override;
    // The stick curve: each side of the axis to the power 1.1, the d-pad's direction as 1 when
    // move_with_dpad is set and it is larger.
    float get_horizontal() const override;
    float get_vertical() const override;
    // Both motors of the preset's pad at strength x 65535.
    void rumble(float strength) override;

    int32_t pad_index = 0; // not a property: get_gamepad_bindings stores it
    int32_t move_horizontal_axis = 0;
    int32_t move_vertical_axis = 1;
    uint8_t move_with_dpad = 1;

    bool operator==(const control_bindings_gamepad_t&) const = default;

private:
    float stick(int32_t axis, int negative_button, int positive_button) const;
};

// Keys are scan codes. Eight pairs count as one key (the two Enters, Controls, Shifts and Alts, and
// the arrows with the numeric-pad arrows); binding either member binds the pair.
class control_bindings_keyboard_t : public control_bindings_button_t {
public:
    control_bindings_keyboard_t() : control_bindings_button_t(29, 56, 42) {}

    // 0.5 while either Shift is down, whatever the bindings.
    float get_speed_factor() const override;
    bool is_primary_held() const override;
    bool is_primary_released() const override;
    bool is_secondary_pressed() const override;
    bool is_secondary_held() const override;
    bool is_gunner_held() const override;
    float get_horizontal() const override;
    float get_vertical() const override;

    int32_t move_left_button = 203;
    int32_t move_right_button = 205;
    int32_t move_up_button = 200;
    int32_t move_down_button = 208;

    bool operator==(const control_bindings_keyboard_t&) const = default;
};

// Buttons 0 left, 1 right, 2 middle; 3 is none. The axes follow the cursor's motion of the frame,
// scaled by the profile's mouse sensitivity and held to length 1 past mouse_max_move.
class control_bindings_mouse_t : public control_bindings_button_t {
public:
    control_bindings_mouse_t() : control_bindings_button_t(0, 1, 2) {}

    bool is_primary_held() const override;
    bool is_primary_released() const override;
    bool is_secondary_pressed() const override;
    bool is_secondary_held() const override;
    bool is_gunner_held() const override;
    float get_horizontal() const override;
    float get_vertical() const override;

    bool operator==(const control_bindings_mouse_t&) const = default;
};

// The pair rule over the input layer's keyboard. Down: either member down. Pressed: one member went
// down while the other is not down, or both went down in this frame. Released: one member went up
// while the other is not down. Codes outside a pair are plain keys.
bool key_pair_down(int32_t code);
bool key_pair_pressed(int32_t code);
bool key_pair_released(int32_t code);
