#include "Platform/Input/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "Platform/Input/input_devices.h"
#include "Platform/System/clock.h"

namespace platform {
namespace {

// The platform's key codes, by SDL scan code (USB usage numbers); 0 where the platform has none.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> make_key_codes() {
    std::array<uint8_t, SDL_NUM_SCANCODES> k{};
    constexpr uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i)
        k[SDL_SCANCODE_A + i] = letters[i];
    for (int i = 0; i < 9; ++i)
        k[SDL_SCANCODE_1 + i] = uint8_t(2 + i);
    k[SDL_SCANCODE_0] = 11;
    k[SDL_SCANCODE_RETURN] = 28;
    k[SDL_SCANCODE_ESCAPE] = 1;
    k[SDL_SCANCODE_BACKSPACE] = 14;
    k[SDL_SCANCODE_TAB] = 15;
    k[SDL_SCANCODE_SPACE] = 57;
    k[SDL_SCANCODE_MINUS] = 12;
    k[SDL_SCANCODE_EQUALS] = 13;
    k[SDL_SCANCODE_LEFTBRACKET] = 26;
    k[SDL_SCANCODE_RIGHTBRACKET] = 27;
    k[SDL_SCANCODE_BACKSLASH] = 43;
    k[SDL_SCANCODE_NONUSHASH] = 43; // the same key place on ISO keyboards
    k[SDL_SCANCODE_SEMICOLON] = 39;
    k[SDL_SCANCODE_APOSTROPHE] = 40;
    k[SDL_SCANCODE_GRAVE] = 41;
    k[SDL_SCANCODE_COMMA] = 51;
    k[SDL_SCANCODE_PERIOD] = 52;
    k[SDL_SCANCODE_SLASH] = 53;
    k[SDL_SCANCODE_CAPSLOCK] = 58;
    for (int i = 0; i < 10; ++i)
        k[SDL_SCANCODE_F1 + i] = uint8_t(59 + i);
    k[SDL_SCANCODE_F11] = 87;
    k[SDL_SCANCODE_F12] = 88;
    k[SDL_SCANCODE_F13] = 100;
    k[SDL_SCANCODE_F14] = 101;
    k[SDL_SCANCODE_F15] = 102;
    k[SDL_SCANCODE_PRINTSCREEN] = 183;
    k[SDL_SCANCODE_SYSREQ] = 183;
    k[SDL_SCANCODE_SCROLLLOCK] = 70;
    k[SDL_SCANCODE_PAUSE] = 197;
    k[SDL_SCANCODE_INSERT] = 210;
    k[SDL_SCANCODE_HOME] = 199;
    k[SDL_SCANCODE_PAGEUP] = 201;
    k[SDL_SCANCODE_DELETE] = 211;
    k[SDL_SCANCODE_END] = 207;
    k[SDL_SCANCODE_PAGEDOWN] = 209;
    k[SDL_SCANCODE_RIGHT] = 205;
    k[SDL_SCANCODE_LEFT] = 203;
    k[SDL_SCANCODE_DOWN] = 208;
    k[SDL_SCANCODE_UP] = 200;
    k[SDL_SCANCODE_NUMLOCKCLEAR] = 69;
    k[SDL_SCANCODE_KP_DIVIDE] = 181;
    k[SDL_SCANCODE_KP_MULTIPLY] = 55;
    k[SDL_SCANCODE_KP_MINUS] = 74;
    k[SDL_SCANCODE_KP_PLUS] = 78;
    k[SDL_SCANCODE_KP_ENTER] = 156;
    constexpr uint8_t keypad[10] = {79, 80, 81, 75, 76, 77, 71, 72, 73, 82}; // 1-9, then 0
    for (int i = 0; i < 10; ++i)
        k[SDL_SCANCODE_KP_1 + i] = keypad[i];
    k[SDL_SCANCODE_KP_PERIOD] = 83;
    k[SDL_SCANCODE_KP_EQUALS] = 141;
    k[SDL_SCANCODE_KP_COMMA] = 179;
    k[SDL_SCANCODE_NONUSBACKSLASH] = 86;
    k[SDL_SCANCODE_APPLICATION] = 221;
    k[SDL_SCANCODE_POWER] = 222;
    k[SDL_SCANCODE_SLEEP] = 223;
    k[SDL_SCANCODE_INTERNATIONAL1] = 115; // the Brazilian and Japanese extra key
    k[SDL_SCANCODE_INTERNATIONAL2] = 112; // kana
    k[SDL_SCANCODE_INTERNATIONAL3] = 125; // yen
    k[SDL_SCANCODE_INTERNATIONAL4] = 121; // convert
    k[SDL_SCANCODE_INTERNATIONAL5] = 123; // no convert
    k[SDL_SCANCODE_LCTRL] = 29;
    k[SDL_SCANCODE_LSHIFT] = 42;
    k[SDL_SCANCODE_LALT] = 56;
    k[SDL_SCANCODE_LGUI] = 219;
    k[SDL_SCANCODE_RCTRL] = 157;
    k[SDL_SCANCODE_RSHIFT] = 54;
    k[SDL_SCANCODE_RALT] = 184;
    k[SDL_SCANCODE_RGUI] = 220;
    k[SDL_SCANCODE_MUTE] = 160;
    k[SDL_SCANCODE_AUDIOMUTE] = 160;
    k[SDL_SCANCODE_VOLUMEUP] = 176;
    k[SDL_SCANCODE_VOLUMEDOWN] = 174;
    k[SDL_SCANCODE_AUDIONEXT] = 153;
    k[SDL_SCANCODE_AUDIOPREV] = 144;
    k[SDL_SCANCODE_AUDIOSTOP] = 164;
    k[SDL_SCANCODE_AUDIOPLAY] = 162;
    k[SDL_SCANCODE_MEDIASELECT] = 237;
    k[SDL_SCANCODE_MAIL] = 236;
    k[SDL_SCANCODE_CALCULATOR] = 161;
    k[SDL_SCANCODE_COMPUTER] = 235;
    k[SDL_SCANCODE_WWW] = 178;
    k[SDL_SCANCODE_AC_HOME] = 178;
    k[SDL_SCANCODE_AC_SEARCH] = 229;
    k[SDL_SCANCODE_AC_BOOKMARKS] = 230;
    k[SDL_SCANCODE_AC_REFRESH] = 231;
    k[SDL_SCANCODE_AC_STOP] = 232;
    k[SDL_SCANCODE_AC_FORWARD] = 233;
    k[SDL_SCANCODE_AC_BACK] = 234;
    return k;
}
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> key_codes = make_key_codes();

// The platform's pad button bits, by SDL game-controller button (the guide button has none).
constexpr uint16_t button_bits[SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1] = {
    0x1000, // A
    0x2000, // B
    0x4000, // X
    0x8000, // Y
    0x0020, // back
    0x0000, // guide
    0x0010, // start
    0x0040, // left stick
    0x0080, // right stick
    0x0100, // left shoulder
    0x0200, // right shoulder
    0x0001, // d-pad up
    0x0002, // d-pad down
    0x0004, // d-pad left
    0x0008, // d-pad right
};

struct pad_slot_t {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
};

// What the reads of one key or button have shown and what happened since. Each press reads as a change
// from up to down, however quickly it came: a press between two reads reads down once, and presses
// that come faster than the reads (two taps between two reads, or a tap while the last read still
// shows the key down) are owed, each shown at a later read after a read that shows the key up. The
// game sees a press only as an up read followed by a down read (its edge tests, and a menu that
// moves once when a direction comes down), so presses owed back to back are shown one every other
// read.
//
// An owed press is let go once it is more than a second old, whatever the number of reads: by the
// platform's clock from when the pump took its event (at the start of the update after it was made;
// SDL 2 stamps its events then too). Shown later than that it no longer answers what the player saw
// when making it (a second is about the longest a wait can be and still read as the answer to what
// one did; by then the player has seen the screen not move, and presses again or goes on). So a slow
// machine (3 to 12 updates a second) shows what it can of a burst of taps and stops within a second of
// the last one: the cursor never runs on by itself.
struct latch_t {
    static constexpr int64_t too_old = ticks_per_second;
    // At 60 reads a second 30 presses show within a second: the 64 newest hold every press that still can.
    static constexpr uint32_t most_owed = 64;

    bool reported = false; // down at the last read
    uint32_t first = 0;    // the oldest owed press in `made`
    uint32_t owed = 0;     // presses not shown yet
    int64_t made[most_owed] = {}; // when each was made, oldest first (a ring)

    void press(int64_t now) {
        if (owed == most_owed)
            drop_oldest();
        made[(first + owed) % most_owed] = now;
        ++owed;
    }
    bool read(bool held, int64_t now) {
        while (owed != 0 && now - made[first] > too_old)
            drop_oldest();
        bool down;
        if (owed == 0) {
            down = held;
        } else if (reported) {
            down = false; // the release first; the press at the next read
        } else {
            down = true;
            drop_oldest();
        }
        reported = down;
        return down;
    }
    void clear() {
        reported = false;
        first = owed = 0;
    }

private:
    void drop_oldest() {
        first = (first + 1) % most_owed;
        --owed;
    }
};

// The keys and buttons, apart from the rest: their latches are large, and are let go of in place.
struct presses_t {
    bool keys_held[keyboard_state_size] = {};
    latch_t keys[keyboard_state_size];
    bool buttons_held[8] = {};
    latch_t buttons[8];
};

presses_t& presses() {
    static presses_t p;
    return p;
}

struct sdl_input_t {
    bool running = false;
    bool pointer_moved = false;
    uint32_t pointer_window = 0;
    int32_t pointer_x = 0, pointer_y = 0;
    int32_t pointer_dx = 0, pointer_dy = 0; // since the last read, for a game without a cursor space
    pad_slot_t pads[pad_user_count];
    cursor_space_hook_t cursor_space = nullptr;
};

sdl_input_t& state() {
    static sdl_input_t s;
    return s;
}

// The virtual pad of the test aid, and the last rumble asked of it.
struct virtual_pad_t {
    SDL_JoystickID id = -1;
    SDL_Joystick* joystick = nullptr;
    pad_vibration_t rumble;
};
virtual_pad_t virtual_pad;

int mouse_button_index(uint8_t sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return -1;
    }
}

void let_go_of_everything() {
    presses_t& s = presses();
    std::fill(std::begin(s.keys_held), std::end(s.keys_held), false);
    for (latch_t& k : s.keys)
        k.clear();
    std::fill(std::begin(s.buttons_held), std::end(s.buttons_held), false);
    for (latch_t& b : s.buttons)
        b.clear();
}

int slot_of_instance(SDL_JoystickID id) {
    for (int i = 0; i < int(pad_user_count); ++i)
        if (state().pads[i].controller && state().pads[i].id == id)
            return i;
    return -1;
}

// A controller SDL reports joins the first free place; none free, it waits for one.
void open_pad(int device_index) {
    sdl_input_t& s = state();
    if (!SDL_IsGameController(device_index))
        return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (id < 0 || slot_of_instance(id) >= 0)
        return;
    for (int i = 0; i < int(pad_user_count); ++i) {
        if (s.pads[i].controller)
            continue;
        SDL_GameController* controller = SDL_GameControllerOpen(device_index);
        if (!controller)
            return;
        s.pads[i] = {controller, id};
        SDL_GameControllerSetPlayerIndex(controller, i);
        return;
    }
}

void close_pad(int slot) {
    pad_slot_t& p = state().pads[slot];
    if (p.controller)
        SDL_GameControllerClose(p.controller);
    p = {};
}

void open_waiting_pads() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        open_pad(i);
}

int16_t stick_up(int16_t sdl_value) { return int16_t(std::clamp(-int32_t(sdl_value), -32768, 32767)); }

uint8_t trigger_byte(int16_t sdl_value) {
    const int32_t v = std::clamp<int32_t>(sdl_value, 0, 32767);
    return uint8_t((v * 255 + 16383) / 32767);
}

pad_gamepad_t read_controller(SDL_GameController* c) {
    pad_gamepad_t g;
    for (int b = 0; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++b)
        if (SDL_GameControllerGetButton(c, SDL_GameControllerButton(b)))
            g.buttons |= button_bits[b];
    g.left_trigger = trigger_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    g.right_trigger = trigger_byte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    g.thumb_lx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    g.thumb_ly = stick_up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    g.thumb_rx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    g.thumb_ry = stick_up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return g;
}

bool same_gamepad(const pad_gamepad_t& a, const pad_gamepad_t& b) {
    return a.buttons == b.buttons && a.left_trigger == b.left_trigger && a.right_trigger == b.right_trigger &&
           a.thumb_lx == b.thumb_lx && a.thumb_ly == b.thumb_ly && a.thumb_rx == b.thumb_rx && a.thumb_ry == b.thumb_ry;
}

int virtual_pad_rumble_callback(void*, Uint16 low, Uint16 high) {
    virtual_pad.rumble = {low, high};
    return 0;
}

} // namespace

void sdl_input_start() {
    sdl_input_t& s = state();
    if (s.running)
        return;
    s = {};
    let_go_of_everything();
    s.running = true;
    // The pads already plugged in are reported as added by SDL's queue; these are the ones it reported
    // before the input started.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        open_waiting_pads();
}

void sdl_input_stop() {
    sdl_input_t& s = state();
    if (!s.running)
        return;
    for (int i = 0; i < int(pad_user_count); ++i)
        close_pad(i);
    sdl_detach_virtual_pad();
    s.running = false;
}

bool sdl_input_running() { return state().running; }

uint8_t key_code_of_scancode(int scancode) {
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? key_codes[size_t(scancode)] : 0;
}

bool sdl_input_handle_event(const SDL_Event& event) {
    sdl_input_t& s = state();
    if (!s.running)
        return false;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const uint8_t code = key_code_of_scancode(event.key.keysym.scancode);
        if (code == 0 || event.key.repeat)
            return true;
        const bool down = event.type == SDL_KEYDOWN;
        presses().keys_held[code] = down;
        if (down)
            presses().keys[code].press(query_performance_counter());
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int i = mouse_button_index(event.button.button);
        if (i < 0)
            return true;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        presses().buttons_held[i] = down;
        if (down)
            presses().buttons[i].press(query_performance_counter());
        return true;
    }
    case SDL_MOUSEMOTION:
        s.pointer_moved = true;
        s.pointer_window = event.motion.windowID;
        s.pointer_x = event.motion.x;
        s.pointer_y = event.motion.y;
        s.pointer_dx += event.motion.xrel;
        s.pointer_dy += event.motion.yrel;
        return true;
    case SDL_MOUSEWHEEL: {
        const int32_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        move_mouse(0, 0, notches * 120);
        return true;
    }
    case SDL_CONTROLLERDEVICEADDED:
        open_pad(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (const int slot = slot_of_instance(event.cdevice.which); slot >= 0) {
            close_pad(slot);
            open_waiting_pads();
        }
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            let_go_of_everything();
        return false;
    default:
        return false;
    }
}

void sdl_input_before_keyboard_read() {
    sdl_input_t& s = state();
    if (!s.running)
        return;
    keyboard_source_t& k = keyboard_source();
    presses_t& p = presses();
    const int64_t now = query_performance_counter();
    for (uint32_t i = 0; i < keyboard_state_size; ++i)
        k.keys[i] = p.keys[i].read(p.keys_held[i], now) ? input_down : 0;
}

void cursor_target(const cursor_space_t& space, float x, float y, int32_t window_width, int32_t window_height,
                   int32_t& out_x, int32_t& out_y) {
    const float fx = window_width > 0 ? x / float(window_width) : 0.0f;
    const float band = space.band_bottom - space.band_top;
    const float fy = window_height > 0 && band > 0.0f ? (y / float(window_height) - space.band_top) / band : 0.0f;
    const auto place = [](float f, int32_t size) {
        const float v = std::floor(f * float(size));
        return int32_t(std::clamp(v, 0.0f, float(std::max(size - 1, 0))));
    };
    out_x = place(fx, space.width);
    out_y = place(fy, space.height);
}

void sdl_input_before_mouse_read() {
    sdl_input_t& s = state();
    if (!s.running)
        return;
    mouse_source_t& m = mouse_source();
    presses_t& p = presses();
    const int64_t now = query_performance_counter();
    for (int i = 0; i < 8; ++i)
        m.buttons[i] = p.buttons[i].read(p.buttons_held[i], now) ? input_down : 0;
    if (!s.pointer_moved)
        return;
    s.pointer_moved = false;
    cursor_space_t space;
    SDL_Window* window = SDL_GetWindowFromID(s.pointer_window);
    int w = 0, h = 0;
    if (window)
        SDL_GetWindowSize(window, &w, &h);
    if (s.cursor_space && window && s.cursor_space(space) && space.width > 0 && space.height > 0) {
        int32_t x = 0, y = 0;
        cursor_target(space, float(s.pointer_x), float(s.pointer_y), w, h, x, y);
        m.dx = x - space.cursor_x;
        m.dy = y - space.cursor_y;
    } else {
        m.dx += s.pointer_dx;
        m.dy += s.pointer_dy;
    }
    s.pointer_dx = s.pointer_dy = 0;
}

void sdl_input_before_pad_read(uint32_t user) {
    sdl_input_t& s = state();
    if (!s.running || user >= pad_user_count)
        return;
    pad_source_t& p = pad_source(user);
    SDL_GameController* c = s.pads[user].controller;
    if (!c || !SDL_GameControllerGetAttached(c)) {
        p.connected = false;
        return;
    }
    const pad_gamepad_t g = read_controller(c);
    if (!p.connected || !same_gamepad(g, p.gamepad))
        ++p.packet;
    p.connected = true;
    p.gamepad = g;
}

void sdl_input_rumble(uint32_t user, const pad_vibration_t& vibration) {
    sdl_input_t& s = state();
    if (!s.running || user >= pad_user_count || !s.pads[user].controller)
        return;
    // The platform's motors run until told otherwise; SDL's for at most this long, renewed at every call.
    SDL_GameControllerRumble(s.pads[user].controller, vibration.left_motor, vibration.right_motor, 0xFFFF);
}

void set_cursor_space_hook(cursor_space_hook_t hook) { state().cursor_space = hook; }

bool sdl_attach_virtual_pad(std::string& error) {
    if (virtual_pad.joystick)
        return true;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.name = "Kelo Drav VN test pad";
    desc.Rumble = virtual_pad_rumble_callback;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        error = SDL_GetError();
        return false;
    }
    virtual_pad = {};
    virtual_pad.id = SDL_JoystickGetDeviceInstanceID(index);
    virtual_pad.joystick = SDL_JoystickOpen(index);
    if (!virtual_pad.joystick) {
        error = SDL_GetError();
        SDL_JoystickDetachVirtual(index);
        virtual_pad = {};
        return false;
    }
    return true;
}

void sdl_detach_virtual_pad() {
    if (!virtual_pad.joystick)
        return;
    SDL_JoystickClose(virtual_pad.joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == virtual_pad.id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    virtual_pad = {};
}

bool sdl_virtual_pad_attached() { return virtual_pad.joystick != nullptr; }

void sdl_set_virtual_pad(const pad_gamepad_t& g) {
    SDL_Joystick* j = virtual_pad.joystick;
    if (!j)
        return;
    // SDL's virtual controller takes its buttons and axes in SDL's game-controller order.
    for (int b = 0; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++b)
        if (button_bits[b])
            SDL_JoystickSetVirtualButton(j, b, (g.buttons & button_bits[b]) ? SDL_PRESSED : SDL_RELEASED);
    // Its trigger axes run over the whole signed range, released at the bottom.
    const auto trigger = [](uint8_t byte) {
        const double value = std::round(double(byte) * 32767.0 / 255.0);
        return int16_t(std::clamp(std::lround(value * 65535.0 / 32767.0) - 32768, -32768l, 32767l));
    };
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, g.thumb_lx);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, stick_up(g.thumb_ly));
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, g.thumb_rx);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTY, stick_up(g.thumb_ry));
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, trigger(g.left_trigger));
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, trigger(g.right_trigger));
    // The values reach the controller now, not at the next pump: the read that follows sees them.
    SDL_JoystickUpdate();
}

pad_vibration_t sdl_virtual_pad_rumble() { return virtual_pad.rumble; }

} // namespace platform
