#pragma once
// Entity classes the ship tests watch: a secondary weapon that deals a set damage, holds for a set
// number of frames and counts what the ship asks of it, an entity that counts its updates, and an
// emitter class derived from the bullet emitter (not a gun: guns are found by exact class).
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Player/secondary_weapon.h"

class probe_weapon_t : public kdr_secondary_weapon_t {
    KD_ENTITY_CLASS(probe_weapon_t)
public:
    float damage_at(const float2&, float) override { return damage; }
    void on_start() override {
        ++starts;
        interrupted_at_start = interrupted;
        holds_since_start = 0;
    }
    // Running while fewer than hold_frames holds have passed since the start.
    bool on_hold() override {
        ++holds;
        return ++holds_since_start < hold_frames;
    }
    void on_finish() override { ++finishes; }
    void on_abort() override { ++aborts; }

    // Reflected.
    float damage = 0.0f;
    int32_t hold_frames = 0;

    int starts = 0, holds = 0, finishes = 0, aborts = 0;
    int holds_since_start = 0;
    bool interrupted_at_start = false;
};

// Counts its updates.
class update_probe_t : public entity_t {
    KD_ENTITY_CLASS(update_probe_t)
public:
    void update() override { ++updates; }
    int updates = 0;
};

class derived_emitter_t : public kdr_bullet_emitter_t {
    KD_ENTITY_CLASS(derived_emitter_t)
};
