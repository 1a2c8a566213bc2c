#pragma once
// kdr_powerup_t: the pick-up entity: score tokens, weapon levels, sub-weapon charges, pilot-ability
// energy, time, a shield, a stored time extension and the piano. Enemies drop clones of the stage's
// prototypes; documents may place them too. A power-up drifts across the screen in the camera's frame,
// bounces off the screen edges, level geometry and colliders, is pulled to the first ship when play
// ends, and is collected when it touches a ship's background circle.
//
// Its run-time fields change only inside the stage update (the rewind copies them on a worker while
// the main thread renders).
#include <cstdint>

#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Json/stringhash.h"

class kelodrav_player_t;
class kelodrav_camera_t;

class kdr_powerup_t : public entity_t {
    KD_ENTITY_CLASS(kdr_powerup_t)
public:
    enum kind_t : int32_t {
        kind_score = 0,
        kind_primary = 1,
        kind_secondary = 2,
        kind_gunner = 3,
        kind_time = 4,
        kind_invulnerability = 5,
        kind_time_extend = 6,
        kind_piano = 7,
    };

    // Without a camera the power-up goes at once. Otherwise the direction comes from `startdir` and,
    // unless static, the position from the entity's place put onto the focus plane; a first ship facing
    // against the camera's x axis turns the drift round, so drops fall behind the ship.
    void on_activated() override;
    // Drift, edges, magnet, geometry and collider bounces, then the collection test.
    void update() override;
    // A piano going away lets the next one drop.
    void on_deactivated() override;

    // When the first child is a cloner, every particle system of the entity it last cloned fades out.
    void fade_effect();
    // Pulled to the first ship from now on, and collectable at once.
    void start_magnet();
    // Off the player colliders (spheres and boxes) of the stage, then off the spheres of the enemies
    // that push ships out in 3D.
    void bounce_off_colliders();

    // Reflected.
    int32_t type = kind_score;
    float speed = 3.0f;      // world units per second
    float hit_radius = 1.0f; // added to a ship's pick-up radius (playfield units)
    int32_t value = 1000;    // score, energy, seconds ... by type
    int32_t chance = 100;    // weight among the drops of its kind when it serves as a drop prototype
    int32_t rank_point = 100;
    stringhash sound_name;   // a sound entity of the stage, played when collected
    uint8_t static_powerup = 0;
    // Bounces off colliders when not 0; a value above 1 also allows value - 1 bounces off the screen
    // edges (the stage writes counts here).
    uint8_t collide = 0;
    float2 startdir{-1.0f, 0.0f};

    // Run state (saved): world-unit offsets from the camera's eye point along its x and y axes, the unit
    // drift direction, the ship it is pulled to and the pull's speed, the seconds it may still spend off
    // screen, and whether it may be collected by the first ship.
    float2 position;
    float2 direction{-1.0f, 0.0f};
    entity_ref_t<kelodrav_player_t> magnet_target;
    float magnet_speed = 0.0f;     // world units per frame
    float offscreen_timer = 1.0f;
    bool left_first_ship = false;  // has been outside the first ship's circle (or is pulled)

private:
    // Applies the effect, tells the rank, the HUD and the effect, and goes.
    void collect();
    // Gone off screen: a score token restarts the score drops and counts as missed.
    void lose();
    // The contact normal (world, any length) in the camera's axes turns the drift; a is the bounce speed.
    void bounce(const kelodrav_camera_t& camera, const float3& normal, float a);
};
