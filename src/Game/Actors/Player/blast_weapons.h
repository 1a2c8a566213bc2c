#pragma once
// The sub-weapons that clear bullets and hurt enemies over an area of the playfield: the bomb, a circle
// growing where it was fired that cancels enemy bullets; the up/down bomb, a band sweeping the whole
// screen; and the cluster bomb, whose bomblets drift to nearby points and explode there. Their visual
// effects are the children the scene gives them.
#include "Core/Math/vector.h"
#include "Game/Actors/Player/secondary_weapon.h"
#include "Render/model_entity.h"

class kdr_collider_t;

// What a weapon's hit does to a collider: its first enemy ancestor takes the damage times the
// collider's vulnerability (when that is above 0; not silent, cause 0, kill bits 1), then the collider
// sends its hit message when it has one.
void strike_collider(kdr_collider_t& collider, float damage);

class kdr_bomb_weapon_t : public kdr_secondary_weapon_t {
    KD_ENTITY_CLASS(kdr_bomb_weapon_t)
public:
    // The base's; not fired yet, the centre where the owner is.
    void on_activated() override;
    // The base's follow, then back to the blast centre: the blast stays where it was fired while the
    // camera moves on.
    void update() override;
    void on_start() override;
    // The time grows by one unscaled step; live enemy bullets strictly inside the radius die, their
    // ribbons fading. Over once the time passes growth_time.
    bool on_hold() override;
    void on_finish() override;
    // 0 while not fired; else, inside radius + r, damage x the sub-weapon multiplier / the bullet
    // multiplier (the fire query multiplies by the latter), 0 when the bullet multiplier is 0.
    float damage_at(const float2& point, float radius) override;

    // The blast's playfield centre and radius now; false without a camera.
    bool blast_circle(float2& centre, float& radius);

    // Reflected.
    float max_radius = 80.0f; // world units at the ship
    float growth_time = 0.5f;
    float damage = 50.0f;

    // Saved as one run; only the stage update writes it.
    float3 blast_centre; // virtual3d space
    float blast_time = 0.0f; // seconds since the start; 0 when idle
};

class kdr_ud_bomb_weapon_t : public kdr_secondary_weapon_t {
    KD_ENTITY_CLASS(kdr_ud_bomb_weapon_t)
public:
    // The sweep starts at the screen edge behind player 0; the first child and the band effect of the
    // direction (second child going right, third going left) start.
    void on_start() override;
    // Waits `delay`, sweeps the band across, then keeps the screen clear for `end_delay`.
    bool on_hold() override;
    void on_finish() override;

    // Reflected.
    float delay = 2.0f;
    float end_delay = 1.0f;
    float rect_width = 0.35f;
    float damage_per_frame = 5.0f;

    // Saved as one run; only the stage update writes it.
    float sweep_x = 0.0f; // the band's left edge from the vanishing point
    float sweep_timer = 0.0f;
    uint8_t sweep_phase = 0; // 0 waiting, 1 sweeping, 2 ending
    float sweep_direction = 1.0f;
};

class kdr_cluster_bomb_t : public kdr_secondary_weapon_t {
    KD_ENTITY_CLASS(kdr_cluster_bomb_t)
public:
    // bomb_num clones of each bomblet child (exact class) into the stage's run-time clones, with the
    // weapon's world matrix; over at once.
    void on_start() override;
};

class kdr_cluster_bombica_t : public model_t {
    KD_ENTITY_CLASS(kdr_cluster_bombica_t)
public:
    // The model's; then the drift rate, throw angle and throw distance, drawn in that order, and the
    // bomblet put on the playfield plane.
    void on_activated() override;
    // Drifts toward the target; close enough, it explodes instead of the model's update.
    void update() override;

    // Reflected.
    float2 smooth_rate{0.03f, 0.05f};
    float target_dist_to_explode = 0.1f;
    float radius = 10.0f; // world units
    float damage = 10.0f;
    int32_t bomb_num = 3;
    float min_angle = -0.785398163f;
    float max_angle = 0.785398163f;
    float min_dist = 4.0f;
    float max_dist = 5.0f;

    // Saved as one run; only the stage update writes it.
    float2 bomblet_pos;
    float2 bomblet_target;
    float bomblet_rate = 0.0f;

private:
    void explode();
};
