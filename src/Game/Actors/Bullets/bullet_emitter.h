#pragma once
// kdr_bullet_emitter_t: runs a bullet pattern from a point on its owner, an enemy's mount or a gun of
// the player ship, which switch it on and off. Temporary: only its class and properties exist yet, so
// that the ship finds its guns and aims them; the pattern and its bullets come with the bullet engine.
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kdr_bullet_emitter_t : public entity_t {
    KD_ENTITY_CLASS(kdr_bullet_emitter_t)
public:
    // Reflected.
    float time = 0.0f;        // seconds of stage time from activation to the pattern's start
    int32_t weapon_index = 0; // the owner's mount to fire from; 0 the emitter itself
    stringhash bullet_pattern = name_hash("PUNCI 1");
    uint8_t player_emitter = 0;
    int32_t player_index = 0; // kept and copied; the bullets do not read it

    // Written by the ship right after it switches the gun on: its aim direction.
    float aim_angle = 0.0f;

    // Switched on and off by its enemy: activated now (without force), deactivated.
    void start() { activate_now(false); }
    void stop() { deactivate(); }
};
