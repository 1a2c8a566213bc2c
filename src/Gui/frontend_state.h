#pragma once
// What the layers below the frontend read of the frontend manager's state. The frontend manager holds
// it as its base (frontend_manager.focus_lost reads as before) and writes it; the program points
// frontend_state at it at start-up. While frontend_state is null every reader takes the neutral
// answer: the window active, no credits, the keyboard as the last device, no audio paused, no
// frontend GUI scene.
#include <cstdint>

#include "Core/entity.h"

class gui_scene_t;

struct frontend_state_t {
    frontend_state_t() = default;
    frontend_state_t(const frontend_state_t&) = default;
    frontend_state_t& operator=(const frontend_state_t&) = default;
    // A record that goes while frontend_state points at it takes the pointer with it.
    ~frontend_state_t();

    // The window lost activation, or the profile system paused: held menu directions count as
    // released, and the stage pauses.
    bool focus_lost = false;
    // The credits are shown: fast-forward is allowed.
    bool credits_active = false;
    // The kind of input device used last: 0 a pad, 1 the mouse, 2 the keyboard (or touch). The ship's
    // rumble follows it.
    int32_t last_input_device = 2;
    // The audio pause bits the frontend has set (each allotted by its AllocAudioPauseBit); the stage's
    // sounds pause while any is set.
    uint32_t audio_pause_mask = 0;
    // The frontend GUI scene the screens take their elements from, by name; reads null while none is
    // attached, and once the attached one has been deleted.
    entity_ref_t<gui_scene_t> attached_scene;
    // A screen with side covers keeps the right cover's width plus this offset (negative: the
    // screen may reach under the cover's edge) free of content.
    float cover_margin = -12.0f;
    // The right cover's width when the frontend found it, 0 without one.
    float right_cover_width = 0.0f;
    // The space a screen keeps between its help line and its right edge.
    int32_t layout_margin = 64;
};

// The frontend manager's record once the program has linked it; null otherwise.
extern const frontend_state_t* frontend_state;
