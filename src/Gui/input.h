#pragma once
// The input devices: the keyboard, the mouse, two touch panels that this platform never feeds and
// four game pads, each with this update's and the previous update's state, so that every reader
// within one update sees the same presses and the same edges. Polled once at the start of every
// update (and by the loading tick). Beside the four pads every poll builds three pad views: all
// pads merged (-1), the active user's pad (-2) and all pads but the active user's merged (-3).
//
// Keys are the platform's key codes (1 escape, 28 enter, 57 space, 200 up arrow); pad buttons are
// bit numbers of the pad's button word (0 d-pad up .. 3 d-pad right, 4 start, 5 back, 6 and 7 the
// thumbs, 8 and 9 the shoulders, 10 and 11 the triggers pressed past half, 12 A, 13 B, 14 X, 15 Y).
// Codes, bits, buttons and axes out of range read as not pressed or 0.
#include <cstdint>
#include <vector>

namespace platform {
struct window_t;
struct direct_input_t;
struct input_device_t;
} // namespace platform

// The mouse state as the device reports it: movement on x, y and the wheel, then eight buttons
// (0 or 1 after a poll).
struct mouse_raw_state_t {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    uint8_t buttons[8] = {};
};
static_assert(sizeof(mouse_raw_state_t) == 20);

struct mouse_state_t {
    mouse_raw_state_t current;
    mouse_raw_state_t previous;
    platform::input_device_t* device = nullptr; // null when it could not be created
    // In GUI pixels: 0 <= x < gui_width, 0 <= y < gui_height once polled.
    int32_t cursor_x = 0;
    int32_t cursor_y = 0;
    // This update's cursor movement after clamping.
    int32_t cursor_dx = 0;
    int32_t cursor_dy = 0;
    // Wheel notches (the raw movement / 120, toward zero).
    int32_t wheel = 0;

    bool button_down(int i) const;
    bool button_pressed(int i) const;
    bool button_released(int i) const;
};

struct keyboard_state_t {
    uint8_t keys[256] = {};
    uint8_t previous_keys[256] = {};
    platform::input_device_t* device = nullptr; // null when it could not be created

    bool key_down(int key) const;
    bool key_pressed(int key) const;
    bool key_released(int key) const;
    bool no_key_down() const;
};

// A pad or a pad view. Axes: left stick x, y, right stick x, y (the thumb values / 256), then the
// two trigger bytes (only read as buttons 10 and 11).
struct pad_state_t {
    uint32_t user = 0;
    bool connected = false;
    uint16_t buttons = 0;
    int8_t axes[6] = {};
    uint16_t previous_buttons = 0;
    int8_t previous_axes[6] = {};

    float button_value(int n) const;
    bool button_pressed(int n) const;
    bool button_released(int n) const;
    // Axis 0 to 3 in -1..1 with a dead zone of 0.2 around the centre.
    float axis(int n) const;
    float previous_axis(int n) const;
    // Crossed 0.6 (or -0.6) in this update.
    bool axis_pushed_positive(int n) const;
    bool axis_pushed_negative(int n) const;
    // Disconnected, or no button down and every axis within -30..30.
    bool is_idle() const;
    // Both motors at trunc(strength x 65535), a strength outside 0..1 taken as 0 or 1. A
    // disconnected pad or view (such as the active user's view without an active user) is not
    // sent anything.
    void rumble(float strength);
    void rumble_motors(float left, float right);
    // Clears the current and previous state and stops the motors.
    void reset();
};

// Never fed on this platform; the poll keeps its records in step all the same.
struct touch_record_t {
    int32_t touch_id = -1; // -1 once the touch has ended
    bool active = false;
    int32_t x = 0;
    int32_t y = 0;
    bool previous_active = false;
    int32_t previous_x = 0;
    int32_t previous_y = 0;
};

struct touch_panel_t {
    uint8_t id = 0;
    std::vector<touch_record_t> touches;
    uint8_t gestures[3] = {};
    uint32_t gesture_value = 0;

    // No gesture and at least one active touch.
    bool is_touching() const;
    // No gesture, and touch point `index` is down now and was up in the previous update.
    bool touch_began(int index) const;
    // A tap anywhere: no gesture, and some touch point is down now and was up in the previous update.
    bool any_new_contact() const;
};

class input_t {
public:
    // Opens the keyboard and the mouse for the window and stops the pads' motors. A device that
    // cannot be created stays null and reads as nothing pressed.
    explicit input_t(platform::window_t* window);
    ~input_t();
    input_t(const input_t&) = delete;
    input_t& operator=(const input_t&) = delete;

    // Moves this update's state to the previous one and reads every device; then the pad views.
    void poll();
    // Clears every pad's state and stops its motors.
    void stop_all_rumble();
    // No x, y or wheel movement in this update.
    bool is_mouse_still() const;
    // The cursor's y in the 544-pixel-high GUI of the 7:3 picture: y - 88 unless the application is
    // already cinematic.
    int32_t get_mouse_gui_y() const;

    mouse_state_t mouse;
    touch_panel_t front_touch;
    touch_panel_t back_touch;
    keyboard_state_t keyboard;
    int32_t confirm_button = 12;
    int32_t cancel_button = 13;
    pad_state_t pads[4];
    platform::direct_input_t* direct_input = nullptr;

private:
    void poll_keyboard();
    void poll_mouse();
    void poll_pads();
};

// Null until create_input, and again after destroy_input.
extern input_t* input;

// Creates the input object; with swap_confirm the confirm button is B (13) and cancel A (12).
void create_input(platform::window_t* window, bool swap_confirm);
void destroy_input();

// 0 to 3 a physical pad; -1 all connected pads merged, -2 the active user's pad, -3 all pads but
// the active user's merged. Any other selector, and a physical pad without an input object, gives
// a blank disconnected record (writes to it do not last).
pad_state_t* get_pad(int selector);

// The pad the active user plays with (0 to 3), -1 without an active user. The profile system writes
// it whenever the active user or its pad changes; the pad views read it at every poll.
extern int32_t active_user_pad;

// Rebuilds the views from the pads and the active user's pad.
void build_pad_views(const pad_state_t (&pads)[4]);

// Merges the connected pads except the excluded index (-1 none) into view: per axis the largest
// deflection past 30, the union of the buttons, and the user of the pad that contributed last.
void merge_pads(pad_state_t& view, const pad_state_t (&pads)[4], int excluded);
