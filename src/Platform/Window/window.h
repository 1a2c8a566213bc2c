#pragma once
// Stand-in for the window system: window classes, windows and one message queue, all in memory.
// Nothing opens on screen. Every call a real window would act on is recorded on the window, so a
// test can read what the program did; tests post messages as the system would (activation, close,
// quit). SIGINT and SIGTERM become a quit message at the next peek, and a frame limit from
// KELODRAV_QUIT_AFTER_FRAMES=N posts quit after N presented frames of the main loop, for headless
// runs; frames drawn while the data loads do not count, so no limit cuts a load short.
//
// While the real window backend runs (sdl_window.h), the same calls also act on a real window: the
// records and counts stay, the screen and the desktop mode are the display's, and the queue is fed
// with the window's own events (activation, close, size changes).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace platform {

struct window_t;

enum class window_message : uint32_t {
    none,
    destroy,      // the window is going away
    close,        // the user asked to close the window; the default procedure destroys it
    activate_app, // wparam: 1 when the application gains activation, 0 when it loses it
    quit,         // ends the message loop; wparam: exit code; belongs to no window
};

struct message_t {
    window_t* window = nullptr;
    window_message message = window_message::none;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

using window_procedure_t = intptr_t (*)(window_t* window, window_message message, uintptr_t wparam, intptr_t lparam);

namespace window_style {
constexpr uint32_t visible = 1u << 0;
constexpr uint32_t caption = 1u << 1;
constexpr uint32_t system_menu = 1u << 2;
constexpr uint32_t popup = 1u << 3;
} // namespace window_style

constexpr uint32_t class_style_shared_dc = 1u << 0;

struct window_class_desc {
    std::string name;
    window_procedure_t procedure = nullptr;
    uint32_t style = 0;
    int icon_resource = 0; // 0: none
    bool arrow_cursor = false;
};

enum class show_command { normal, default_show, minimized, maximized, hidden };

struct window_t {
    std::string class_name;
    std::string title;
    uint32_t style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    window_procedure_t procedure = nullptr;
    bool destroyed = false;
    bool topmost = false;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    std::vector<show_command> shows; // every show call, in order
    int updates = 0;                 // update (repaint) calls
    int activations = 0;             // set-active calls
    uint64_t frames_presented = 0;          // every frame, loading frames included
    uint64_t loading_frames_presented = 0;  // those presented while loading frames were announced
    uint64_t quit_after_frames = 0; // 0: no limit; counts the frames that are not loading frames
    SDL_Window* sdl_window = nullptr; // the real window behind the record; null when headless
    bool client_size_changed = false; // since take_client_size_change last looked
};

// Window classes (RegisterClassEx / UnregisterClass). Registering a known name fails.
bool register_window_class(const window_class_desc& desc);
bool unregister_window_class(const char* name);
const window_class_desc* find_window_class(const char* name);

struct window_create_desc {
    const char* class_name = "";
    const char* title = "";
    uint32_t style = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// Null when the class is unknown or a failure was injected. Reads KELODRAV_QUIT_AFTER_FRAMES.
window_t* create_window(const window_create_desc& desc);
// Sends destroy to the window's procedure and marks it destroyed. The record stays readable.
void destroy_window(window_t* window);

void show_window(window_t* window, show_command command);
void update_window(window_t* window);
void set_window_topmost(window_t* window); // keeps size and position
void set_active_window(window_t* window);

// The primary screen's size in pixels.
int screen_width();
int screen_height();

struct rect_t {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The client area of a window: its size at the origin, 0 x 0 while it is minimised. False for a
// missing or destroyed window.
bool get_client_rect(const window_t* window, rect_t& out);

// Whether the window's client area changed size (a resize, a change of the display) since the last
// call: what presents into the window must then be reset to it. A headless window never changes.
bool take_client_size_change(window_t* window);

// The primary display's current mode: the screen size at the desktop frequency, 32 bits a pixel.
struct desktop_mode_t {
    uint32_t width = 0, height = 0, bits_per_pixel = 0, frequency = 0;
};
// False when a failure was injected.
bool current_desktop_mode(desktop_mode_t& out);

// The queue. Quit belongs to no window.
void post_message(window_t* window, window_message message, uintptr_t wparam = 0, intptr_t lparam = 0);
void post_quit_message(int exit_code);
// Takes the next message (first turning a caught SIGINT or SIGTERM into quit); false when empty.
bool peek_message(message_t& out);
void translate_message(const message_t& message);
// Calls the window's procedure; messages without a window are not dispatched.
intptr_t dispatch_message(const message_t& message);
// What the system does with a message the procedure does not handle (close destroys the window).
intptr_t default_window_procedure(window_t* window, window_message message, uintptr_t wparam, intptr_t lparam);

// One frame reached the window. Posts quit when the window's frame limit is reached.
void present_frame(window_t* window);
// While set, presented frames are loading frames (the program draws them between loading steps):
// counted apart and never toward a frame limit. reset_window_system clears it.
void set_loading_frames(bool loading);

// SIGINT and SIGTERM set a flag that the next peek turns into quit, so the program shuts down
// normally. Each handler fires once; a second signal of the same kind has its default effect.
void install_quit_signal_handlers();

// Test controls.
struct window_faults_t {
    bool fail_create = false;
    bool fail_desktop_mode = false;
};
window_faults_t& window_faults();
void set_screen_size(int width, int height);
void set_desktop_frequency(uint32_t hz); // 60 until set
size_t queued_message_count();
const std::vector<std::unique_ptr<window_t>>& windows();
// Forgets every window, class and message and undoes every fault (screen 1920 x 1080 at 60 Hz).
void reset_window_system();

} // namespace platform
