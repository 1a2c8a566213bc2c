#pragma once
// kdr_rotate_t: spins its parent entity (not itself) about an axis given in the parent's frame, at a
// speed that the message "change speed" blends smoothly to a new value. A rotator without a parent does
// nothing.
#include <cstddef>

#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

// What the rewind records of a rotator, one run in this order (radians per second and seconds). Only
// the stage update changes it (the update and the messages sent during it), so a snapshot taken on a
// worker while the main thread renders reads a settled copy.
struct kdr_rotate_run_t {
    float current_speed = 0.0f;
    float blend_start_speed = 0.0f;
    float target_speed = 0.0f;
    float blend_timer = 1.0f;
    float blend_time = 1.0f;
};
static_assert(sizeof(kdr_rotate_run_t) == 20);

class kdr_rotate_t : public entity_t {
    KD_ENTITY_CLASS(kdr_rotate_t)
public:
    // Turns at `rotspeed` from the start, no blend running.
    void on_activated() override;
    void update() override;
    // "change speed": "blend time" (seconds) with "target speed" (degrees per second), else "speed add"
    // (degrees per second added to the target), else "speed mul" (factor of the target), each an int or
    // a float. Without "blend time", or without any of the three, the speed is left alone. A blend
    // time that is no finite number switches at the next update. Every message then goes to the
    // entity's own handling.
    int handle_message(const stringhash& message, message_params_t* params) override;

    // Reflected.
    float3 axis{1.0f, 0.0f, 0.0f};
    float rotspeed = 6.2831855f;         // radians per second (360 degrees in documents)
    uint8_t adjusted_speed = 1;          // follows the stage's slow-down
    uint8_t instant_adjust_model_parent = 0; // while rewinding, a model parent takes its new pose at once

    kdr_rotate_run_t run;
    // The world axis of the last turn. An axis that has no length in the parent's frame (none given,
    // or the parent squashed flat along it) turns about this one, as movers keep their last direction;
    // before any, the parent is left as it is.
    float3 last_axis{0.0f, 0.0f, 0.0f};
};
