#pragma once
// Entity classes the ship tests watch: a secondary weapon that deals a set damage and counts its
// finishes, and an emitter class derived from the bullet emitter (not a gun: guns are found by exact
// class).
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Player/secondary_weapon.h"

class probe_weapon_t : public kdr_secondary_weapon_t {
    KD_ENTITY_CLASS(probe_weapon_t)
public:
    float damage_at(const float2&, float) override { return damage; }
    void on_finish() override { ++finishes; }

    float damage = 0.0f; // reflected
    int finishes = 0;
};

class derived_emitter_t : public kdr_bullet_emitter_t {
    KD_ENTITY_CLASS(derived_emitter_t)
};
