#pragma once
// kelodrav_enemy_t: the base of everything the player shoots down, a model entity. Temporary: only
// what the world's movers read of it exists yet, the scale of its model; hit points, spheres, flags,
// weapons and damage come with the enemies.
#include "Render/model_entity.h"

class kelodrav_enemy_t : public model_t {
    KD_ENTITY_CLASS(kelodrav_enemy_t)
public:
    // Reflected.
    float model_scale = 1.0f; // multiplies the model's axes and every sphere radius
};
