#pragma once
// egesz_forgato_t: runs the oil-rig boss's body. The body (its parent) has two sides, each an arm driven
// by a raketa_hangar_forgato_t. Once the camera passes `spawn_time` it lets side 1 fight, swings the body
// through half a turn with an overshoot, lets side 2 fight, swings back, and so on, until the targets of
// both sides are destroyed or `max_time` of scaled time has passed; then it fires its camera trigger and
// parks both arms. It wires each arm to its hatches, launchers and targets by name when it activates.
#include <cstddef>
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class raketa_hangar_forgato_t;

enum body_state_t : int8_t {
    body_waiting = -1,
    body_facing_side1 = 0,
    body_turning_to_side2 = 1,
    body_turning_back = 2,
    body_facing_side2 = 3,
    body_done = 100,
};

// What the rewind records of the body, one run in this order. Only the stage update changes it, so a
// snapshot taken on a worker while the main thread renders reads a settled copy.
struct egesz_forgato_run_t {
    int8_t state = body_waiting;
    float angle = 0.0f;         // radians added to the body's heading
    float phase_timer = 0.0f;   // seconds the facing side has left at least
    float give_up_timer = 0.0f; // seconds left before the body gives up
};
static_assert(offsetof(egesz_forgato_run_t, angle) == 4 && sizeof(egesz_forgato_run_t) == 16);

class egesz_forgato_t : public entity_t {
    KD_ENTITY_CLASS(egesz_forgato_t)
public:
    // Waiting, and both sides wired from their names in the subtree of the parent.
    void on_activated() override;
    void update() override;

    // A side that is absent counts as done, as its hatches do.
    bool side_hatches_done(int side) const;
    bool side_targets_done(int side) const;
    void set_side_running(int side, bool running);

    // Reflected.
    float turn_speed = 1.5707964f; // radians per second (90 degrees in documents)
    float wait_time = 2.0f;
    float spawn_time = 26.0f;
    stringhash egyikfele; // side 1's arm rotator
    stringhash masikfele; // side 2's arm rotator
    float max_time = 100.0f;
    float ennyivel_forog_tul = 0.08726646f; // overshoot of each half turn (5 degrees in documents)
    float ilyen_gyorsan_megy_vissza = 0.015f; // share of the remaining angle settled per frame
    float OilrigBodyRotateSoundPlayDelay = 1.5f;

    egesz_forgato_run_t run;
    entity_ref_t<raketa_hangar_forgato_t> sides[2];

private:
    // The parent turned about its heading by the angle, from its document pose.
    void pose();
    void schedule_rotate_sound();
    void give_up();
};
