#pragma once
// The sub-weapons that act through the entities below them and deal no fire of their own: the escort
// drones, the laser and the blade. Their children are scene data (bullet emitters, beam lasers); what
// these weapons do is switch them on, place them and time them.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Game/Actors/Player/secondary_weapon.h"

// The stage's tracer material for the bullet controller's mode: the 3D ribbon in 3D-bullet mode.
stringhash weapon_tracer_material();

// A pair of escort drones eases to hover above and below the ship for `lifespan` seconds, then
// returns to it for a second and vanishes. The children come in pairs, one pair per plane. The
// drones' points are kept in the camera's virtual3d space so they ride with the camera.
class kdr_drone_weapon_t : public kdr_secondary_weapon_t {
    KD_ENTITY_CLASS(kdr_drone_weapon_t)
public:
    kdr_drone_weapon_t() { suspendable = 1; }

    void on_activated() override;
    void update() override;
    void on_start() override;
    bool on_hold() override;
    void on_finish() override;

    // The drone of that slot (0 or 1 in the order chosen at start); null when missing or gone.
    entity_t* drone(int slot) const;

    // Reflected.
    float lifespan = 10.0f;
    float3 relpos{0.0f, 15.0f, 0.0f}; // world offset of the first drone; the second takes the opposite
    float smooth_rate = 0.25f;        // share of the remaining distance covered per frame

    entity_ref_t<entity_t> drone_pair[2]; // of the current plane
    entity_ref_t<entity_t> drones[2];     // in the order chosen at start
    entity_ref_t<entity_t> drone_effects[2];
    float drone_scale = 1.0f;

    // Saved (one run): the drones' points (virtual3d), state (0 off, 1 flying, 2 returning), seconds
    // left and the seconds left when it last finished.
    float3 drone_pos[2];
    int32_t drone_state = 0;
    float drone_time = 0.0f;
    float drone_saved_time = 0.0f;

private:
    void steer(const float3 targets[2], float share);
    void set_effects_active(bool on);
};

// Switches its first child (the beam) on for `duration` seconds of active play; a cut-scene switches
// the beam off and stops the time.
class kdr_laser_weapon_t : public kdr_secondary_weapon_t {
    KD_ENTITY_CLASS(kdr_laser_weapon_t)
public:
    kdr_laser_weapon_t() { suspendable = 1; }

    void on_start() override;
    bool on_hold() override;
    void on_finish() override;

    float duration = 5.0f; // reflected: seconds
    float laser_time = 0.0f; // saved: seconds left
};

// Switches its children on for a moment; the first is a cloner whose clone carries the blade's beams
// and ribbons. It stays at player 0's position.
class kdr_sword_weapon_t : public kdr_secondary_weapon_t {
    KD_ENTITY_CLASS(kdr_sword_weapon_t)
public:
    void update() override;
    void on_start() override;
    bool on_hold() override;
    void on_finish() override;

    float sword_lifespan = 1.0f; // reflected: seconds
    float sword_time = 0.0f;     // saved: seconds left
};
