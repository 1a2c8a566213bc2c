#pragma once
// What the GUI asks of the layers above it. The program sets them at start-up; unset, each does nothing.
#include <cstdint>

class gui_scene_t;

struct gui_hooks_t {
    // Runs the script function of that name (the application's script host): a GUI element's init
    // and update scripts.
    void (*call_script)(const char* function) = nullptr;
    // A GUI scene became current, or is going away (the frontend manager).
    void (*scene_loaded)(gui_scene_t* scene) = nullptr;
    void (*scene_unloaded)(gui_scene_t* scene) = nullptr;
    // Menu sound n: 1 the confirm click, 2 the scroll click, 3 access denied, 4 the start-game set
    // (the frontend manager).
    void (*play_menu_sound)(int32_t sound) = nullptr;
};
extern gui_hooks_t gui_hooks;
