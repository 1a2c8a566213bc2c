#pragma once
// What the application's update, scene switch and frame ask of the layers above it: the profile
// services, the frontend and the player's settings. The program sets them at start-up; unset, each
// does nothing (and the settings' option word reads 0).
#include <cstdint>

struct application_hooks_t {
    // First in every update, after the input poll: the profile system's and the leaderboards' work.
    void (*update_services)() = nullptr;
    // After an update's scene switch: the frontend requests its first state once it can.
    void (*start_frontend)() = nullptr;
    // Last in every update: the frontend's per-update work.
    void (*update_frontend)() = nullptr;
    // A switch that tells the frontend closes its screens before the old trees go, and makes them
    // again once the new scenes are in.
    void (*destroy_screens)() = nullptr;
    void (*create_screens)() = nullptr;
    // The active player's settings option word (the frame reads the wire-texture bit).
    uint32_t (*settings_options)() = nullptr;
    // A user is at the controls: the frontend's dialog or focused screen takes input and the mouse
    // moved within the idle time. The GUI overlay fades the mouse cursor in while it holds.
    bool (*user_active)() = nullptr;
};
extern application_hooks_t application_hooks;

// Set by the frontend when it starts a stage; the scene switch clears it.
extern uint8_t frontend_stage_starting;
// Set when a stage swaps to the second scene of its list; the newly loaded scene reads it while it
// activates, and the scene switch clears it after each loaded scene.
extern uint8_t stage_swap_arrived;
