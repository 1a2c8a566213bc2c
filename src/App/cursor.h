#pragma once
// The mouse cursor and touch pointers: sprites that the GUI overlay draws at the mouse position
// and under fingers. Temporary: only the lookup's bracket around a scene switch exists yet; the
// textures, the animation and the drawing come with the GUI overlay.
#include <cstdint>
#include <memory>

#include "Render/vertexbuffer.h"

// One finger on a touch panel (never fed on this platform).
struct touch_pointer_t {
    bool active = false;
    float alpha = 0.0f;
    int32_t frame_tick = 0;
    int32_t hold = 0;
    int32_t frame = 0;
    int32_t x = -1;
    int32_t y = -1;
    std::unique_ptr<vertexbuffer_t> sprite = std::make_unique<vertexbuffer_t>();
};

// Clears the cursor textures and the set-up flag; the scene switch calls it before the old scenes'
// resources go. application_t::setup_cursor looks them up again after the switch.
void forget_cursor();
// 1 once the lookup has been done since the last switch.
extern uint8_t cursor_setup_done;
