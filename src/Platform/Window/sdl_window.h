#pragma once
// The real window behind the window stand-in (KELODRAV_DISPLAY=window), over SDL2's video. Started
// once by the program; a headless run never calls sdl_window_start, and nothing of SDL is initialised.
//
// While it runs, the stand-in's calls (window.h) also act on a real window: creating a window record
// opens an SDL window of its size and title (borderless for a popup style, captioned otherwise; a
// captioned one larger than the desktop's room is made smaller, its shape kept, to fit inside it),
// showing, raising and keeping it on top act on it, the screen size and the desktop mode are SDL's
// first display's, and a message peek pumps SDL's events: focus gained and lost become activate_app,
// a request to close the window (or SDL's quit) becomes close, a change of the client size or of a
// display marks the window for the presenting device's reset, and the keyboard, mouse and pad events
// go to the input backend (Platform/Input/sdl_input.h). A destroyed window is hidden; it goes when the
// backend stops, after whatever draws into it.
//
// The window is made for OpenGL 3.3 core-profile drawing (double-buffered, 24-bit depth, 8-bit
// stencil): the drawing makes its context on sdl_window_of and swaps it as a frame is presented.
#include <string>

#include "Platform/Window/window.h"

union SDL_Event;

namespace platform {

// Starts SDL's video and events on a real display, and its game controllers. Without SDL_VIDEODRIVER
// set, SDL's drivers that show nothing (off-screen, dummy) do not count as a display. False with
// SDL's reason when no display opens.
bool sdl_window_start(std::string& error);
// Destroys the real windows and shuts SDL down; nothing when it did not start.
void sdl_window_stop();
bool sdl_window_running();

// The SDL window behind a window record; null for a headless one.
SDL_Window* sdl_window_of(const window_t* window);
// The size in pixels of what a context on the window draws into; false for a headless window.
bool sdl_drawable_size(const window_t* window, int& width, int& height);

// For the stand-in (window.cpp), while the backend runs.
bool sdl_open_window(window_t& window);
void sdl_hide_window(window_t& window);
void sdl_close_window(window_t& window); // destroys the SDL window of a record that goes
void sdl_show_window(window_t& window, show_command command);
void sdl_set_topmost(window_t& window);
void sdl_raise_window(window_t& window);
bool sdl_client_size(const window_t& window, int& width, int& height); // 0 x 0 while minimised
bool sdl_screen_size(int& width, int& height);
bool sdl_desktop_mode(desktop_mode_t& out);
// Turns the events SDL has queued into messages and input.
void sdl_pump_events();

} // namespace platform
