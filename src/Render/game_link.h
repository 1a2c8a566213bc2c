#pragma once
// What the renderer's particle systems and models read of, and ask of, the game above them.
#include "Core/Math/matrix.h"
#include "Core/Math/vector.h"
#include "Json/stringhash.h"

class entity_t;

// The clock of the stage being played. The stage holds it as its base (stage->time_scale reads
// as before) and points game_clock at itself while it is the current stage; the stage's slow-down and
// rewind write it. Outside a stage game_clock is null: every time scale reads 1, particles step 1/60 s.
struct game_clock_t {
    game_clock_t() = default;
    game_clock_t(const game_clock_t&) = default;
    game_clock_t& operator=(const game_clock_t&) = default;
    // A record that goes while game_clock points at it takes the pointer with it.
    ~game_clock_t();

    float time_scale = 1.0f;   // the world's time scale; lowered while the pilot's slow-down runs
    float replay_speed = 1.0f; // 1, or while the stage rewinds the frames each step replays
};
extern const game_clock_t* game_clock;

// The game camera's virtual screen, which screen-space particle systems follow. The current game
// camera holds it as its base, writes it every update and points virtual_screen at itself while it is
// the current camera; without one (null) a screen-space system stays in world space.
struct virtual_screen_t {
    virtual_screen_t() = default;
    virtual_screen_t(const virtual_screen_t&) = default;
    virtual_screen_t& operator=(const virtual_screen_t&) = default;
    // A record that goes while virtual_screen points at it takes the pointer with it.
    ~virtual_screen_t();

    float4x4 virtual3d_to_world_matrix = float4x4::identity_matrix(); // V
    float4x4 world_to_virtual3d_matrix = float4x4::identity_matrix(); // W, the inverse of V
};
extern const virtual_screen_t* virtual_screen;

// What a particle system asks of the stage being played. The program sets both at start-up to the
// game's; unset, a particle system finds no attractor and its collision hits nobody.
struct stage_hooks_t {
    // The first entity of that name hash in the stage being played; null without a stage or a match.
    entity_t* (*find_entity)(stringhash name) = nullptr;
    // Hits every player whose playfield circle overlaps the sphere (world point and radius) with the
    // damage when it is above 0; true when any player overlaps; false without a stage.
    bool (*damage_players_near)(const float3& point, float radius, float damage) = nullptr;
};
extern stage_hooks_t stage_hooks;
