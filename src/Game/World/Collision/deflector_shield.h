#pragma once
// kdr_deflector_shield_t: bends bullets in the playfield. Under an enemy it is a circle that catches the
// players' bullets and sends them back at player 0 as enemy bullets while the enemy's shield glows; as
// a player shield it turns enemy bullets inside it into player bullets flying straight out; in mirror
// mode it bounces bullets of both pools off a circle or off a one-sided stripe (a wall, floor or
// ceiling along the camera's axes). It works on the two bullet pools once per stage frame while active.
#include <cstdint>
#include <vector>

#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/Actors/Bullets/bullet.h"

class kdr_bullet_system_t;
class kelodrav_camera_t;
class kelodrav_enemy_t;
class kelodrav_scene_t;

// Which side of a stripe is solid.
enum kdr_stripe_side_t : int32_t { stripe_fent = 0, stripe_lent = 1, stripe_jobb = 2, stripe_bal = 3 };

class kdr_deflector_shield_t : public entity_t {
    KD_ENTITY_CLASS(kdr_deflector_shield_t)
public:
    // The shield keeps no state: every frame starts from the current pools.
    void on_activated() override {}
    // Nothing without a stage, its bullet controller or a camera.
    void update() override;

    // Reflected.
    uint8_t sphere = 1;               // mirror mode: a circle; clear: a stripe
    uint8_t visszaver_ez_mindent = 0; // mirror mode: bounce the bullets of both pools
    uint8_t player_shield = 0;        // turn enemy bullets into player bullets
    float radius = 10.0f;             // of the circle, world units at the shield
    float csikhossz = 50.0f;          // half length of the stripe, world units
    int32_t csikutkozo_fajta = stripe_fent; // the solid side of the stripe
    stringhash hitsound;              // played for every bullet caught (not by a player shield); 0 none

    // Mirror mode's enemy bullets bounced in this frame, appended to their pool after its pass so none
    // is examined twice; kept between frames so a steady frame does not allocate.
    std::vector<kdr_bullet_t> bounced;

private:
    struct frame_t; // the stage, pools, camera and projected circle of this update
    void update_player_shield(frame_t& f);
    void update_reflect(frame_t& f);
    void update_mirror(frame_t& f);
    // The hit sound, and the enemy's glow when it has faded below 0.45.
    void caught(frame_t& f);
    kelodrav_enemy_t* enemy_ancestor() const;
};
