#pragma once
// kelodrav_player_t: a player's ship, a model the player flies through the playfield. Temporary: only
// what the camera, the stage, the colliders and the triggers read and write of it exists yet: its
// index, its positions, its collision spheres, its speed and smoothing in use, and a scripted move
// to a target; flight, firing and the loadout come with the ship.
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
    // The model's activation, then the speed and smoothing in use from their properties and no move.
    void on_activated() override;

    // Reflected.
    float speed = 1.0f;      // flight-plane units per second
    float accel_rate = 0.4f; // per-frame smoothing toward the steered velocity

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
    // In use; the player-velocity trigger replaces them.
    float current_speed = 1.0f;
    float current_accel_rate = 0.4f;
    // A scripted move to a flight-plane position (the player-control trigger starts it).
    float move_duration = 1.0f;
    float move_time_left = 0.0f;
    float2 move_target;
    float2 move_start;

    // ---- What the deflector shield reads (least: the ship's flight sets it each frame)
    float2 screen_pos; // world_pos projected to the playfield
};
