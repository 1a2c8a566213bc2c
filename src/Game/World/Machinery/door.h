#pragma once
// kdr_door_t: an animated model placed in the level that stays out of sight until the main camera
// reaches it, then swings open once the enemies it holds are gone (or after a time limit), handing its
// camera triggers to the camera when it starts or finishes opening.
#include <cstddef>
#include <cstdint>

#include "Core/entity_metaobject.h"
#include "Render/model_entity.h"

// What the rewind records of a door, one run in this order. Only the stage update changes it, so a
// snapshot taken on a worker while the main thread renders reads a settled copy.
struct kdr_door_run_t {
    int8_t state = -1;         // -1 waiting, 0 closed, 1 opening, 2 open
    float anim_time = 0.0f;    // into the opening animation, seconds
    float anim_length = 0.0f;  // of the opening animation, seconds
    float open_countdown = 0.0f; // seconds of scaled time left before the door opens regardless
};
static_assert(offsetof(kdr_door_run_t, anim_time) == 4 && sizeof(kdr_door_run_t) == 16);

enum kdr_door_state_t : int8_t { door_waiting = -1, door_closed = 0, door_opening = 1, door_open = 2 };

class kdr_door_t : public model_t {
    KD_ENTITY_CLASS(kdr_door_t)
public:
    // Waits for the camera: the model is not bound and stays out of the render world.
    void on_activated() override;
    void update() override;

    // Reflected.
    stringhash door_open_anim;                // the model's animation that opens it
    float egyes_ajto_nyijj_ki = 999999.0f;    // seconds after appearing when it opens regardless
    float spawn_time = 0.0f;                  // camera path time at which it appears; -1 at once
    uint8_t elotte_ne_pedig_utana = 0;        // camera triggers when opening starts, not when done

    kdr_door_run_t run;

private:
    // An exact cannon that has not left play, or an exact spline enemy that has not finished, in the
    // door's subtree.
    bool holds_enemy();
    // Every direct child of exactly the camera trigger class fires (its values go to the current camera).
    void apply_camera_triggers();
    void pose(float time);
};
