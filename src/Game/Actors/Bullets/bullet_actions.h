#pragma once
// The actions bullet patterns are written with, all directly on kdr_bullet_action_t. A container runs its
// child actions one after another and repeats them; the leaves wait, accelerate, change speed or
// direction over time, set the last-fired direction and speed, fire a bullet, kill the record, play a
// sound or spawn a particle effect. Only the container, the wait and the acceleration block. Rank-scaled
// quantities read the rank level afresh at every use, and every random draw comes from the shared
// generator in a fixed order per action, which the rewind relies on.
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/Actors/Bullets/bullet_action.h"

// The direction types of the change-direction, init-last-bullet and fire actions.
enum bullet_direction_type_t : int32_t {
    bullet_direction_absolute = 0,
    bullet_direction_relative = 1, // to the record's direction
    bullet_direction_aim = 2,      // at player 0
    bullet_direction_sequence = 3, // from the record's last fired direction
};

// Runs its action children in order, `repeat_count` + int(L x `rank_repeat_multiplier`) rounds (a count
// of 0 or below, taken modulo 2^16, runs 65,536 more). It uses the record's frame at depth + 1, so
// containers nest at most four deep under one record: a deeper one, like one without action children,
// does nothing and finishes at once. Paused from construction, so the tree update never walks into it.
//
// A finished child hands over to the next, and a round to the next, within the step, so a ring of
// bullets leaves at once; but the child steps of one record's step are counted, all containers of its
// pattern together, and once its share is spent the next child waits, chosen but not started, for the
// next frame. So a pattern that never blocks, however its counts multiply, costs a bounded share of a
// frame, while one that blocks (a wait in each round) runs as it always has.
class kdr_bullet_action_container_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(kdr_bullet_action_container_t)
public:
    kdr_bullet_action_container_t() { flags |= entity_flag_paused; }
    kdr_bullet_action_container_t(const kdr_bullet_action_container_t&) = default;

    void start(kdr_bullet_t& record, float arg) const override;
    bool step(kdr_bullet_t& record, float dt) const override;

    // The first action child, and the action sibling after one; null at the end. Other children are
    // not part of the pattern.
    const kdr_bullet_action_t* first_action() const;
    static const kdr_bullet_action_t* next_action(const kdr_bullet_action_t* child);

    // A record's share of child steps in one step: far above any ring or burst a stage fires at once.
    static constexpr uint32_t steps_per_record = 1024;
    // What the records of one pool's pass share: far above what the pattern of every bullet of a full
    // stage takes in a frame, so it binds only a pattern gone wild. Past it a record steps only the
    // children it resumes.
    static constexpr uint32_t steps_per_pass = 262144;
    // The steps the records stepped now share, `unshared` outside a pool's pass (each record has its
    // own share). The pass sets and restores it.
    static constexpr uint32_t unshared = UINT32_MAX;
    static uint32_t shared_steps;

    // Reflected.
    int32_t repeat_count = 1;
    float rank_repeat_multiplier = 0.0f;

private:
    // The step at the container's frame, counting the child steps.
    bool run(kdr_bullet_t& record, float dt) const;
};

// Blocks for a drawn number of ticks (one frame each at dt 1), held in thirds of a frame.
class kdr_bullet_wait_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(kdr_bullet_wait_t)
public:
    void start(kdr_bullet_t& record, float arg) const override;
    // Counts down int(min(dt, 1) x 3.1) thirds; so a dt below 1/3.1 counts nothing and the wait stands.
    bool step(kdr_bullet_t& record, float dt) const override;

    // Reflected.
    int32_t wait_tick_min = 0;
    int32_t wait_tick_max = 0;
    uint8_t reciprocal_rank = 0; // scale by 1 / L instead of L
    float rank_wait_multiplier = 0.0f;
};

// Adds a fixed velocity every step for a drawn span divided by the start's argument, whatever dt is.
class kdr_bullet_accel_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(kdr_bullet_accel_t)
public:
    void start(kdr_bullet_t& record, float arg) const override;
    bool step(kdr_bullet_t& record, float dt) const override;

    // Reflected.
    float timespan_min = 1.0f;
    float timespan_max = 1.0f;
    float accel_vertical = 0.0f;
    float accel_horizontal = 0.0f;
};

// Starts the record's speed interpolation toward a drawn speed over a drawn duration in frames.
class kdr_bullet_change_speed_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(kdr_bullet_change_speed_t)
public:
    void start(kdr_bullet_t& record, float arg) const override;

    // Reflected.
    float speed_min = 0.1f;
    float speed_max = 0.1f;
    float rank_speed_multiplier = 0.0f;
    float timespan_min = 1.0f;
    float timespan_max = 1.0f;
};

// Starts the record's direction interpolation, the short way round, toward a drawn direction.
class kdr_bullet_change_dir_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(kdr_bullet_change_dir_t)
public:
    void start(kdr_bullet_t& record, float arg) const override;

    // Reflected.
    int32_t direction_type = bullet_direction_absolute; // "sequence" counts as absolute here
    float dir_min = 0.0f;                               // radians (degrees in documents)
    float dir_max = 0.0f;
    float timespan_min = 1.0f;
    float timespan_max = 1.0f;
};

// Sets the record's last fired direction (drawn) and speed, which sequence fires build on.
class kdr_init_last_bullet_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(kdr_init_last_bullet_t)
public:
    void start(kdr_bullet_t& record, float arg) const override;

    // Reflected.
    int32_t direction_type = bullet_direction_absolute;
    float dir_min = 0.0f;
    float dir_max = 0.0f;
    float speed = 0.0f;
};

// Fires one bullet of the descriptor `bullet_index` from the record into the record's pool; a first
// child that is a container becomes the new bullet's own pattern.
class kdr_bullet_fire_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(kdr_bullet_fire_t)
public:
    void start(kdr_bullet_t& record, float arg) const override;

    // Reflected.
    int32_t direction_type = bullet_direction_absolute;
    float dir_min = 0.0f;
    float dir_max = 0.0f;
    float rank_dir_multiplier = 0.0f;
    // The drawn offset o becomes pi^2 / (90 o): with a count k in the degree fields, 2 pi / k.
    uint8_t dir_reciprocal_rank = 0;
    float speed_min = 0.0f;
    float speed_max = 0.0f;
    float rank_speed_multiplier = 0.0f;
    // Nothing is fired while the record points away from player 0 by more than half of it.
    float max_shooting_range = 6.2831855f;
    int32_t bullet_index = 0;
    uint8_t speed_sequence = 0; // the drawn speed adds to the last fired one
};

// Kills the record: the next pass of its pool removes it.
class kdr_bullet_vanish_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(kdr_bullet_vanish_t)
public:
    void start(kdr_bullet_t& record, float arg) const override;
};

// Plays the stage's sound entity `sound_file` where the record is.
class kdr_bullet_sound_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(kdr_bullet_sound_t)
public:
    void start(kdr_bullet_t& record, float arg) const override;

    // Reflected.
    stringhash sound_file;
};

// Spawns a clone of the stage's particle system `particle_name` where the record is, asked to stop
// once its particles are done.
class kdr_bullet_particle_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(kdr_bullet_particle_t)
public:
    void start(kdr_bullet_t& record, float arg) const override;

    // Reflected.
    stringhash particle_name;
};
