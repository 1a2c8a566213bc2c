#pragma once
// camera_trigger_t: retunes the main camera's four blended channels (speed along the path, vertical and
// horizontal playfield size, game speed) over "time" seconds when it fires. A channel value of -9998 or
// less leaves that channel alone. Other entities may hand one to the camera directly.
#include "Game/World/CameraTriggers/trigger.h"

// Channel values at or below this leave the channel unchanged.
constexpr float camera_channel_unchanged = -9998.0f;

class camera_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(camera_trigger_t)
public:
    // The current camera blends to this trigger's values; nothing without a camera.
    void fire() override;

    // Reflected.
    float vel = 100.0f; // world units per second
    float time = 1.0f;  // blend duration of every channel, seconds
    float vertical_size_multiplier = 1.0f;
    float horizontal_size_multiplier = 1.0f;
    float game_speed = 1.0f;
};
