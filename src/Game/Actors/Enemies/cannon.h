#pragma once
// kdr_cannon_t: an enemy that stays where the scene places it. It waits unseen until the main camera's
// path time passes its spawn_time (or is awake from the start when `manual`), fights for `lifespan`
// seconds of scaled stage time and withdraws; shot down, it swaps its intact geometry ("ep%02d") for
// its damaged geometry ("damaged%02d") or disappears, and leaves smoke that follows it. It can bob on
// the ocean surface.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"

class kdr_cannon_t : public kelodrav_enemy_t {
    KD_ENTITY_CLASS(kdr_cannon_t)
public:
    enum cannon_state_t : int32_t { waiting = 0, active = 1, finishing = 2, done = 3 };

    // The enemy's activation, the model on the entity, intact geometry shown, then waiting (or awake
    // when `manual`, fighting at once with `autostart`).
    void on_activated() override;
    // The enemy's frame step, the model placed (and bobbing), then the state's step.
    void update() override;
    // The model leaves rendering, then the enemy's deactivation.
    void on_deactivated() override;

    // Reflected.
    float lifespan = 20.0f;
    uint8_t manual = 0;
    uint8_t autostart = 0;
    uint8_t eltunnyonehameghalik = 1; // disappear on death without damaged geometry

    // Saved with the rewind snapshots; only the stage update writes them. 2 or more has left play.
    int32_t cannon_state = waiting;
    float cannon_time = 0.0f; // scaled seconds since waking

    // Nodes of the target model, -1 for none; bound at activation.
    int32_t intact_node = -1;
    int32_t damaged_node = -1;
    float3 wobble_up{0, 1, 0};

private:
    void place_model();
    void wake();
    // The active state: the clock, the withdrawal at the end of the lifespan, the collision pass.
    void fight();
    void die();
    void join_render(bool on);
};
