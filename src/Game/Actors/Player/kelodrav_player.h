#pragma once
// kelodrav_player_t: a player's ship, a model the player flies through the playfield. Temporary: only
// what the camera, the stage and the colliders read of it exists yet, its index, its positions and its
// collision spheres; flight, firing and the loadout come with the ship.
#include "Core/Math/sphere.h"
#include "Core/Math/vector.h"
#include "Render/model_entity.h"

// A circle in the 21 x 9 playfield.
struct playfield_circle_t {
    float2 center;
    float radius = 0.0f;
};

class kelodrav_player_t : public model_t {
    KD_ENTITY_CLASS(kelodrav_player_t)
public:
    int32_t player_index = 0; // 0 for the first ship, 1 for the second
    // Flight-plane position, in camera distances along the camera's X and Y axes from its eye point: the
    // authority from which the world position is derived.
    float2 playfield_pos;
    float3 world_pos;      // after the last placement
    float3 prev_world_pos; // before it

    // The sphere tested against the stage's geometry and colliders: model-space centre, world radius.
    sphere_t background_colli_sphere{{0.0f, 0.0f, 0.0f}, 5.0f};
    float3 background_sphere_world;        // its world centre at the last placement
    playfield_circle_t background_circle;  // the same sphere projected to the playfield
    // The ship model's local bounding box (minimum, maximum); its Z extent limits the horizontal range.
    float4 model_bounds[2];
};
