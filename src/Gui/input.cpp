/*
 * Reads mouse, keyboard and four pads once per poll and answers questions about levels and edges
 * from the stored state. Each poll moves the current state into the previous one before reading
 * anew, and the pressed and released tests compare the two, so polling twice in a frame would lose
 * edges. Touch panels are only stepped here, not read. After the pads are read, three combined
 * views are rebuilt from them, and get_pad hands out either a real pad or a view. create_input
 * must run before real pads can be had.
 */
#include "Gui/input.h"

#include <algorithm>
#include <cstring>

#include "Gui/gui_state.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Input/pads.h"
#include "Render/render_state.h"

input_t* input = nullptr;
// A value outside 0..3 means that no pad is active. build_pad_views reads it, so a change shows
// only when the views are next built.
int32_t active_user_pad = -1;

namespace {

pad_state_t pad_views[3]; // -1, -2, -3

// A number outside 0..15 reads as a button that is up, so the pad's button tests need no range
// check of their own.
bool bit_set(uint16_t word, int n) { return n >= 0 && n < 16 && ((word >> n) & 1u); }

float axis_value(int8_t raw) {
    // The half step makes the range symmetric: -128 gives -1 and 127 gives 1.
    const float v = (float(raw) + 0.5f) / 127.5f;
    if (v > -0.2f && v < 0.2f)
        return 0.0f;
    // Rescaled so that the value grows from 0 at the edge of the dead zone instead of jumping to
    // 0.2: raw 76 is 0.6 before this and 0.5 after.
    return v > 0.0f ? (v - 0.2f) / 0.8f : (v + 0.2f) / 0.8f;
}

// trunc(value x 65535). A strength outside 0..1 saturates (NaN stops the motor) rather than
// wrapping to an unrelated speed or overflowing the conversion.
uint16_t motor_speed(float value) {
    const float speed = value * 65535.0f;
    if (!(speed > 0.0f))
        return 0;
    return speed >= 65535.0f ? uint16_t(65535) : uint16_t(speed);
}

void set_motors(uint32_t user, uint16_t left, uint16_t right) {
    const platform::pad_vibration_t vibration{left, right};
    platform::pad_set_state(user, &vibration);
}

void clear_pad(pad_state_t& p) {
    p.buttons = p.previous_buttons = 0;
    std::memset(p.axes, 0, sizeof p.axes);
    std::memset(p.previous_axes, 0, sizeof p.previous_axes);
}

// The cursor moved and kept inside 0..size - 1 (0 while the GUI size is not set yet); summed in 64
// bits so that a wild movement cannot wrap it around.
int32_t move_clamped(int32_t position, int32_t movement, float size) {
    // With a size of 1280, position 1270 moved by 30 stops at 1279.
    const int64_t last = int32_t(size) > 0 ? int32_t(size) - 1 : 0;
    return int32_t(std::clamp<int64_t>(int64_t(position) + movement, 0, last));
}

void step_touch_panel(touch_panel_t& panel) {
    for (touch_record_t& t : panel.touches) {
        // The id outlives the contact: on the first step after a release previous_active is still
        // set, so the id is cleared one step later.
        if (!t.active && !t.previous_active)
            t.touch_id = -1;
        t.previous_active = t.active;
        t.previous_x = t.x;
        t.previous_y = t.y;
    }
    std::memset(panel.gestures, 0, sizeof panel.gestures);
    panel.gesture_value = 0;
}

// Creates, formats, sets up and acquires one device; null when it cannot be created.
platform::input_device_t* open_device(platform::direct_input_t* di, platform::input_device_kind kind,
                                      platform::input_data_format format, platform::window_t* window,
                                      uint32_t cooperation) {
    platform::input_device_t* device = nullptr;
    if (!di || di->create_device(kind, &device) < 0 || !device)
        return nullptr;
    device->set_data_format(format);
    device->set_cooperative_level(window, cooperation);
    device->acquire();
    return device;
}

// Nulls the caller's pointer, so closing a second time does nothing.
void close_device(platform::input_device_t*& device) {
    if (!device)
        return;
    device->unacquire();
    device->release();
    device = nullptr;
}

} // namespace

// ---- edge tests

bool mouse_state_t::button_down(int i) const { return i >= 0 && i < 8 && current.buttons[i]; }
bool mouse_state_t::button_pressed(int i) const { return button_down(i) && !previous.buttons[i]; }
bool mouse_state_t::button_released(int i) const {
    return i >= 0 && i < 8 && !current.buttons[i] && previous.buttons[i];
}

bool keyboard_state_t::key_down(int key) const { return key >= 0 && key < 256 && keys[key]; }
bool keyboard_state_t::key_pressed(int key) const { return key_down(key) && !previous_keys[key]; }
bool keyboard_state_t::key_released(int key) const {
    return key >= 0 && key < 256 && !keys[key] && previous_keys[key];
}
bool keyboard_state_t::no_key_down() const {
    for (uint8_t k : keys)
        if (k)
            return false;
    return true;
}

float pad_state_t::button_value(int n) const { return bit_set(buttons, n) ? 1.0f : 0.0f; }
bool pad_state_t::button_pressed(int n) const { return bit_set(buttons, n) && !bit_set(previous_buttons, n); }
bool pad_state_t::button_released(int n) const { return !bit_set(buttons, n) && bit_set(previous_buttons, n); }
float pad_state_t::axis(int n) const { return n >= 0 && n < 4 ? axis_value(axes[n]) : 0.0f; }
float pad_state_t::previous_axis(int n) const { return n >= 0 && n < 4 ? axis_value(previous_axes[n]) : 0.0f; }
// True only in the poll that crosses 0.6, measured after the dead zone is taken off; for a stick
// pushed up from rest that is raw 87 or more.
bool pad_state_t::axis_pushed_positive(int n) const { return axis(n) > 0.6f && !(previous_axis(n) > 0.6f); }
bool pad_state_t::axis_pushed_negative(int n) const { return axis(n) < -0.6f && !(previous_axis(n) < -0.6f); }

bool pad_state_t::is_idle() const {
    if (!connected)
        return true;
    if (buttons)
        return false;
    // The limit is on raw values, not on those of axis_value; merge_pads uses the same limit
    // squared, 900.
    for (int8_t a : axes)
        if (a < -30 || a > 30)
            return false;
    return true;
}

void pad_state_t::rumble(float strength) { rumble_motors(strength, strength); }

// On a merged view the speeds go to the single pad in user, the last one merge_pads found in use.
void pad_state_t::rumble_motors(float left, float right) {
    if (connected)
        set_motors(user, motor_speed(left), motor_speed(right));
}

void pad_state_t::reset() {
    clear_pad(*this);
    if (connected)
        set_motors(user, 0, 0);
}

bool touch_panel_t::is_touching() const {
    // While a gesture is reported, is_touching, touch_began and any_new_contact all answer false,
    // so one movement is not taken for both.
    if (gestures[0] || gestures[1] || gestures[2])
        return false;
    for (const touch_record_t& t : touches)
        if (t.active)
            return true;
    return false;
}

bool touch_panel_t::touch_began(int index) const {
    if (gestures[0] || gestures[1] || gestures[2])
        return false;
    if (index < 0 || size_t(index) >= touches.size())
        return false;
    return touches[size_t(index)].active && !touches[size_t(index)].previous_active;
}

bool touch_panel_t::any_new_contact() const {
    if (gestures[0] || gestures[1] || gestures[2])
        return false;
    for (const touch_record_t& t : touches)
        if (t.active && !t.previous_active)
            return true;
    return false;
}

// ---- the object

input_t::input_t(platform::window_t* window) {
    platform::get_cursor_pos(mouse.cursor_x, mouse.cursor_y);
    front_touch.id = 0;
    back_touch.id = 1;
    for (uint32_t i = 0; i < 4; ++i)
        pads[i].user = i;

    namespace coop = platform::input_cooperation;
    if (platform::direct_input_create(platform::input_interface_version, &direct_input) < 0)
        direct_input = nullptr;
    mouse.device = open_device(direct_input, platform::input_device_kind::mouse,
                               platform::input_data_format::mouse_extended, window, coop::exclusive | coop::foreground);
    keyboard.device = open_device(direct_input, platform::input_device_kind::keyboard,
                                  platform::input_data_format::keyboard, window, coop::nonexclusive | coop::foreground);

    // Every pad, connected or not: motors left running by an earlier run stop.
    for (pad_state_t& p : pads) {
        clear_pad(p);
        set_motors(p.user, 0, 0);
    }
}

input_t::~input_t() {
    // The devices are released before the interface that created them.
    close_device(mouse.device);
    close_device(keyboard.device);
    if (direct_input)
        direct_input->release();
    direct_input = nullptr;
    front_touch.touches.clear();
    back_touch.touches.clear();
}

void input_t::poll_keyboard() {
    platform::input_device_t* device = keyboard.device;
    if (!device)
        return;
    if (device->poll() < 0) {
        // Lost (another program has the foreground): nothing reads as pressed, no edges either.
        device->acquire();
        std::memset(keyboard.keys, 0, sizeof keyboard.keys);
        std::memset(keyboard.previous_keys, 0, sizeof keyboard.previous_keys);
        return;
    }
    std::memcpy(keyboard.previous_keys, keyboard.keys, sizeof keyboard.keys);
    // Unlike a failed poll, a failed read leaves previous_keys filled, so keys held until now read
    // as released once.
    if (device->get_device_state(sizeof keyboard.keys, keyboard.keys) < 0)
        std::memset(keyboard.keys, 0, sizeof keyboard.keys);
}

void input_t::poll_mouse() {
    platform::input_device_t* device = mouse.device;
    if (!device) {
        mouse.current = mouse.previous = {};
        mouse.cursor_dx = mouse.cursor_dy = mouse.wheel = 0;
        return;
    }
    // Copied before the device is tried, so a lost mouse reads as releasing its held buttons once.
    // The cursor stays where it was.
    mouse.previous = mouse.current;
    if (device->poll() < 0) {
        device->acquire();
        mouse.current = {};
        mouse.cursor_dx = mouse.cursor_dy = mouse.wheel = 0;
        return;
    }
    uint8_t raw[sizeof(mouse_raw_state_t)];
    if (device->get_device_state(sizeof raw, raw) < 0) {
        mouse.current = {};
        mouse.cursor_dx = mouse.cursor_dy = mouse.wheel = 0;
        return;
    }
    std::memcpy(&mouse.current, raw, sizeof raw);
    // The device marks a held button in the top bit, so 0x80 becomes 1.
    for (uint8_t& b : mouse.current.buttons)
        b >>= 7;

    // Without a GUI state both sizes are 0 and move_clamped puts the cursor at (0, 0).
    const float gui_width = gui_state ? gui_state->gui_width : 0.0f;
    const float gui_height = gui_state ? gui_state->gui_height : 0.0f;
    const int32_t old_x = mouse.cursor_x, old_y = mouse.cursor_y;
    mouse.cursor_x = move_clamped(old_x, mouse.current.x, gui_width);
    mouse.cursor_y = move_clamped(old_y, mouse.current.y, gui_height);
    // Taken from the clamped positions: pushing against an edge gives 0 here although
    // mouse.current.x is not 0.
    mouse.cursor_dx = mouse.cursor_x - old_x;
    mouse.cursor_dy = mouse.cursor_y - old_y;
    // One wheel notch is 120; a smaller turn within one poll is cut to 0.
    mouse.wheel = mouse.current.z / 120;
}

void input_t::poll_pads() {
    for (pad_state_t& p : pads) {
        // Saved before the read is tried, so a pad that drops out with a button held shows that
        // button as released.
        p.previous_buttons = p.buttons;
        std::memcpy(p.previous_axes, p.axes, sizeof p.axes);
        platform::pad_state_report_t report;
        if (platform::pad_get_state(p.user, &report) != platform::pad_success) {
            p.connected = false;
            p.buttons = 0;
            std::memset(p.axes, 0, sizeof p.axes);
            continue;
        }
        const platform::pad_gamepad_t& g = report.gamepad;
        p.connected = true;
        // Keeps the high byte of the 16-bit stick value: -32768 becomes -128 and 16384 becomes 64.
        p.axes[0] = int8_t(g.thumb_lx >> 8);
        p.axes[1] = int8_t(g.thumb_ly >> 8);
        p.axes[2] = int8_t(g.thumb_rx >> 8);
        p.axes[3] = int8_t(g.thumb_ry >> 8);
        p.axes[4] = int8_t(g.left_trigger);
        p.axes[5] = int8_t(g.right_trigger);
        p.buttons = g.buttons;
        // A trigger past half way also counts as a button, bit 10 for the left and bit 11 for the
        // right, so button_pressed and button_released work on it.
        if (g.left_trigger > 127)
            p.buttons |= 0x400;
        if (g.right_trigger > 127)
            p.buttons |= 0x800;
    }
}

void input_t::poll() {
    poll_keyboard();
    poll_mouse();
    step_touch_panel(front_touch);
    step_touch_panel(back_touch);
    poll_pads();
    // Must come last: the views are copies of the pads just read.
    build_pad_views(pads);
}

// Also wipes the buttons and axes of all four pads, connected or not; the views keep theirs until
// they are next built.
void input_t::stop_all_rumble() {
    for (pad_state_t& p : pads) {
        clear_pad(p);
        set_motors(p.user, 0, 0);
    }
}

// Looks at raw movement, so pushing against a screen edge counts as moving. Buttons are ignored.
bool input_t::is_mouse_still() const { return !mouse.current.x && !mouse.current.y && !mouse.current.z; }

int32_t input_t::get_mouse_gui_y() const {
    const bool cinematic = render_state && render_state->cinematic;
    // Outside the cinematic presentation, or without a render state, cursor 100 gives 12 and
    // cursor 50 gives -38, so callers must expect negative values.
    return cinematic ? mouse.cursor_y : mouse.cursor_y - 88;
}

// ---- pad views

void merge_pads(pad_state_t& view, const pad_state_t (&pads)[4], int excluded) {
    view = pad_state_t{};
    for (int i = 0; i < 4; ++i) {
        const pad_state_t& p = pads[i];
        if (i == excluded || !p.connected)
            continue;
        if (!view.connected)
            view.user = p.user;
        view.connected = true;
        for (int a = 0; a < 6; ++a) {
            const int now = p.axes[a] * p.axes[a], before = p.previous_axes[a] * p.previous_axes[a];
            if (now > 900 && now > view.axes[a] * view.axes[a]) {
                view.axes[a] = p.axes[a];
                view.user = p.user;
            }
            if (before > 900 && before > view.previous_axes[a] * view.previous_axes[a]) {
                view.previous_axes[a] = p.previous_axes[a];
                view.user = p.user;
            }
        }
        if (p.buttons || p.previous_buttons) {
            // A button counts as held while any pad holds it, so pressing it on a second pad makes
            // no new press in the view.
            view.buttons |= p.buttons;
            view.previous_buttons |= p.previous_buttons;
            view.user = p.user;
        }
    }
}

void build_pad_views(const pad_state_t (&pads)[4]) {
    const int active = active_user_pad >= 0 && active_user_pad < 4 ? active_user_pad : -1;
    // Selector -1 reads all pads, -2 the active one and -3 all but the active one. With no active
    // pad, -2 is blank and -3 equals -1.
    pad_views[1] = active >= 0 ? pads[active] : pad_state_t{};
    merge_pads(pad_views[0], pads, -1);
    merge_pads(pad_views[2], pads, active);
}

// Never returns null. A selector that fits nothing, or 0..3 before create_input, gives a shared
// blank pad that is wiped at each such call. A pointer to a real pad is valid only until
// destroy_input.
pad_state_t* get_pad(int selector) {
    static pad_state_t blank;
    if (selector >= 0 && selector < 4 && input)
        return &input->pads[selector];
    if (selector <= -1 && selector >= -3)
        return &pad_views[-selector - 1];
    blank = pad_state_t{};
    return &blank;
}

void create_input(platform::window_t* window, bool swap_confirm) {
    // The old object goes first, so its devices, the exclusively held mouse among them, are closed
    // before new ones are opened.
    destroy_input();
    input = new input_t(window);
    input->confirm_button = swap_confirm ? 13 : 12;
    input->cancel_button = swap_confirm ? 12 : 13;
}

void destroy_input() {
    delete input;
    input = nullptr;
}
