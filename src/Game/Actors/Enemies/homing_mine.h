#pragma once
// kdr_homing_mine_t: an enemy that lies dormant and unseen until the camera reaches it, then waits for a
// ship to come within its sensor, chases it with a spring and drag while blinking ever faster, and blows
// up when its countdown runs out, hurting the first ship within its blast. It can be shot down first,
// and it gives up after its lifespan.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"

class kdr_homing_mine_t : public kelodrav_enemy_t {
    KD_ENTITY_CLASS(kdr_homing_mine_t)
public:
    enum : uint8_t { mine_dormant = 0, mine_sensing = 1, mine_homing = 2, mine_finished = 3 };

    // The enemy's activation, then dormant, unseen and inactive, the model placed at the entity.
    void on_activated() override;
    void update() override;
    // The own model leaves rendering, then the enemy's deactivation.
    void on_deactivated() override;

    // Reflected.
    float lifespan = 20.0f;     // seconds of scaled stage time after waking
    float sensor_radius = 35.0f;
    float spring_force = 0.1f;  // world units per frame per frame at time scale 1
    float drag = 0.9f;          // velocity factor per frame at time scale 1
    float self_exlplosion_time = 3.0f; // seconds of the chase

    // Run-time; only the stage update writes them. 4 and above: idle.
    uint8_t mine_state = mine_dormant;
    float life_time = 0.0f;
    float3 velocity;           // world units per frame
    float countdown = 0.0f;    // seconds
    int32_t target_player = 0;

private:
    void place_model_at_entity();
    void home();
    // States 1 and 2 after their own step.
    void close_frame();
    void leave_rendering();
};
