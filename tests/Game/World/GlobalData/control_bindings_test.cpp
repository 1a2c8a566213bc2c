/*
 * Checks how control bindings turn raw device state into game actions, and how the settings word
 * selects the presets that do so. The fixture builds a window, the input object over it and the
 * global data that owns the presets. A test then writes key bytes, button bits, axis values or
 * cursor motion for the current and previous frame into the input object and queries a binding.
 * Held answers depend on the current frame, while pressed and released answers compare the two.
 * Most cases sit in tables whose rows set up the device state they need, and a separate test
 * covers the tables of key, button and axis names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Game/World/GlobalData/key_names.h"
#include "Gui/input.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Input/pads.h"
#include "Platform/Window/window.h"
#include "global_data_fixture.h"

namespace {

// The global data with the input object over the stand-in devices; the tests write the state of
// this frame and the previous one straight into it.
class BindingsTest : public GlobalDataTest {
protected:
    // The base fixture goes first, then leftovers are cleared before anything new is built. The
    // window class has to be registered before a window of that class is created, and the input
    // object takes that window. The global data is ensured last, once the input object exists.
    void SetUp() override {
        GlobalDataTest::SetUp();
        reset_devices();
        platform::register_window_class({"kd_bindings_test", platform::default_window_procedure});
        create_input(platform::create_window({"kd_bindings_test", "test", 0, 0, 0, 1280, 720}), false);
        ensure_global_data();
    }
    void TearDown() override {
        reset_devices();
        GlobalDataTest::TearDown();
    }
    // Brings the process-wide input state back to a blank start. It runs at both ends of a test,
    // so destroy_input is also called when there is no input object, as after the test that
    // destroys it itself.
    static void reset_devices() {
        destroy_input();
        // The merged pad views -1, -2 and -3 are reached here after the input object is gone, so
        // they outlive it and need clearing by hand. Without this, buttons written to view -3 in
        // one test would still be held in the next.
        for (int view : {-1, -2, -3})
            *get_pad(view) = pad_state_t{};
        platform::reset_input_devices();
        platform::reset_window_system();
    }

    // Replaces the whole keyboard state of both frames, so a row never inherits keys from the row
    // before it. 0x80 is the value that marks a key as down. The input object must exist, and the
    // codes must be valid indices into the key arrays.
    static void keys(std::initializer_list<int> previous, std::initializer_list<int> current) {
        std::memset(input->keyboard.keys, 0, sizeof input->keyboard.keys);
        std::memset(input->keyboard.previous_keys, 0, sizeof input->keyboard.previous_keys);
        for (int k : previous)
            input->keyboard.previous_keys[k] = 0x80;
        for (int k : current)
            input->keyboard.keys[k] = 0x80;
    }
    // Builds a pad button word in which bit n stands for button n, so {12} gives 0x1000 and {0, 3}
    // gives 0x0009. Only numbers 0 to 15 survive the cast to 16 bits.
    static uint16_t bits(std::initializer_list<int> buttons) {
        uint16_t word = 0;
        for (int b : buttons)
            word = uint16_t(word | (1u << b));
        return word;
    }
};

TEST_F(BindingsTest, TheSettingsWordPicksThePresets) {
    kdr_global_data_t& g = data();
    // The word packs three selectors: pad in the lowest bits, mouse from bit 3, keyboard from bit
    // 5. Values 0, 1 and 2 pick presets a, b and c, and 3 falls back to a. For example 0x2A is 2 +
    // 8 + 32, so pad c, mouse b, keyboard b; 0x5A is 2 + 24 + 64, so pad c, mouse 3 and therefore
    // a, keyboard c. The high bits of 0x1BA00 have no effect on the choice.
    const struct {
        uint32_t options;
        control_bindings_gamepad_t* pad;
        control_bindings_mouse_t* mouse;
        control_bindings_keyboard_t* keyboard;
    } rows[] = {
        {0x1BA00, &g.control_bindings_a, &g.control_bindings_mouse_a, &g.control_bindings_keyboard_a},
        {0x2A, &g.control_bindings_c, &g.control_bindings_mouse_b, &g.control_bindings_keyboard_b},
        {0x01, &g.control_bindings_b, &g.control_bindings_mouse_a, &g.control_bindings_keyboard_a},
        {0x03, &g.control_bindings_a, &g.control_bindings_mouse_a, &g.control_bindings_keyboard_a},
        {0x07, &g.control_bindings_a, &g.control_bindings_mouse_a, &g.control_bindings_keyboard_a},
        {0x10, &g.control_bindings_a, &g.control_bindings_mouse_c, &g.control_bindings_keyboard_a},
        {0x18, &g.control_bindings_a, &g.control_bindings_mouse_a, &g.control_bindings_keyboard_a},
        {0x40, &g.control_bindings_a, &g.control_bindings_mouse_a, &g.control_bindings_keyboard_c},
        {0x60, &g.control_bindings_a, &g.control_bindings_mouse_a, &g.control_bindings_keyboard_a},
        {0x5A, &g.control_bindings_c, &g.control_bindings_mouse_a, &g.control_bindings_keyboard_c},
    };
    for (const auto& row : rows) {
        GetActiveSettings()->options = row.options;
        EXPECT_EQ(g.get_gamepad_bindings(0), row.pad) << std::hex << row.options;
        EXPECT_EQ(g.get_mouse_bindings(), row.mouse) << std::hex << row.options;
        EXPECT_EQ(g.get_keyboard_bindings(), row.keyboard) << std::hex << row.options;
    }

    // The pad index is stored into the chosen preset.
    GetActiveSettings()->options = 0;
    // Both calls return the same object, so the second call overwrites the index the first one
    // stored. A caller holding the first pointer would now read pad -3 instead of -2. Fetch the
    // bindings again before each use when several pads are in play. Preset b was not chosen and
    // keeps index 0.
    control_bindings_gamepad_t* first = g.get_gamepad_bindings(-2);
    control_bindings_gamepad_t* second = g.get_gamepad_bindings(-3);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->pad_index, -3);
    EXPECT_EQ(g.control_bindings_b.pad_index, 0);
}

TEST_F(BindingsTest, PresetDefaultsAndTheBaseAnswers) {
    const kdr_global_data_t& g = data();
    // Reading through the common base type lets one table cover pads, mice and keyboards. The
    // numbers mean different things per kind: bit numbers for a pad, button indices for a mouse,
    // key codes for a keyboard. Only the pad presets differ from each other in these three fields.
    const struct {
        const control_bindings_button_t* preset;
        int32_t primary, secondary, gunner;
    } rows[] = {
        {&g.control_bindings_a, 12, 13, 11},         {&g.control_bindings_b, 12, 14, 15},
        {&g.control_bindings_c, 12, 13, 14},         {&g.control_bindings_mouse_a, 0, 1, 2},
        {&g.control_bindings_mouse_b, 0, 1, 2},      {&g.control_bindings_mouse_c, 0, 1, 2},
        {&g.control_bindings_keyboard_a, 29, 56, 42}, {&g.control_bindings_keyboard_b, 29, 56, 42},
        {&g.control_bindings_keyboard_c, 29, 56, 42},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.preset->primary_weapon_button, row.primary);
        EXPECT_EQ(row.preset->secondary_weapon_button, row.secondary);
        EXPECT_EQ(row.preset->gunner_button, row.gunner);
        // -1 means unbound, so by default no preset has a speed modifier, role switch or mode
        // switch button.
        EXPECT_EQ(row.preset->speed_modifier_button, -1);
        EXPECT_EQ(row.preset->role_switch_button, -1);
        EXPECT_EQ(row.preset->mode_switch_button, -1);
        EXPECT_FALSE(row.preset->is_reserved_a());
        EXPECT_EQ(row.preset->get_reserved_factor(), 1.0f);
        EXPECT_FALSE(row.preset->is_reserved_b(1, 2, 3, 4, 5));
    }
    for (const control_bindings_gamepad_t* pad :
         {&g.control_bindings_a, &g.control_bindings_b, &g.control_bindings_c}) {
        EXPECT_EQ(pad->pad_index, 0);
        EXPECT_EQ(pad->move_horizontal_axis, 0);
        EXPECT_EQ(pad->move_vertical_axis, 1);
        EXPECT_EQ(pad->move_with_dpad, 1);
    }
    for (const control_bindings_keyboard_t* k :
         {&g.control_bindings_keyboard_a, &g.control_bindings_keyboard_b, &g.control_bindings_keyboard_c}) {
        EXPECT_EQ(k->move_left_button, 203);
        EXPECT_EQ(k->move_right_button, 205);
        EXPECT_EQ(k->move_up_button, 200);
        EXPECT_EQ(k->move_down_button, 208);
    }
}

TEST_F(BindingsTest, UpdateAndResetReachTheNineInOrder) {
    kdr_global_data_t& g = data();
    control_bindings_t* nine[9];
    // Fills the caller's array with pointers into the global data, not copies, which is why the
    // check below compares addresses. The order is pads, mice, keyboards, each from a to c.
    g.all_control_bindings(nine);
    const control_bindings_t* expected[9] = {&g.control_bindings_a,          &g.control_bindings_b,
                                             &g.control_bindings_c,          &g.control_bindings_mouse_a,
                                             &g.control_bindings_mouse_b,    &g.control_bindings_mouse_c,
                                             &g.control_bindings_keyboard_a, &g.control_bindings_keyboard_b,
                                             &g.control_bindings_keyboard_c};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(nine[i], expected[i]) << i;
    // The kinds keep no per-frame state: a frame and a stage start change nothing.
    const kdr_global_data_fields_t before = g;
    // The copy taken above holds only the plain fields part of the global data, so the comparison
    // has to cast back to that same part. If a binding kind ever gains per-frame state, this check
    // is the one that will notice.
    g.update_control_bindings();
    g.reset_control_bindings();
    EXPECT_EQ(static_cast<const kdr_global_data_fields_t&>(g), before);
}

TEST_F(BindingsTest, KeyPairs) {
    // Some keys have a twin that counts as the same key, and either code may be asked for. The
    // pair is down when either key is down, and released only when both are up after at least one
    // was down. It is pressed when a key is down now and no key down now was already down in the
    // previous frame. That is why going from 157 to 29 is a new press, while adding 157 to a held
    // 29 is not.
    const struct {
        std::initializer_list<int> previous, current;
        int32_t code;
        bool down, pressed, released;
    } rows[] = {
        {{}, {157}, 29, true, true, false},         // RIGHT CONTROL alone is LEFT CONTROL
        {{29}, {29, 157}, 29, true, false, false},   // the other one while one is held: no new press
        {{29}, {29, 157}, 157, true, false, false},
        {{29, 157}, {29}, 29, true, false, false},   // releasing one while the other is down: no release
        {{29, 157}, {}, 157, false, false, true},
        {{29}, {}, 157, false, false, true},
        {{}, {29, 157}, 29, true, true, false},      // both in one frame are one press
        {{157}, {29}, 29, true, true, false},        // one taking over from the other
        {{72}, {200}, 200, true, true, false},
        {{}, {57}, 57, true, true, false},           // SPACE has no pair
        {{57}, {}, 57, false, false, true},
        {{57}, {57}, 57, true, false, false},
        {{}, {}, 29, false, false, false},
    };
    for (const auto& row : rows) {
        keys(row.previous, row.current);
        EXPECT_EQ(key_pair_down(row.code), row.down) << row.code;
        EXPECT_EQ(key_pair_pressed(row.code), row.pressed) << row.code;
        EXPECT_EQ(key_pair_released(row.code), row.released) << row.code;
    }

    // Codes outside 0-255 never read as down, whatever is held.
    std::memset(input->keyboard.keys, 0x80, sizeof input->keyboard.keys);
    // Every key is down at this point, so a code cut to a byte would land on a held key: -200
    // would become 56, 256 would become 0 and 1000 would become 232. The codes must be rejected by
    // range, not wrapped. The previous frame is still empty from the last row, so a wrong press
    // would show as well.
    for (int32_t code : {-1, -200, 256, 1000}) {
        EXPECT_FALSE(key_pair_down(code)) << code;
        EXPECT_FALSE(key_pair_pressed(code)) << code;
        EXPECT_FALSE(key_pair_released(code)) << code;
    }
}

TEST_F(BindingsTest, Keyboard) {
    control_bindings_keyboard_t& k = data().control_bindings_keyboard_a;
    // The columns do not treat twin keys alike. Primary held and released and secondary pressed
    // accept either key of the pair, but secondary held and gunner held read only the bound code:
    // 184 presses the secondary without holding it, and 54 does not hold the gunner key. The speed
    // factor drops to 0.5 for either Shift although no speed modifier is bound. Movement adds both
    // directions, so opposite keys cancel to 0.
    const struct {
        std::initializer_list<int> previous, current;
        bool primary_held, primary_released, secondary_pressed, secondary_held, gunner_held;
        float speed, horizontal, vertical;
    } rows[] = {
        {{}, {}, false, false, false, false, false, 1.0f, 0, 0},
        {{}, {157}, true, false, false, false, false, 1.0f, 0, 0},   // RIGHT CONTROL holds the primary
        {{157}, {}, false, true, false, false, false, 1.0f, 0, 0},
        {{}, {56}, false, false, true, true, false, 1.0f, 0, 0},
        {{}, {184}, false, false, true, false, false, 1.0f, 0, 0},   // RIGHT ALT presses the secondary
        {{}, {42}, false, false, false, false, true, 0.5f, 0, 0},    // Shift bound as the gunner key halves too
        {{}, {54}, false, false, false, false, false, 0.5f, 0, 0},
        {{}, {203, 77}, false, false, false, false, false, 1.0f, 0, 0}, // LEFT ARROW and NUMPAD 6
        {{}, {75}, false, false, false, false, false, 1.0f, -1, 0},
        {{}, {205}, false, false, false, false, false, 1.0f, 1, 0},
        {{}, {72}, false, false, false, false, false, 1.0f, 0, 1},     // NUMPAD 8
        {{}, {208, 72}, false, false, false, false, false, 1.0f, 0, 0},
        {{}, {80}, false, false, false, false, false, 1.0f, 0, -1},
    };
    for (const auto& row : rows) {
        keys(row.previous, row.current);
        // The row number comes from pointer subtraction, which works only because the loop
        // variable is a reference into the array. With a copy the result would be meaningless.
        const std::string at = "row " + std::to_string(&row - rows);
        EXPECT_EQ(k.is_primary_held(), row.primary_held) << at;
        EXPECT_EQ(k.is_primary_released(), row.primary_released) << at;
        EXPECT_EQ(k.is_secondary_pressed(), row.secondary_pressed) << at;
        EXPECT_EQ(k.is_secondary_held(), row.secondary_held) << at;
        EXPECT_EQ(k.is_gunner_held(), row.gunner_held) << at;
        EXPECT_EQ(k.get_speed_factor(), row.speed) << at;
        EXPECT_EQ(k.get_horizontal(), row.horizontal) << at;
        EXPECT_EQ(k.get_vertical(), row.vertical) << at;
        EXPECT_FALSE(k.is_role_switch_held()) << at;
        EXPECT_FALSE(k.is_mode_switch_pressed()) << at;
    }

    // Unbound and out-of-range codes are never down.
    for (int32_t code : {-1, 256, 4096}) {
        // Right and down keep their default keys, so with everything held the axes read 1 and -1.
        // A left or up code wrongly taken as down would cancel them to 0.
        k.primary_weapon_button = k.secondary_weapon_button = k.gunner_button = code;
        k.move_left_button = k.move_up_button = code;
        keys({}, {});
        // The call above has cleared the previous frame, so every valid key is now both held and
        // newly pressed. Any of the checks below would fail if a bad code reached the array.
        std::memset(input->keyboard.keys, 0x80, sizeof input->keyboard.keys);
        EXPECT_FALSE(k.is_primary_held()) << code;
        EXPECT_FALSE(k.is_secondary_pressed()) << code;
        EXPECT_FALSE(k.is_secondary_held()) << code;
        EXPECT_FALSE(k.is_gunner_held()) << code;
        EXPECT_EQ(k.get_horizontal(), 1.0f) << code; // right still bound and down
        EXPECT_EQ(k.get_vertical(), -1.0f) << code;
    }
}

TEST_F(BindingsTest, PadSticksAndDpad) {
    control_bindings_gamepad_t& p = data().control_bindings_a;
    pad_state_t& pad = input->pads[0];
    // Converts a raw axis byte through the pad's own conversion, so the table below starts from
    // the same float the bindings will see.
    const auto stick_at = [&](int8_t raw) {
        pad.axes[0] = raw;
        return pad.axis(0);
    };
    const float half_left = stick_at(-77);
    // This has to be fatal, because the expected values in the table are computed from this
    // reading.
    ASSERT_NEAR(half_left, -0.5f, 1e-6f);
    // The stick response raises the magnitude to the power 1.1 and puts the sign back, so -0.5
    // becomes about -0.4665. The long exponent is the float 1.1 widened to double; the double 1.1
    // would be a slightly different number.
    const float expected = -float(std::pow(0.5, 1.100000023841858));
    EXPECT_NEAR(expected, -0.4665f, 1e-4f);

    // A d-pad direction replaces the stick with a full 1 or -1, but only while move_with_dpad is
    // set: the second and third rows differ in nothing else. The axis number is checked before the
    // d-pad, so -1 or 6 gives 0 even with DPad Left held, while axis 4 is valid and lets the d-pad
    // through.
    const struct {
        int8_t x, y;
        std::initializer_list<int> buttons;
        uint8_t dpad;
        int32_t horizontal_axis;
        float horizontal, vertical;
    } rows[] = {
        {-77, 0, {}, 1, 0, -float(std::pow(double(half_left) * -1.0, double(1.1f))), 0},
        {-77, 0, {2}, 1, 0, -1, 0},            // DPad Left with move_with_dpad
        {-77, 0, {2}, 0, 0, -float(std::pow(double(-half_left), double(1.1f))), 0},
        {0, 0, {3}, 1, 0, 1, 0},               // DPad Right
        {0, 0, {0}, 1, 0, 0, 1},               // DPad Up
        {0, 0, {1}, 1, 0, 0, -1},              // DPad Down
        {0, 127, {}, 1, 0, 0, 1},              // the stick up as the pad reports it
        {0, 0, {2}, 1, -1, 0, 0},              // an unbound axis answers 0, d-pad or not
        {0, 0, {2}, 1, 6, 0, 0},               // and so does one past the six axes
        {0, 0, {2}, 1, 4, -1, 0},              // a trigger axis reads 0; the d-pad still steers
    };
    for (const auto& row : rows) {
        const std::string at = "row " + std::to_string(&row - rows);
        pad.axes[0] = row.x;
        pad.axes[1] = row.y;
        pad.buttons = bits(row.buttons);
        p.move_with_dpad = row.dpad;
        p.move_horizontal_axis = row.horizontal_axis;
        EXPECT_FLOAT_EQ(p.get_horizontal(), row.horizontal) << at;
        EXPECT_FLOAT_EQ(p.get_vertical(), row.vertical) << at;
    }
    // The last row left the horizontal axis at 4 and DPad Left held, so these are put back first.
    // Comparing with a literal catches an error that the computed expectations in the table would
    // share.
    pad.axes[0] = -77;
    pad.buttons = 0;
    p.move_with_dpad = 1;
    p.move_horizontal_axis = 0;
    EXPECT_NEAR(p.get_horizontal(), -0.4665f, 1e-4f);
}

TEST_F(BindingsTest, PadButtons) {
    control_bindings_gamepad_t& p = data().control_bindings_a;
    pad_state_t& pad = input->pads[0];
    // Role switch answers for as long as its button is held, but mode switch answers only on the
    // frame of the press, so the row with button 5 already down before expects role true and mode
    // false. In the last row all sixteen buttons are down, so the three default buttons answer
    // true while 16, 99 and -7 must be refused before any bit is looked up.
    const struct {
        std::initializer_list<int> previous, current;
        int32_t speed, role, mode;
        bool primary_held, primary_released, secondary_pressed, secondary_held, gunner_held, role_held, mode_pressed;
        float speed_factor;
    } rows[] = {
        {{}, {12}, -1, -1, -1, true, false, false, false, false, false, false, 1.0f},
        {{12}, {}, -1, -1, -1, false, true, false, false, false, false, false, 1.0f},
        {{}, {13}, -1, -1, -1, false, false, true, true, false, false, false, 1.0f},
        {{13}, {13}, -1, -1, -1, false, false, false, true, false, false, false, 1.0f},
        {{}, {11}, -1, -1, -1, false, false, false, false, true, false, false, 1.0f},
        {{}, {9, 8, 5}, 9, 8, 5, false, false, false, false, false, true, true, 0.5f},
        {{5}, {9, 8, 5}, 9, 8, 5, false, false, false, false, false, true, false, 0.5f},
        {{}, {9, 8, 5}, -1, -1, -1, false, false, false, false, false, false, false, 1.0f}, // unbound
        {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 16, 99, -7,
         true, false, true, true, true, false, false, 1.0f},                                  // out of range
    };
    for (const auto& row : rows) {
        const std::string at = "row " + std::to_string(&row - rows);
        pad.previous_buttons = bits(row.previous);
        pad.buttons = bits(row.current);
        p.speed_modifier_button = row.speed;
        p.role_switch_button = row.role;
        p.mode_switch_button = row.mode;
        EXPECT_EQ(p.is_primary_held(), row.primary_held) << at;
        EXPECT_EQ(p.is_primary_released(), row.primary_released) << at;
        EXPECT_EQ(p.is_secondary_pressed(), row.secondary_pressed) << at;
        EXPECT_EQ(p.is_secondary_held(), row.secondary_held) << at;
        EXPECT_EQ(p.is_gunner_held(), row.gunner_held) << at;
        EXPECT_EQ(p.is_role_switch_held(), row.role_held) << at;
        EXPECT_EQ(p.is_mode_switch_pressed(), row.mode_pressed) << at;
        EXPECT_EQ(p.get_speed_factor(), row.speed_factor) << at;
    }
}

TEST_F(BindingsTest, PadIndexAndRumble) {
    kdr_global_data_t& g = data();
    platform::pad_source(1).connected = true;
    input->pads[1].connected = true;
    input->pads[1].user = 1;
    input->pads[1].buttons = bits({12});
    // The preset is fetched anew on each line because the fetch stores the pad index. Button 12 is
    // down on pad 1 only, so the same preset answers false for index 0 and true for index 1.
    EXPECT_FALSE(g.get_gamepad_bindings(0)->is_primary_held());
    EXPECT_TRUE(g.get_gamepad_bindings(1)->is_primary_held());
    g.get_gamepad_bindings(1)->rumble(0.5f);
    // A strength of 0.5 is scaled to the 16-bit motor range: 0.5 * 65535 is 32767.5, cut to 32767.
    // Both motors get the same value, and the count on source 0 shows that only the pad with the
    // stored index is driven.
    EXPECT_EQ(platform::pad_source(1).vibration.left_motor, 32767);
    EXPECT_EQ(platform::pad_source(1).vibration.right_motor, 32767);
    EXPECT_EQ(platform::pad_source(0).vibration_calls, 0);

    // A merged view.
    get_pad(-3)->buttons = bits({13});
    // Negative indices go through the same lookup as real pads, and each view has its own state:
    // button 13 set on -3 is not seen on -1.
    EXPECT_TRUE(g.get_gamepad_bindings(-3)->is_secondary_held());
    EXPECT_FALSE(g.get_gamepad_bindings(-1)->is_secondary_held());
}

TEST_F(BindingsTest, Mouse) {
    kdr_global_data_t& g = data();
    // The first two numbers are the ends of the range that the settings byte maps into, so byte
    // 255 gives exactly 2 here, which the table relies on.
    g.mouse_sensitivity = {0.0f, 2.0f, 1.0f};
    GetActiveSettings()->mouse_sensitivity = 255; // sensitivity 2
    control_bindings_mouse_t& m = g.control_bindings_mouse_a;
    // The length of the motion is multiplied by the sensitivity, capped at the max move and
    // divided by it, and the direction is kept. For (3, 4) the length 5 becomes 10, and 10 / 20 is
    // 0.5, giving 0.3 and -0.4. For (30, 40) the length 100 is capped at 20, giving 0.6 and -0.8.
    // Vertical is flipped, because cursor y grows downwards. With a max move of 0 any motion
    // counts as full.
    const struct {
        int32_t dx, dy;
        float max_move, horizontal, vertical;
    } rows[] = {
        {3, 0, 20, 0.3f, 0},  {40, 0, 20, 1.0f, 0},   {0, -3, 20, 0, 0.3f},  {-3, 0, 20, -0.3f, 0},
        {3, 4, 20, 0.3f, -0.4f}, {30, 40, 20, 0.6f, -0.8f}, {0, 0, 20, 0, 0},
        {0, 0, 0, 0, 0},      // no motion and no max move: no motion, never 0 / 0
        {3, 0, 0, 1.0f, 0},
    };
    for (const auto& row : rows) {
        const std::string at = "row " + std::to_string(&row - rows);
        input->mouse.cursor_dx = row.dx;
        input->mouse.cursor_dy = row.dy;
        g.mouse_max_move = row.max_move;
        EXPECT_FLOAT_EQ(m.get_horizontal(), row.horizontal) << at;
        EXPECT_FLOAT_EQ(m.get_vertical(), row.vertical) << at;
    }

    // The byte maps into the data's range.
    g.mouse_sensitivity = {1.0f, 3.0f, 2.0f};
    GetActiveSettings()->mouse_sensitivity = 0;
    EXPECT_EQ(GetActiveSettings()->GetMouseSensitivity(), 1.0f);
    GetActiveSettings()->mouse_sensitivity = 255;
    EXPECT_EQ(GetActiveSettings()->GetMouseSensitivity(), 3.0f);
    // 51 / 255 is 0.2, so the result lies a fifth of the way from 1 to 3, at 1.4.
    GetActiveSettings()->mouse_sensitivity = 51;
    EXPECT_FLOAT_EQ(GetActiveSettings()->GetMouseSensitivity(), 1.4f);
}

TEST_F(BindingsTest, MouseButtons) {
    control_bindings_mouse_t& m = data().control_bindings_mouse_a;
    mouse_state_t& mouse = input->mouse;
    std::memset(mouse.current.buttons, 0, sizeof mouse.current.buttons);
    mouse.current.buttons[0] = 1;
    // Button 1 was down in the previous frame and is up now, so as the secondary it is neither
    // held nor pressed. The same state is used again below as a release.
    mouse.previous.buttons[1] = 1;
    mouse.current.buttons[2] = 1;
    EXPECT_TRUE(m.is_primary_held());
    EXPECT_FALSE(m.is_primary_released());
    EXPECT_FALSE(m.is_secondary_pressed());
    EXPECT_FALSE(m.is_secondary_held());
    EXPECT_TRUE(m.is_gunner_held());
    // Rebinding the action takes effect at once, with no update in between: button 0 is down now
    // and was up before, so the secondary now reads as pressed.
    m.secondary_weapon_button = 0;
    EXPECT_TRUE(m.is_secondary_pressed());
    m.primary_weapon_button = 1;
    EXPECT_TRUE(m.is_primary_released());
    EXPECT_EQ(m.get_speed_factor(), 1.0f);

    // Code 3 is none and -1 unbound: never held, whatever the device reports.
    std::memset(mouse.current.buttons, 1, sizeof mouse.current.buttons);
    // All button bytes are set, so only the check on the code can make these answers false.
    for (int32_t code : {3, -1, 7, 100}) {
        m.primary_weapon_button = m.secondary_weapon_button = m.gunner_button = code;
        EXPECT_FALSE(m.is_primary_held()) << code;
        EXPECT_FALSE(m.is_secondary_held()) << code;
        EXPECT_FALSE(m.is_secondary_pressed()) << code;
        EXPECT_FALSE(m.is_gunner_held()) << code;
    }
}

// Bindings live in the global data and can be asked before the input object exists or after it is
// gone. They must then give neutral answers, false for buttons, 0 for axes and 1 for the speed
// factor, instead of following a null pointer.
TEST_F(BindingsTest, WithoutTheInputObjectNothingIsHeld) {
    destroy_input();
    kdr_global_data_t& g = data();
    EXPECT_FALSE(g.control_bindings_keyboard_a.is_primary_held());
    EXPECT_EQ(g.control_bindings_keyboard_a.get_speed_factor(), 1.0f);
    EXPECT_FALSE(g.control_bindings_mouse_a.is_primary_held());
    EXPECT_EQ(g.control_bindings_mouse_a.get_horizontal(), 0.0f);
    EXPECT_FALSE(g.control_bindings_a.is_primary_held());
    EXPECT_EQ(g.control_bindings_a.get_horizontal(), 0.0f);
}

// Needs no fixture, since the name tables are constant data that depend on neither the devices nor
// the global data.
TEST(KeyNames, TheTable) {
    EXPECT_STREQ(key_names[0], "don't use - 0x00");
    EXPECT_STREQ(key_names[84], "don't use - 0x54");
    EXPECT_STREQ(key_names[157], "RIGHT CONTROL");
    EXPECT_STREQ(key_names[43], "\\");
    EXPECT_STREQ(key_names[44], "Z");
    EXPECT_STREQ(key_names[41], "` (GRAVE)");
    EXPECT_STREQ(key_names[237], "MEDIA SELECT");
    EXPECT_STREQ(key_names[255], "don't use - 0xFF");
    // The table holds one entry past the 256 codes, a null that marks its end for code that walks
    // it without a count. The pad and mouse tables below end the same way.
    EXPECT_EQ(key_names[256], nullptr);
    int named = 0;
    for (int i = 0; i < 256; ++i) {
        ASSERT_NE(key_names[i], nullptr) << i;
        char unnamed[32];
        std::snprintf(unnamed, sizeof unnamed, "don't use - 0x%02X", i);
        // An unused code is named after its own number in two-digit upper-case hex, so 84 must
        // read 0x54. A placeholder in the wrong slot would not match and would be counted as a
        // real name, pushing the total away from 144.
        named += std::strcmp(key_names[i], unnamed) != 0;
    }
    EXPECT_EQ(named, 144);

    EXPECT_STREQ(pad_button_names[8], "Left Bumber");
    EXPECT_STREQ(pad_button_names[15], "Y");
    EXPECT_EQ(pad_button_names[16], nullptr);
    EXPECT_STREQ(pad_axis_names[5], "Right Trigger");
    EXPECT_EQ(pad_axis_names[6], nullptr);
    EXPECT_STREQ(mouse_button_names[2], "Middle");
    EXPECT_EQ(mouse_button_names[3], nullptr);
}

} // namespace
