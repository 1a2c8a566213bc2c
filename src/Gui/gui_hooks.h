#pragma once
// What the GUI asks of the layers above it. The program sets them at start-up; unset, each does nothing.
#include <cstdint>
#include <string>

#include "Json/stringhash.h"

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
    // The dialog's answer (the hash of "UIDialog/OK" ...) with the id and value its owner opened it
    // with (the frontend manager closes it and hands the answer on).
    void (*dialog_result)(stringhash result, const std::string& id, int32_t value) = nullptr;
    // Writes the words of each control a text names as {{action}} for a kind of device (0 pad, 1 mouse,
    // 2 keyboard) and a binding preset (0 to 2, -1 the profile's); true when the text named any
    // (the control bindings).
    bool (*fill_controls)(std::string& text, int32_t device, int32_t preset) = nullptr;
    // The binding preset (0 to 2) the active profile chooses for a kind of device, which the words of
    // a text written for the profile's preset follow (the profile's settings).
    int32_t (*control_preset)(int32_t device) = nullptr;
};
extern gui_hooks_t gui_hooks;
