#pragma once
// What the layers below the frontend read of the frontend manager's state. The frontend manager holds
// it as its base (frontend_manager.focus_lost reads as before) and writes it; the program points
// frontend_state at it at start-up. While frontend_state is null every reader takes the neutral
// answer: the window active, nobody at the controls, no credits, the keyboard as the last device, no
// audio paused.
#include <cstdint>

struct frontend_state_t {
    frontend_state_t() = default;
    frontend_state_t(const frontend_state_t&) = default;
    frontend_state_t& operator=(const frontend_state_t&) = default;
    // A record that goes while frontend_state points at it takes the pointer with it.
    ~frontend_state_t();

    // The window lost activation, or the profile system paused: held menu directions count as
    // released, and the stage pauses.
    bool focus_lost = false;
    // A user is at the controls: the dialog or the focused screen takes input and the idle time-out
    // has not passed. The frontend keeps it current every update; the GUI overlay fades the mouse
    // cursor in while it holds.
    bool user_active = false;
    // The credits are shown: fast-forward is allowed.
    bool credits_active = false;
    // The kind of input device used last: 0 a pad, 1 the mouse, 2 the keyboard (or touch). The ship's
    // rumble follows it.
    int32_t last_input_device = 2;
    // The audio pause bits the frontend has set (each allotted by its AllocAudioPauseBit); the stage's
    // sounds pause while any is set.
    uint32_t audio_pause_mask = 0;
};

// The frontend manager's record once the program has linked it; null otherwise.
extern const frontend_state_t* frontend_state;
