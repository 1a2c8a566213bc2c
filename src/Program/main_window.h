#pragma once
// The one window of the program, its class and its procedure.
#include <cstdint>

#include "Platform/Window/window.h"

// The product's name: the window class, the window title and the instance guard.
inline constexpr const char* product_name = "Kelo Drav VN";

// Icon resource of the window class.
constexpr int window_icon_resource = 101;

// Destroy posts quit; activation changes pause or resume the sound, minimise or maximise the window
// and tell the profile system and the frontend.
intptr_t window_proc(platform::window_t* window, platform::window_message message, uintptr_t wparam,
                     intptr_t lparam);

// Tells the profile system, then the frontend, that the application lost or regained activation.
void on_application_focus_changed(bool inactive);

// Registers the window class and creates the window: captioned at the configured size when the
// video mode and both window sizes are set, else borderless, top-most and covering the screen.
// Both window sizes read 0 once the window exists. Null when no window could be created.
platform::window_t* create_main_window();
