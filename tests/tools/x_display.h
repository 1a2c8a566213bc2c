#pragma once
// What a window manager does to a window of the display the tests run on (DISPLAY), through Xlib,
// kept apart from the tests so that Xlib's macros reach no other file.
#include <cstdint>
#include <vector>

// Asks the window to close itself (WM_DELETE_WINDOW), as a window's close button does; false when the
// display cannot be opened.
bool ask_window_to_close(unsigned long window);
// Gives the keyboard's focus back to the desktop (the window under the pointer, else none).
bool take_focus_away();
// What the window shows, as 0x00RRGGBB pixels row by row from its top; false when the display cannot
// be opened or the window read.
bool window_pixels(unsigned long window, int& width, int& height, std::vector<uint32_t>& pixels);
