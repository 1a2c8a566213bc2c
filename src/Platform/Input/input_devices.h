#pragma once
// Stand-in for the platform's keyboard and mouse interface: a device object that makes a system
// keyboard and a system mouse, each with a data format, a cooperative level, acquisition, polling
// and an immediate state. Headless, no real device is read: tests and recorded input write the state
// sources below; with the real backend (sdl_input.h) the real keyboard and mouse write them just
// before each state read. Every created device stays readable after its release. Losing the
// foreground makes polls fail and acquisition refused until it comes back, as the real devices do.
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct window_t;

// Results: 0 or positive succeed, negative fail.
using input_result = int32_t;
constexpr input_result input_ok = 0;
constexpr input_result input_failed = -1;
constexpr input_result input_not_acquired = -2;
constexpr input_result input_lost = -3;
constexpr input_result input_invalid_argument = -4;

constexpr uint32_t input_interface_version = 0x0800;

enum class input_device_kind { keyboard, mouse };
// The keyboard format: 256 key bytes. The extended mouse format: three signed 32-bit movements
// (x, y, wheel) and eight button bytes, 20 bytes in all.
enum class input_data_format { none, keyboard, mouse_extended };
constexpr uint32_t keyboard_state_size = 256;
constexpr uint32_t mouse_extended_state_size = 20;

namespace input_cooperation {
constexpr uint32_t exclusive = 1u << 0;
constexpr uint32_t nonexclusive = 1u << 1;
constexpr uint32_t foreground = 1u << 2;
constexpr uint32_t background = 1u << 3;
} // namespace input_cooperation

// Byte values of a key or button in a device state.
constexpr uint8_t input_down = 0x80;

struct input_device_t {
    input_device_kind kind = input_device_kind::keyboard;
    input_data_format format = input_data_format::none;
    window_t* window = nullptr;
    uint32_t cooperation = 0;
    bool acquired = false;
    bool released = false;
    int acquire_calls = 0;
    int unacquire_calls = 0;
    int poll_calls = 0;

    input_result set_data_format(input_data_format f);
    input_result set_cooperative_level(window_t* w, uint32_t flags);
    // Refused while the foreground is lost.
    input_result acquire();
    input_result unacquire();
    // Fails unless acquired; losing the foreground drops the acquisition and reports it once as lost.
    input_result poll();
    // Copies the immediate state; size must be that of the data format. The mouse reports the
    // movement since its previous state read.
    input_result get_device_state(uint32_t size, void* out);
    void release();
};

struct direct_input_t {
    bool released = false;
    input_result create_device(input_device_kind kind, input_device_t** out);
    void release();
};

// Creates the device object (null on an injected failure or a foreign version).
input_result direct_input_create(uint32_t version, direct_input_t** out);

// What the devices read. Keys and buttons hold input_down when held.
struct keyboard_source_t {
    uint8_t keys[keyboard_state_size] = {};
};
struct mouse_source_t {
    int32_t dx = 0, dy = 0, dz = 0; // movement not yet read
    uint8_t buttons[8] = {};
};
keyboard_source_t& keyboard_source();
mouse_source_t& mouse_source();
void set_key(int key, bool down);
void set_mouse_button(int button, bool down);
// Adds movement that the next state read reports (wheel in its raw units, 120 a notch).
void move_mouse(int32_t dx, int32_t dy, int32_t dz = 0);

// The system cursor position in screen pixels (GetCursorPos).
bool get_cursor_pos(int32_t& x, int32_t& y);
void set_cursor_pos(int32_t x, int32_t y);

struct input_faults_t {
    bool fail_create_object = false;
    bool fail_create_keyboard = false;
    bool fail_create_mouse = false;
    // Another program holds the foreground: polls fail, acquisition is refused.
    bool foreground_lost = false;
};
input_faults_t& input_faults();

// Every device created since the last reset, in creation order.
const std::vector<std::unique_ptr<input_device_t>>& input_devices();
const std::vector<std::unique_ptr<direct_input_t>>& input_objects();

// Forgets every device and object, clears the sources, faults and pads (pads.h), cursor at 0, 0.
void reset_input_devices();

} // namespace platform
