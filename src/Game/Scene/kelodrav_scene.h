#pragma once
// The stage scene: the root of a played stage. Temporary: only what the renderer reads of it exists
// yet, the time scales by which enemy-side animations and effects and player effects advance, and
// the question whether a sphere hurts a player.
#include <functional>

#include "Core/Math/vector.h"
#include "Core/scene.h"

class kelodrav_scene_t : public scene_t {
    KD_ENTITY_CLASS(kelodrav_scene_t)
public:
    float enemy_time_scale = 1.0f;  // lowered while the pilot's slow-down runs
    float player_time_scale = 1.0f;

    // Hits every player whose playfield circle overlaps the sphere (world point and radius) with the
    // damage when it is above 0; true when any player overlaps. Temporary: there are no players yet,
    // so nothing is hit; the probe, when set, answers in their place.
    bool damage_players_near(const float3& point, float radius, float damage);
    std::function<bool(const float3& point, float radius, float damage)> damage_probe;
};

// The stage being played; null outside a stage (menus, logo screens).
extern kelodrav_scene_t* current_stage;
