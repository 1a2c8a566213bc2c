/*
 * Keeps window classes, window records and a message queue in one process-wide state, and passes
 * calls on to the SDL backend where a real window exists. Messages posted by the program, by SDL
 * events or for a caught signal wait in the queue until peek_message hands them out;
 * dispatch_message then calls the window's procedure. A destroyed window keeps its record until
 * reset_window_system, so pointers in queued messages stay valid until then. A class must be
 * registered before a window of it is created.
 */
#include "Platform/Window/window.h"

#include <csignal>
#include <cstdlib>
#include <deque>

#include "Platform/System/process.h"
#include "Platform/Window/sdl_window.h"

namespace platform {
namespace {

struct window_system_t {
    std::vector<window_class_desc> classes;
    std::vector<std::unique_ptr<window_t>> windows;
    std::deque<message_t> queue;
    window_faults_t faults;
    int screen_width = 1920;
    int screen_height = 1080;
    uint32_t desktop_frequency = 60;
    bool loading_frames = false;
};

window_system_t& window_state() {
    static window_system_t s;
    return s;
}

// The handler only sets this flag, since a signal handler may not grow the queue; peek_message
// turns it into a quit message.
volatile std::sig_atomic_t quit_signal_caught = 0;

extern "C" void on_quit_signal(int) { quit_signal_caught = 1; }

// A positive decimal count; anything else means no limit.
uint64_t frame_limit_from_environment() {
    auto text = environment_variable("KELODRAV_QUIT_AFTER_FRAMES");
    if (!text || text->empty())
        return 0;
    char* end = nullptr;
    unsigned long long n = std::strtoull(text->c_str(), &end, 10);
    // Trailing text such as "120x" leaves end on the x and gives no limit. The minus is checked
    // because strtoull would accept "-1" and wrap it to a huge count.
    if (*end != '\0' || text->front() == '-')
        return 0;
    return n;
}

} // namespace

bool register_window_class(const window_class_desc& desc) {
    if (find_window_class(desc.name.c_str()))
        return false;
    window_state().classes.push_back(desc);
    return true;
}

bool unregister_window_class(const char* name) {
    auto& classes = window_state().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (it->name == name) {
            classes.erase(it);
            return true;
        }
    }
    return false;
}

// The pointer goes into the vector of classes, so registering or unregistering a class can make it
// invalid.
const window_class_desc* find_window_class(const char* name) {
    for (const window_class_desc& c : window_state().classes)
        if (c.name == name)
            return &c;
    return nullptr;
}

window_t* create_window(const window_create_desc& desc) {
    const window_class_desc* window_class = find_window_class(desc.class_name);
    if (!window_class || window_state().faults.fail_create)
        return nullptr;
    auto window = std::make_unique<window_t>();
    window->class_name = desc.class_name;
    window->title = desc.title;
    window->style = desc.style;
    window->x = desc.x;
    window->y = desc.y;
    window->width = desc.width;
    window->height = desc.height;
    window->procedure = window_class->procedure;
    window->visible = (desc.style & window_style::visible) != 0;
    window->quit_after_frames = frame_limit_from_environment();
    // The record joins the list only once its real window is open; on failure it is freed here.
    if (sdl_window_running() && !sdl_open_window(*window))
        return nullptr;
    window_state().windows.push_back(std::move(window));
    return window_state().windows.back().get();
}

void destroy_window(window_t* window) {
    if (!window || window->destroyed)
        return;
    // Set before the procedure runs, so a destroy_window call from inside it returns at once. The
    // destroy message goes straight to the procedure, since dispatch_message drops messages for a
    // destroyed window.
    window->destroyed = true;
    window->visible = false;
    sdl_hide_window(*window);
    if (window->procedure)
        window->procedure(window, window_message::destroy, 0, 0);
}

void show_window(window_t* window, show_command command) {
    window->shows.push_back(command);
    window->visible = command != show_command::hidden;
    window->minimized = command == show_command::minimized;
    window->maximized = command == show_command::maximized;
    sdl_show_window(*window, command);
}

void update_window(window_t* window) { ++window->updates; }

void set_window_topmost(window_t* window) {
    window->topmost = true;
    sdl_set_topmost(*window);
}

void set_active_window(window_t* window) {
    ++window->activations;
    sdl_raise_window(*window);
}

int screen_width() {
    int width = 0, height = 0;
    return sdl_screen_size(width, height) ? width : window_state().screen_width;
}

int screen_height() {
    int width = 0, height = 0;
    return sdl_screen_size(width, height) ? height : window_state().screen_height;
}

bool get_client_rect(const window_t* window, rect_t& out) {
    if (!window || window->destroyed)
        return false;
    out = {};
    // A minimised real window succeeds with 0 x 0; the recorded size serves only when there is no
    // real window.
    if (int width = 0, height = 0; sdl_client_size(*window, width, height)) {
        out.right = width;
        out.bottom = height;
    } else if (!window->minimized) {
        out.right = window->width;
        out.bottom = window->height;
    }
    return true;
}

bool take_client_size_change(window_t* window) {
    if (!window || !window->client_size_changed)
        return false;
    window->client_size_changed = false;
    return true;
}

bool current_desktop_mode(desktop_mode_t& out) {
    const window_system_t& s = window_state();
    if (s.faults.fail_desktop_mode)
        return false;
    if (sdl_desktop_mode(out))
        return true;
    out = {uint32_t(s.screen_width), uint32_t(s.screen_height), 32, s.desktop_frequency};
    return true;
}

void post_message(window_t* window, window_message message, uintptr_t wparam, intptr_t lparam) {
    window_state().queue.push_back({window, message, wparam, lparam});
}

void post_quit_message(int exit_code) { post_message(nullptr, window_message::quit, uintptr_t(exit_code)); }

bool peek_message(message_t& out) {
    if (quit_signal_caught) {
        quit_signal_caught = 0;
        // Joins the back of the queue, so messages already waiting are handed out first.
        post_quit_message(0);
    }
    auto& queue = window_state().queue;
    if (queue.empty())
        sdl_pump_events();
    if (queue.empty())
        return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

void translate_message(const message_t&) {}

intptr_t dispatch_message(const message_t& message) {
    window_t* window = message.window;
    // A quit message has no window and ends here with 0, so the message loop must look for it
    // before dispatching.
    if (!window || window->destroyed || !window->procedure)
        return 0;
    return window->procedure(window, message.message, message.wparam, message.lparam);
}

intptr_t default_window_procedure(window_t* window, window_message message, uintptr_t, intptr_t) {
    if (message == window_message::close)
        destroy_window(window);
    return 0;
}

void present_frame(window_t* window) {
    ++window->frames_presented;
    if (window_state().loading_frames) {
        ++window->loading_frames_presented;
        return;
    }
    const uint64_t counted = window->frames_presented - window->loading_frames_presented;
    // Equality posts the quit once: with a limit of 3 and 2 loading frames, the fifth frame
    // presented gives 5 - 2 = 3, and later counted frames go past it.
    if (window->quit_after_frames != 0 && counted == window->quit_after_frames)
        post_quit_message(0);
}

void set_loading_frames(bool loading) { window_state().loading_frames = loading; }

void install_quit_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // The handler is removed as it runs, so a second signal of the same kind ends the process even
    // if the message loop is stuck.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

window_faults_t& window_faults() { return window_state().faults; }

void set_screen_size(int width, int height) {
    window_state().screen_width = width;
    window_state().screen_height = height;
}

void set_desktop_frequency(uint32_t hz) { window_state().desktop_frequency = hz; }

size_t queued_message_count() { return window_state().queue.size(); }

const std::vector<std::unique_ptr<window_t>>& windows() { return window_state().windows; }

void reset_window_system() {
    // Real windows go while the records holding their handles still exist; the assignment below
    // then frees the records, and window pointers kept by callers are no longer valid.
    for (const auto& w : window_state().windows)
        sdl_close_window(*w);
    window_state() = window_system_t{};
    quit_signal_caught = 0;
}

} // namespace platform
