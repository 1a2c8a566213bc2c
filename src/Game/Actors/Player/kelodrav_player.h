#pragma once
// kelodrav_player_t: a player's ship, a model the player flies through the playfield. Temporary: only
// what the camera and the stage read of it exists yet, its index and its positions; flight, firing and
// the loadout come with the ship.
#include "Core/Math/vector.h"
#include "Render/model_entity.h"

class kelodrav_player_t : public model_t {
    KD_ENTITY_CLASS(kelodrav_player_t)
public:
    int32_t player_index = 0; // 0 for the first ship, 1 for the second
    // Flight-plane position, in camera distances along the camera's X and Y axes from its eye point: the
    // authority from which the world position is derived.
    float2 playfield_pos;
    float3 world_pos;      // after the last placement
    float3 prev_world_pos; // before it
};
