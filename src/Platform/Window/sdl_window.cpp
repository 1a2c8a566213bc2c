#include "Platform/Window/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Platform/Input/sdl_input.h"

namespace platform {
namespace {

bool running = false;

// SDL's drivers that put nothing on a screen: asked for by name only.
bool shows_nothing(const char* driver) {
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

// SDL's video drivers that show something, in SDL's order of preference, comma-separated.
std::string display_drivers() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (!driver || shows_nothing(driver))
            continue;
        if (!list.empty())
            list += ',';
        list += driver;
    }
    return list;
}

window_t* window_of_id(uint32_t id) {
    for (const auto& w : windows())
        if (w->sdl_window && SDL_GetWindowID(w->sdl_window) == id)
            return w.get();
    return nullptr;
}

// A borderless window covers its display again after the display changed.
void fit_to_display(window_t& window) {
    if (!window.sdl_window || !(window.style & window_style::popup))
        return;
    const int display = SDL_GetWindowDisplayIndex(window.sdl_window);
    SDL_Rect bounds;
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
        return;
    SDL_SetWindowPosition(window.sdl_window, bounds.x, bounds.y);
    SDL_SetWindowSize(window.sdl_window, bounds.w, bounds.h);
}

// The room a captioned window has on the first display: its usable bounds (less the panels), less the
// window's borders where they are known.
bool window_room(SDL_Rect& room, int border_left, int border_top, int border_right, int border_bottom) {
    if (SDL_GetDisplayUsableBounds(0, &room) != 0 || room.w <= 0 || room.h <= 0)
        return false;
    room.x += border_left;
    room.y += border_top;
    room.w -= border_left + border_right;
    room.h -= border_top + border_bottom;
    return room.w > 0 && room.h > 0;
}

// Fits a captioned window inside the room: one that fits stays as asked; a larger one (a size the
// settings made for a larger display) is made smaller with its shape kept and put at the room's
// corner. True when it changed.
bool fit_inside(const SDL_Rect& room, int& x, int& y, int& width, int& height) {
    if (width <= room.w && height <= room.h)
        return false;
    const int64_t w = width, h = height;
    if (w * room.h > h * room.w) {
        width = room.w;
        height = int(std::max<int64_t>(1, h * room.w / w));
    } else {
        height = room.h;
        width = int(std::max<int64_t>(1, w * room.h / h));
    }
    x = room.x;
    y = room.y;
    return true;
}

void handle_window_event(const SDL_WindowEvent& e) {
    window_t* window = window_of_id(e.windowID);
    if (!window || window->destroyed)
        return;
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        post_message(window, window_message::activate_app, 1);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        post_message(window, window_message::activate_app, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        post_message(window, window_message::close);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        window->width = e.data1;
        window->height = e.data2;
        window->client_size_changed = true;
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        fit_to_display(*window);
        window->client_size_changed = true;
        break;
    default:
        break;
    }
}

void handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        // The session asks the program to end: as if its windows were closed.
        for (const auto& w : windows())
            if (w->sdl_window && !w->destroyed)
                post_message(w.get(), window_message::close);
        break;
    case SDL_WINDOWEVENT:
        handle_window_event(event.window);
        break;
    case SDL_DISPLAYEVENT:
        for (const auto& w : windows()) {
            if (w->sdl_window && !w->destroyed) {
                fit_to_display(*w);
                w->client_size_changed = true;
            }
        }
        break;
    default:
        break;
    }
    sdl_input_handle_event(event);
}

} // namespace

bool sdl_window_start(std::string& error) {
    if (running)
        return true;
    // The program keeps its own Ctrl-C handling, ends when its window closes, and keeps the display
    // awake through its power guard (which SDL would otherwise do on its own).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Pads are read like the platform's: also while another window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The click that brings the window to the front is a click too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!asked || !*asked) {
        const std::string drivers = display_drivers();
        if (drivers.empty()) {
            error = "this SDL has no video driver that shows a window";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        SDL_Quit();
        return false;
    }
    // No pads (no device access, say) leaves the keyboard and the mouse.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "kelodrav: no game pads: %s\n", SDL_GetError());
    // Keys are read as keys: no text input, no input method in the way.
    SDL_StopTextInput();
    running = true;
    return true;
}

void sdl_window_stop() {
    if (!running)
        return;
    sdl_input_stop();
    for (const auto& w : windows())
        sdl_close_window(*w);
    // Only what the start began: a try of the audio device still waiting on a sound server holds
    // SDL's audio and ends it itself; SDL as a whole ends once nothing else holds a part of it.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
    running = false;
}

bool sdl_window_running() { return running; }

SDL_Window* sdl_window_of(const window_t* window) { return window ? window->sdl_window : nullptr; }

bool sdl_drawable_size(const window_t* window, int& width, int& height) {
    if (!window || !window->sdl_window)
        return false;
    SDL_GetWindowSizeInPixels(window->sdl_window, &width, &height);
    return true;
}

bool sdl_open_window(window_t& window) {
    // What the drawing asks of the window's framebuffer, set before the window exists.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= (window.style & window_style::visible) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (window.style & window_style::popup)
        flags |= SDL_WINDOW_BORDERLESS;
    int x = window.x, y = window.y;
    int width = window.width > 0 ? window.width : 1, height = window.height > 0 ? window.height : 1;
    // A captioned window never reaches past the desktop; a borderless one covers its display already.
    const bool captioned = !(window.style & window_style::popup);
    SDL_Rect room;
    bool fitted = captioned && window_room(room, 0, 0, 0, 0) && fit_inside(room, x, y, width, height);
    window.sdl_window = SDL_CreateWindow(window.title.c_str(), x, y, width, height, flags);
    if (!window.sdl_window) {
        std::fprintf(stderr, "kelodrav: cannot open the window: %s\n", SDL_GetError());
        return false;
    }
    // With its borders known (a window manager's frame), the inside fits within what they leave.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (captioned && SDL_GetWindowBordersSize(window.sdl_window, &top, &left, &bottom, &right) == 0 &&
        (top | left | bottom | right) != 0 && window_room(room, left, top, right, bottom) &&
        fit_inside(room, x, y, width, height)) {
        SDL_SetWindowSize(window.sdl_window, width, height);
        SDL_SetWindowPosition(window.sdl_window, x, y);
        fitted = true;
    }
    if (fitted) {
        window.x = x;
        window.y = y;
        window.width = width;
        window.height = height;
    }
    // The game draws its own cursor where the pointer is.
    if (sdl_input_running())
        SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void sdl_hide_window(window_t& window) {
    if (window.sdl_window)
        SDL_HideWindow(window.sdl_window);
}

void sdl_close_window(window_t& window) {
    if (!window.sdl_window)
        return;
    SDL_DestroyWindow(window.sdl_window);
    window.sdl_window = nullptr;
}

void sdl_show_window(window_t& window, show_command command) {
    SDL_Window* w = window.sdl_window;
    if (!w)
        return;
    switch (command) {
    case show_command::hidden:
        SDL_HideWindow(w);
        break;
    case show_command::minimized:
        SDL_MinimizeWindow(w);
        break;
    case show_command::normal:
    case show_command::maximized:
        // The game's window has its own size: brought back, not stretched over the desktop.
        SDL_ShowWindow(w);
        SDL_RestoreWindow(w);
        break;
    case show_command::default_show:
        SDL_ShowWindow(w);
        break;
    }
}

void sdl_set_topmost(window_t& window) {
    if (window.sdl_window)
        SDL_SetWindowAlwaysOnTop(window.sdl_window, SDL_TRUE);
}

void sdl_raise_window(window_t& window) {
    if (window.sdl_window)
        SDL_RaiseWindow(window.sdl_window);
}

bool sdl_client_size(const window_t& window, int& width, int& height) {
    if (!window.sdl_window)
        return false;
    if (SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_MINIMIZED) {
        width = height = 0;
        return true;
    }
    SDL_GetWindowSizeInPixels(window.sdl_window, &width, &height);
    return true;
}

bool sdl_screen_size(int& width, int& height) {
    SDL_Rect bounds;
    if (!running || SDL_GetDisplayBounds(0, &bounds) != 0)
        return false;
    width = bounds.w;
    height = bounds.h;
    return true;
}

bool sdl_desktop_mode(desktop_mode_t& out) {
    SDL_DisplayMode mode;
    if (!running || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    // The platform counts a 24-bit colour mode kept in 32-bit pixels as 32 bits.
    const uint32_t bytes = SDL_BYTESPERPIXEL(mode.format);
    out = {uint32_t(mode.w), uint32_t(mode.h), bytes != 0 ? bytes * 8 : 32, uint32_t(mode.refresh_rate)};
    return true;
}

void sdl_pump_events() {
    if (!running)
        return;
    SDL_PumpEvents();
    // Only what is queued now: a flood of motion cannot keep the peek from returning.
    SDL_Event events[64];
    for (;;) {
        const int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (int i = 0; i < n; ++i)
            handle_event(events[i]);
        if (n < 64)
            break;
    }
}

} // namespace platform
