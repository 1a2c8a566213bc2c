/*
 * Keeps one shared state with the devices, the sources they read, the cursor and the injected
 * faults, and answers the device calls from it. set_key, set_mouse_button and move_mouse write the
 * sources, and get_device_state copies them out. A device needs a data format and then an
 * acquisition before a state read succeeds. The shared state owns the devices and objects, so the
 * pointers handed out last until reset_input_devices.
 */
#include "Platform/Input/input_devices.h"

#include <cstring>

#include "Platform/Input/pads.h"
#include "Platform/Input/sdl_input.h"

namespace platform {
namespace {

struct input_world_t {
    std::vector<std::unique_ptr<input_device_t>> devices;
    std::vector<std::unique_ptr<direct_input_t>> objects;
    keyboard_source_t keyboard;
    mouse_source_t mouse;
    input_faults_t faults;
    int32_t cursor_x = 0, cursor_y = 0;
};

// Built on the first call, so code that runs during static initialization can use it too.
input_world_t& world() {
    static input_world_t w;
    return w;
}

uint32_t state_size(input_data_format f) {
    switch (f) {
    case input_data_format::keyboard:
        return keyboard_state_size;
    case input_data_format::mouse_extended:
        return mouse_extended_state_size;
    default:
        return 0;
    }
}

} // namespace

input_result input_device_t::set_data_format(input_data_format f) {
    if (acquired)
        return input_failed; // the format is fixed while acquired
    format = f;
    return input_ok;
}

// Must come before acquire: a change while acquired is refused, as is a null window. The flags are
// stored without checking one against another.
input_result input_device_t::set_cooperative_level(window_t* w, uint32_t flags) {
    if (!w || acquired)
        return input_invalid_argument;
    window = w;
    cooperation = flags;
    return input_ok;
}

input_result input_device_t::acquire() {
    ++acquire_calls;
    if (released || format == input_data_format::none)
        return input_invalid_argument;
    // Only a device that asked for the foreground is refused here; one without that flag can be
    // acquired while the foreground is lost.
    if ((cooperation & input_cooperation::foreground) && world().faults.foreground_lost)
        return input_not_acquired;
    // Only the step from not acquired to acquired drops pending movement. Calling acquire again on
    // a mouse already held keeps it.
    if (!acquired && kind == input_device_kind::mouse) {
        // Movement made while the device was not ours is not reported.
        world().mouse.dx = world().mouse.dy = world().mouse.dz = 0;
    }
    acquired = true;
    return input_ok;
}

input_result input_device_t::unacquire() {
    ++unacquire_calls;
    acquired = false;
    return input_ok;
}

input_result input_device_t::poll() {
    ++poll_calls;
    if (acquired && (cooperation & input_cooperation::foreground) && world().faults.foreground_lost) {
        // Clearing the flag is what makes the loss show once: the next poll returns
        // input_not_acquired until acquire succeeds.
        acquired = false;
        return input_lost;
    }
    return acquired ? input_ok : input_not_acquired;
}

input_result input_device_t::get_device_state(uint32_t size, void* out) {
    if (!out || size != state_size(format))
        return input_invalid_argument;
    if (!acquired)
        return input_not_acquired;
    if (kind == input_device_kind::keyboard) {
        // Must run before the copy, since the real backend refreshes the key bytes here.
        sdl_input_before_keyboard_read();
        std::memcpy(out, world().keyboard.keys, keyboard_state_size);
        return input_ok;
    }
    sdl_input_before_mouse_read();
    mouse_source_t& m = world().mouse;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    // Three 4-byte movements fill offsets 0 to 11 and the buttons 12 to 19, which makes the 20
    // bytes of mouse_extended_state_size.
    std::memcpy(bytes + 0, &m.dx, 4);
    std::memcpy(bytes + 4, &m.dy, 4);
    std::memcpy(bytes + 8, &m.dz, 4);
    std::memcpy(bytes + 12, m.buttons, 8);
    // Movements of 3 and 2 read as 5, then as 0. All mouse devices share this source, so a read
    // through one uses up the movement for the others.
    m.dx = m.dy = m.dz = 0;
    return input_ok;
}

void input_device_t::release() {
    acquired = false;
    // Nothing sets this back, so acquire refuses the device from now on.
    released = true;
}

input_result direct_input_t::create_device(input_device_kind kind, input_device_t** out) {
    if (!out)
        return input_invalid_argument;
    *out = nullptr;
    const input_faults_t& f = world().faults;
    if (released || (kind == input_device_kind::keyboard && f.fail_create_keyboard) ||
        (kind == input_device_kind::mouse && f.fail_create_mouse))
        return input_failed;
    auto device = std::make_unique<input_device_t>();
    device->kind = kind;
    *out = device.get();
    // The raw pointer is taken before this move empties device. Growth of the vector moves only
    // the owning pointers, so the device keeps its address.
    world().devices.push_back(std::move(device));
    return input_ok;
}

void direct_input_t::release() { released = true; }

input_result direct_input_create(uint32_t version, direct_input_t** out) {
    if (!out)
        return input_invalid_argument;
    *out = nullptr;
    if (version != input_interface_version)
        return input_invalid_argument;
    if (world().faults.fail_create_object)
        return input_failed;
    auto object = std::make_unique<direct_input_t>();
    *out = object.get();
    world().objects.push_back(std::move(object));
    return input_ok;
}

keyboard_source_t& keyboard_source() { return world().keyboard; }
mouse_source_t& mouse_source() { return world().mouse; }

void set_key(int key, bool down) {
    // A key outside 0 to 255 is ignored.
    if (key >= 0 && key < int(keyboard_state_size))
        world().keyboard.keys[key] = down ? input_down : 0;
}

void set_mouse_button(int button, bool down) {
    if (button >= 0 && button < 8)
        world().mouse.buttons[button] = down ? input_down : 0;
}

void move_mouse(int32_t dx, int32_t dy, int32_t dz) {
    mouse_source_t& m = world().mouse;
    m.dx += dx;
    m.dy += dy;
    m.dz += dz;
}

bool get_cursor_pos(int32_t& x, int32_t& y) {
    x = world().cursor_x;
    y = world().cursor_y;
    return true;
}

void set_cursor_pos(int32_t x, int32_t y) {
    world().cursor_x = x;
    world().cursor_y = y;
}

input_faults_t& input_faults() { return world().faults; }

const std::vector<std::unique_ptr<input_device_t>>& input_devices() { return world().devices; }
const std::vector<std::unique_ptr<direct_input_t>>& input_objects() { return world().objects; }

void reset_input_devices() {
    input_world_t& w = world();
    // Destroys the devices, so pointers from create_device must not be used after this.
    w.devices.clear();
    w.objects.clear();
    w.keyboard = {};
    w.mouse = {};
    w.faults = {};
    w.cursor_x = w.cursor_y = 0;
    reset_pads();
}

} // namespace platform
