#pragma once
// Triggers that act on entities and on the player ships: kdr_activate_trigger_t switches one named
// entity on and another off; kdr_player_velocity_trigger_t sets the ships' speed and smoothing for the
// stretch ahead (under water, say); kdr_playercontrol_trigger_t gives control to the players or takes it,
// allows or forbids shooting, and can pull the ships to set positions for a cut-scene.
#include <cstdint>
#include <string>

#include "Core/Math/vector.h"
#include "Game/World/CameraTriggers/trigger.h"

class kdr_activate_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_activate_trigger_t)
public:
    // Both names are looked up in the stage first; then the one is activated (only under an active
    // parent) and the other deactivated with its children. An empty name finds nothing.
    void fire() override;

    // Reflected.
    std::string m_activate;
    std::string m_deactivate;
};

class kdr_player_velocity_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_player_velocity_trigger_t)
public:
    // Every ship of the stage takes the speed and smoothing.
    void fire() override;

    // Reflected.
    float speed = 0.7f;
    float accel = 0.175f;
};

class kdr_playercontrol_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_playercontrol_trigger_t)
public:
    // Nothing while the piano pick-up holds the game. Else play-active and primary fire as given, and,
    // with "behuz_e_kozepre", each ship starts a timed move to its target.
    void fire() override;
    // How long a ship takes from start to target.
    float pull_duration(const float2& start, const float2& target) const;

    // Reflected.
    uint8_t enable_player_control = 1;
    uint8_t behuz_e_kozepre = 0;                  // pull the ships to their targets
    float ilyen_sebesseggel_huz_be = 1.0f;        // seconds, or seconds per flight-plane unit
    uint8_t legyen_inkabb_megiscsak_sunkutya = 0; // the pull's duration scales with its distance
    float2 ide_huz_be;                            // the target with one player
    float2 ide_huz_be_p1;                         // player 1's with two
    float2 ide_huz_be_p2;                         // player 2's with two
    uint8_t allow_shooting = 1;
};
