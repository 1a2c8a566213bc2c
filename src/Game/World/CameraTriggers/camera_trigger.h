#pragma once
// camera_trigger_t: retunes the main camera's four blended channels (speed along the path, vertical and
// horizontal playfield size, game speed) over "time" seconds. A channel value of -9998 or less leaves
// that channel alone. Temporary: only the values the camera reads exist yet; the trigger base and the
// firing come with the stage triggers.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

// Channel values at or below this leave the channel unchanged.
constexpr float camera_channel_unchanged = -9998.0f;

class camera_trigger_t : public entity_t {
    KD_ENTITY_CLASS(camera_trigger_t)
public:
    // Reflected.
    float vel = 100.0f; // world units per second
    float time = 1.0f;  // blend duration of every channel, seconds
    float vertical_size_multiplier = 1.0f;
    float horizontal_size_multiplier = 1.0f;
    float game_speed = 1.0f;
};
