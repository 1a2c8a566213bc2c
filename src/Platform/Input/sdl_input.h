#pragma once
// The real keyboard, mouse and game pads behind the input stand-in, over SDL2 (KELODRAV_DISPLAY=window
// without a script). The window backend's pump hands SDL's events over; the stand-in's devices read
// the state sources as before (input_devices.h, pads.h), and just before each read this backend
// writes what the real devices did into them:
// - the keyboard by scan code, as the platform's key codes (key_code_of_scancode); a key pressed and
//   let go between two reads still reads as down in the first, and taps that come faster than the
//   reads are each read as a press in turn (down after up, so two reads a tap), none lost while it
//   is less than a second old by the platform's clock (clock.h); an older one is let go, so a slow
//   game never moves on by itself a second after the keys were let go;
// - the mouse's buttons likewise, its wheel in the platform's raw units (120 a notch), and its
//   movement: with a cursor space (set_cursor_space_hook), the movement that puts the game's cursor
//   where the pointer is over the window, so the drawn cursor follows the pointer; without one, the
//   pointer's own movement in window pixels;
// - up to four game pads, SDL's game controllers in the order they were plugged in (a fifth waits for
//   a free place), as the platform's pad states: the button word with its bit values, triggers 0-255
//   and the four stick values with up positive, raw (the game applies its own dead zones); rumble
//   through SDL's. Pads come and go at any time.
// Losing the window's focus lets go of every key and button.
#include <cstdint>
#include <string>

#include "Platform/Input/pads.h"

union SDL_Event;

namespace platform {

// Starts reading the real devices: keyboard and mouse events, and the game controllers SDL reports
// (its game-controller subsystem must be initialised). Stopping closes the pads.
void sdl_input_start();
void sdl_input_stop();
bool sdl_input_running();

// One event of SDL's queue; true when it was the input's. Nothing while not running.
bool sdl_input_handle_event(const SDL_Event& event);

// For the stand-in, just before it reads a device's state.
void sdl_input_before_keyboard_read();
void sdl_input_before_mouse_read();
void sdl_input_before_pad_read(uint32_t user);
void sdl_input_rumble(uint32_t user, const pad_vibration_t& vibration);

// The platform's key code of an SDL scan code; 0 for a key it has none for.
uint8_t key_code_of_scancode(int scancode);

// Where the game keeps its cursor, for a pointer that puts the cursor where it points. The program
// fills it from the game's GUI size, the band of the window the GUI's image covers (the letterbox)
// and the cursor's position now.
struct cursor_space_t {
    int32_t width = 0, height = 0;       // the cursor's range: 0 <= x < width, 0 <= y < height
    float band_top = 0.0f;               // the rows of the window the range covers, as fractions of
    float band_bottom = 1.0f;            // its height
    int32_t cursor_x = 0, cursor_y = 0;  // the cursor now
};
using cursor_space_hook_t = bool (*)(cursor_space_t& out);
// Null: the pointer's own movement.
void set_cursor_space_hook(cursor_space_hook_t hook);
// The cursor position a pointer at (x, y) of a window_width x window_height window points at.
void cursor_target(const cursor_space_t& space, float x, float y, int32_t window_width, int32_t window_height,
                   int32_t& out_x, int32_t& out_y);

// A test aid: a virtual game controller plugged into SDL, which the game reads as any pad. Its state
// is set as a platform pad state (the pad script plays through it when attached, pad_script.h); the
// last rumble the game asked of it is kept.
bool sdl_attach_virtual_pad(std::string& error);
void sdl_detach_virtual_pad();
bool sdl_virtual_pad_attached();
void sdl_set_virtual_pad(const pad_gamepad_t& state);
pad_vibration_t sdl_virtual_pad_rumble();

} // namespace platform
