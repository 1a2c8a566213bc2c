#pragma once
// The stage scene: the root of a played stage. Temporary: only what the renderer and the world's cameras
// read of it exists yet: its players, the time scales by which enemy-side animations and effects and
// player effects advance, the run's state flags, and the question whether a sphere hurts a player.
#include <cstdint>
#include <functional>

#include "Core/Math/vector.h"
#include "Core/scene.h"

class kelodrav_player_t;

class kelodrav_scene_t : public scene_t {
    KD_ENTITY_CLASS(kelodrav_scene_t)
public:
    // Player 0 and player 1 (null when absent); ships of this stage's tree.
    kelodrav_player_t* players[2] = {};
    int32_t player_count = 0;

    float enemy_time_scale = 1.0f;  // the world's time scale; lowered while the pilot's slow-down runs
    float player_time_scale = 1.0f;
    float scaled_dt = 1.0f / 60.0f; // the step time times the world's time scale

    int32_t game_over = 0;         // 1 once the clock has run out: the countdown to the continue screen runs
    float game_over_wait = 0.0f;   // seconds left of that countdown
    bool play_active = true;       // the players steer their ships
    bool clock_frozen = false;     // the piano pick-up stopped play and the clock
    int32_t killed_player = -1;    // the player a script killed, -1 for none
    bool rewinding = false;        // the world replays its snapshots this frame

    void set_rewinding(bool flag) { rewinding = flag; }

    // Hits every player whose playfield circle overlaps the sphere (world point and radius) with the
    // damage when it is above 0; true when any player overlaps. Temporary: players are not hit yet, so
    // nothing is; the probe, when set, answers in their place.
    bool damage_players_near(const float3& point, float radius, float damage);
    std::function<bool(const float3& point, float radius, float damage)> damage_probe;
};

// The stage being played; null outside a stage (menus, logo screens).
extern kelodrav_scene_t* current_stage;
