#pragma once
// The frontend manager: one object with static storage that owns the menu screens. Only what the
// program entry calls exists yet; these bodies are temporary until the frontend is built.
#include <cstdint>

class cUI {
public:
    // The window lost (true) or regained (false) activation, or the profile system paused.
    void OnFocusChanged(bool inactive);
    // Closes every screen at program end.
    void Shutdown();

    bool focus_lost = false;
};

extern cUI frontend_manager;

// Set by the frontend while the credits are shown: fast-forward is allowed then.
extern uint8_t frontend_credits_active;
// Set by the frontend when it starts a stage; the scene switch clears it.
extern uint8_t frontend_stage_starting;
