#pragma once
// The stage scene: the root of a played stage. Temporary: only what the renderer reads of it exists
// yet, the time scales by which enemy-side animations and effects and player effects advance.
#include "Core/scene.h"

class kelodrav_scene_t : public scene_t {
    KD_ENTITY_CLASS(kelodrav_scene_t)
public:
    float enemy_time_scale = 1.0f;  // lowered while the pilot's slow-down runs
    float player_time_scale = 1.0f;
};

// The stage being played; null outside a stage (menus, logo screens).
extern kelodrav_scene_t* current_stage;
