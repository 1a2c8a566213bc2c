#pragma once
// Two small triggers of the stage script: kdr_camera_shake_trigger_t shakes the main camera;
// kdr_sound_trigger_t starts, stops or releases the loop of one of the stage's named sound entities.
#include <cstdint>

#include "Game/World/CameraTriggers/trigger.h"

class kdr_camera_shake_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_camera_shake_trigger_t)
public:
    // The current camera shakes (unless the stage rewinds): amplitude and frequency replaced, the time
    // left the longer of the running one and this one's.
    void fire() override;

    // Reflected.
    float shake_amp = 0.02f; // radians
    float shake_freq = 30.0f;
    float shake_time = 1.0f; // seconds
};

class kdr_sound_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_sound_trigger_t)
public:
    enum action_t : int32_t { no_action = -1, start_sound = 0, stop_sound = 1, release_looped_sound = 2 };

    // Without an "action", "start" chooses between starting and stopping.
    void post_load() override;
    // With "play_sound_on_activate": fires on its first update after activation, then switches itself
    // off; else the trigger's update.
    void update() override;
    // The stage's sound entity of that name plays at this trigger's world position, stops or lets its
    // loop play out; nothing for name 0 or a sound the stage lacks.
    void fire() override;

    // Reflected.
    stringhash sound_name;
    uint8_t start = 1;
    int32_t action = no_action;
    uint8_t play_sound_on_activate = 0;
};
