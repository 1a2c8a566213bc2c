#pragma once
// What a window manager does to a window of the display the tests run on (DISPLAY), through Xlib,
// kept apart from the tests so that Xlib's macros reach no other file.

// Asks the window to close itself (WM_DELETE_WINDOW), as a window's close button does; false when the
// display cannot be opened.
bool ask_window_to_close(unsigned long window);
// Gives the keyboard's focus back to the desktop (the window under the pointer, else none).
bool take_focus_away();
