#pragma once
// The sub-weapons that launch a fan of missiles at once and are over in their start frame: straight
// missiles whose speed falls off toward the fan's edges, and homing missiles that spread over the
// targetable enemies by their index. A missile is a clone of a stage entity, flies in the playfield,
// is drawn along its flight, and explodes on colliders, the level geometry and enemies' hit spheres.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Game/Actors/Player/secondary_weapon.h"

// Whether a point moving from p to q meets the circle (c, r): a point that does not move hits when it is
// strictly inside; otherwise the sweep's entry lies within the step, or it starts inside.
bool missile_sweep_hits(const float2& p, const float2& q, const float2& c, float r);

class kdr_many_missiles_weapon_t : public kdr_secondary_weapon_t {
    KD_ENTITY_CLASS(kdr_many_missiles_weapon_t)
public:
    // missile_count clones of object_proto, fanned evenly over `angle` around the ship's heading, the
    // middle ones fastest on a cosine profile; then the launch effect.
    void on_start() override;

    // Reflected.
    int32_t missile_count = 30;
    stringhash object_proto;
    float minspeed = 25.0f; // playfield units a second, at the fan's edges
    float maxspeed = 25.0f; // in its middle
    float damage = 5.0f;
    float angle = 2.0943951f; // the fan's width
};

class kdr_homing_missiles_weapon_t : public kdr_secondary_weapon_t {
    KD_ENTITY_CLASS(kdr_homing_missiles_weapon_t)
public:
    void on_start() override;
    // While the ship has lost control every homing missile stops homing for good.
    void on_abort() override;

    // Reflected.
    int32_t missile_count = 30;
    stringhash object_proto;
    float speed = 10.0f;
    float damage = 5.0f;
    float angle = 2.0943951f;
    float homing_speed = 0.3f; // the homing blend's growth a second
};

class kdr_normal_missile_t : public entity_t {
    KD_ENTITY_CLASS(kdr_normal_missile_t)
public:
    void on_activated() override;
    // Flies straight until it hits something or has spent 30 frames off screen in all.
    void update() override;

    // Saved as one run; only the stage update writes it.
    float2 missile_pos; // playfield
    float2 missile_prev_pos;
    float missile_direction = 0.0f; // radians
    float missile_speed = 0.0f;
    int32_t offscreen_frames = 0; // never goes back down
    entity_ref_t<kdr_many_missiles_weapon_t> launcher;
};

class kdr_homing_missile_t : public entity_t {
    KD_ENTITY_CLASS(kdr_homing_missile_t)
public:
    static constexpr int32_t homing_life = 120; // frames

    void on_activated() override;
    void update() override;
    // Its target: entry missile_index mod the length of the stage's targetable enemies, none when empty.
    void pick_target();

    // Saved as one run; only the stage update writes it.
    float2 missile_pos;
    float2 missile_prev_pos;
    float missile_direction = 0.0f;
    int32_t offscreen_frames = 0; // in a row, without a target
    int32_t homing_frames = homing_life;
    int32_t missile_index = 0;
    entity_ref_t<kdr_homing_missiles_weapon_t> launcher;
    float homing_blend = 0.0f;
    uint32_t target_id = 0; // 0 for none
};
