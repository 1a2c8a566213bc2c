#pragma once
// The oil-rig boss's arms. hangarkezelo_t drives one laser hatch of an arm: it opens the hatch on its
// parent cannon, aims, fires its laser (its first child; the optional second child is the aiming
// effect) and closes again. raketa_hangar_forgato_t turns its parent, the arm, toward player 0 and
// alternates between a laser phase, in which the arm's two hatches cycle, and a rocket phase, in which
// its two rocket-launcher cannons fire. The body rotator wires each arm to its hatches, launchers and
// targets by name, and starts, pauses and resumes it. Timing is the stage's scaled frame time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/matrix.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kdr_cannon_t;

// The rotation rows of m become R(yaw, pitch, roll) of the one Euler convention; its translation stays.
void set_euler_rotation(float4x4& m, float yaw, float pitch, float roll);

enum hatch_state_t : int8_t {
    hatch_pre_shot = 0, // waiting `delay_before_shoot` after aiming
    hatch_aiming = 1,   // the aiming effect on for `aim_time`
    hatch_halted = 2,   // after activation and after halt
    hatch_finished = 3, // the parent cannon has left play; final
    hatch_opening = 4,  // "dooropen-anim" plays on the parent
    hatch_closing = 5,  // "doorclose-anim" plays on the parent
    hatch_firing = 6,   // the laser on for `laser_time`
    hatch_closed = 7,   // the cycle is done
};

// What the rewind records of a hatch, one run in this order. Only the stage update changes it, so a
// snapshot taken on a worker while the main thread renders reads a settled copy.
struct hangarkezelo_run_t {
    int8_t state = hatch_halted;
    float timer = 0.0f;
};
static_assert(offsetof(hangarkezelo_run_t, timer) == 4);

class hangarkezelo_t : public entity_t {
    KD_ENTITY_CLASS(hangarkezelo_t)
public:
    // Halted, the parent cannon inactive; the laser and aiming effect are found among the children.
    void on_activated() override;
    void update() override;

    // (Re)starts a cycle: the hatch opens and the cannon's weapons start. Nothing once finished.
    void start_cycle();
    // Back to halted, the cannon's weapons stopped; the laser and aiming effect stay as they are.
    // Nothing when halted or finished.
    void halt();
    bool is_cycle_done() const { return run.state == hatch_closed || run.state == hatch_finished; }
    bool has_finished() const { return run.state == hatch_finished; }

    // Reflected.
    float aim_time = 2.0f;
    float laser_time = 1.0f;
    float delay_before_shoot = 1.0f;
    uint8_t need_sound = 1; // the hatch plays and stops its sounds

    hangarkezelo_run_t run;
    // The parent when it is a cannon (a hatch under anything else does nothing), the first child and
    // the second child.
    entity_ref_t<kdr_cannon_t> cannon;
    entity_ref_t<entity_t> laser;
    entity_ref_t<entity_t> aim_effect;

private:
    void pose_parent(stringhash animation);
    float3 position();
};

enum arm_state_t : int8_t { arm_paused = -1, arm_laser_phase = 0, arm_rocket_phase = 1 };

// What the rewind records of an arm, one run in this order. Only the stage update changes it.
struct raketa_hangar_forgato_run_t {
    int8_t state = arm_paused;
    int8_t saved_state = arm_paused; // the phase set_running(false) left
    float timer = 0.0f;
};
static_assert(offsetof(raketa_hangar_forgato_run_t, timer) == 4);

class raketa_hangar_forgato_t : public entity_t {
    KD_ENTITY_CLASS(raketa_hangar_forgato_t)
public:
    // Paused until the body starts it.
    void on_activated() override;
    void update() override;

    // Finds the hatches, launchers and must-destroy entities by their names in root's subtree. A name
    // that finds nothing (or something of the wrong kind) is left out: an absent hatch counts as finished,
    // an absent launcher is skipped.
    void resolve(entity_t* root);
    // The laser phase from its start; both launchers inactive.
    void start();
    // false parks the arm, remembering its phase, with hatches halted and live launchers and
    // must-destroy cannons stopped; true resumes the phase.
    void set_running(bool running);
    // Every must-destroy entity is active and every exact cannon among them has left play; true for none.
    bool targets_done() const;

    // Reflected.
    float turn_speed = 1.5707964f; // radians per second (90 degrees in documents)
    float wait_time = 2.0f;
    float laser_phase_aiming_time = 4.0f;
    stringhash hangar1, hangar2;
    stringhash raketazo1, raketazo2;
    std::vector<std::string> muszaj_kiloni;
    float laser_aiming_correction = 0.0f;
    float rocket_aiming_correction = 0.0f;

    raketa_hangar_forgato_run_t run;
    entity_ref_t<hangarkezelo_t> hatches[2];
    entity_ref_t<kdr_cannon_t> launchers[2];
    std::vector<entity_ref_t<entity_t>> must_destroy;

private:
    // Turns the arm toward player 0 until the player lies at heading -offset, at most turn_speed x dt.
    void aim(float offset, float dt);
    void laser_phase(float dt);
    void rocket_phase(float dt);
    void play_rotate_sound();
};
