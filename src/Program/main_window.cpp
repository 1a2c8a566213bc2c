/*
 * Creates the program's window and answers its messages. create_main_window registers window_proc
 * with the window class, so what pump_messages dispatches arrives there. An activation change is
 * stored in app_inactive, which the pump reads to decide whether to sleep, and is then passed to
 * the sound, the window, the profile system and the frontend. Messages other than destroy also go
 * on to the default procedure.
 */
#include "Program/main_window.h"

#include "App/application.h"
#include "Core/process_flags.h"
#include "Core/startup_values.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/profile_system.h"
#include "Sound/sound_master_group.h"

intptr_t window_proc(platform::window_t* window, platform::window_message message, uintptr_t wparam,
                     intptr_t lparam) {
    switch (message) {
    case platform::window_message::destroy:
        platform::post_quit_message(0);
        return 0;
    case platform::window_message::activate_app: {
        const bool inactive = wparam == 0;
        app_inactive.store(inactive);
        if (sound_master_group)
            sound_master_group->set_paused(inactive);
        platform::show_window(window, inactive ? platform::show_command::minimized : platform::show_command::maximized);
        platform::update_window(window);
        if (!inactive)
            platform::set_active_window(window);
        // Program entry creates the application after this window and deletes it before the class
        // is unregistered; an activation outside that span stops short of the profile system and
        // the frontend.
        if (application)
            on_application_focus_changed(inactive);
        break;
    }
    default:
        break;
    }
    return platform::default_window_procedure(window, message, wparam, lparam);
}

void on_application_focus_changed(bool inactive) {
    ProfileSystem_SetAppActive(inactive);
    frontend_manager.OnFocusChanged(inactive);
}

platform::window_t* create_main_window() {
    platform::window_class_desc window_class;
    window_class.name = product_name;
    window_class.procedure = window_proc;
    window_class.style = platform::class_style_shared_dc;
    window_class.icon_resource = window_icon_resource;
    window_class.arrow_cursor = true;
    platform::register_window_class(window_class); // a second registration changes nothing

    startup_values_t& v = startup_values;
    platform::window_t* window = nullptr;
    // All three must be nonzero: 1280 by 0 with a video mode set still gives the borderless
    // window.
    if (v.videomode != 0 && v.window_width != 0 && v.window_height != 0) {
        namespace ws = platform::window_style;
        window = platform::create_window(
            {product_name, product_name, ws::visible | ws::caption | ws::system_menu, 0, 0, v.window_width, v.window_height});
        if (window)
            platform::show_window(window, platform::show_command::normal);
    } else {
        window = platform::create_window({product_name, product_name, platform::window_style::popup | platform::window_style::visible,
                                          0, 0, platform::screen_width(), platform::screen_height()});
        if (window)
            platform::set_window_topmost(window);
    }
    // A failed creation leaves the configured sizes in place; after a success, a second call would
    // find zeros and take the borderless branch.
    if (window) {
        v.window_width = 0;
        v.window_height = 0;
    }
    return window;
}
