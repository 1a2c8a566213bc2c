#pragma once
// The stage scene: the root of a played stage. Temporary: only what the renderer and the world's cameras
// read of it exists yet: its players, the time scales by which enemy-side animations and effects and
// player effects advance, the run's state flags, and the question whether a sphere hurts a player;
// and the least frame: the stage clock, the sphere sensors and the clones it spawns and owns.
#include <cstdint>
#include <functional>

#include "Core/Math/matrix.h"
#include "Core/Math/vector.h"
#include "Core/scene.h"
#include "Game/Scene/spawned_entities.h"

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

    // ---- the stage clock, run-time clones and the HUD scene (stage_upkeep.cpp)

    // The least frame of a stage: its own step (the clock), the tree, the sphere-sensor pass, then the
    // upkeep of the run-time clones; nothing while inactive or paused.
    void update_tree() override;
    // The clock: stage_time += scaled_dt.
    void update() override;
    // The clock starts from 0, no clone is left from an earlier play, and the HUD scene activates.
    void on_activated() override;
    // Every clone goes (the active ones are deactivated first, then all are deleted); the HUD scene
    // deactivates.
    void on_deactivated() override;

    // A clone of the prototype's subtree whose initial local matrix is the transform, queued to be
    // activated and listed by the next upkeep; the stage owns it from now on.
    entity_t* spawn_clone(const entity_t* prototype, const float4x4& transform);
    // The same; the clone's id, also written to `id`.
    uint32_t spawn_clone_id(uint32_t& id, const entity_t* prototype, const float4x4& transform);
    // Once per frame after the tree: queued clones are activated (or deleted when the entity they
    // follow is inactive), the listed ones updated, the stopped ones whose subtree has finished
    // deactivated, and every inactive one deleted. While rewinding, what they queued is dropped.
    void update_spawned();

    float stage_time = 0.0f; // the sum of the scaled frame times since the stage began
    spawned_list_t pending_spawns; // clones made this frame
    spawned_list_t spawned;        // the live run-time clones, in the order they were listed
    owned_tree_t hud_scene;        // the HUD's tree, whose elements are found by name; null when none
};

// The stage being played; null outside a stage (menus, logo screens).
extern kelodrav_scene_t* current_stage;
