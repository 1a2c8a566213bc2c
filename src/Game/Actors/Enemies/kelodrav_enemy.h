#pragma once
// kelodrav_enemy_t: the base of everything the player shoots down, a model entity. Temporary: only
// what the world's movers and colliders need of it exists yet, the scale of its model and a record
// of the damage it is given; hit points, spheres, flags, weapons and death come with the enemies.
#include <cstdint>
#include <vector>

#include "Render/model_entity.h"

class kelodrav_enemy_t : public model_t {
    KD_ENTITY_CLASS(kelodrav_enemy_t)
public:
    struct damage_call_t {
        float damage;
        bool silent;
        int32_t cause;
        int32_t kill_bits;
    };

    // Temporary: records the call.
    void apply_damage(float damage, bool silent, int32_t cause, int32_t kill_bits);

    // Reflected.
    float model_scale = 1.0f; // multiplies the model's axes and every sphere radius
    std::vector<damage_call_t> damage_calls;
};
