#pragma once
// The pilot abilities ("gunners"): each pilot brings one, which runs on the run's shared energy pool
// while its button is held. The base owns the drain per difficulty and the rules of starting and
// ending; the kinds fill in what the ability does: the rewind plays the stage backwards, the slow-down
// slows the world and its bullets, the reflection shield turns enemy bullets near the ship into the
// player's. An ability is a child of its ship's "gunners"; only player 0 has one.
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kelodrav_player_t;

class kdr_gunner_t : public entity_t {
    KD_ENTITY_CLASS(kdr_gunner_t)
public:
    // Idle, and the owner found: the nearest ancestor whose class is exactly the ship's.
    void on_activated() override;
    // The state machine, for player 0's ability only: idle until held with energy left, then active,
    // draining the pool, until released, out of energy or out of play. Its state changes only here,
    // so an ability deactivated while active runs no end.
    void update() override;

    virtual void on_start() {}
    // Every active frame that does not end it.
    virtual void on_hold() {}
    virtual void on_end() {}

    // Energy per second on the run's difficulty, 0.3 times that in the story prologue.
    float drain_for_difficulty() const;

    // Reflected: energy per second by difficulty (outside 0 to 3 the nearer end's).
    float ilyen_gyorsan_fogyasztja_a_poolt_easy = 100.0f;
    float ilyen_gyorsan_fogyasztja_a_poolt_normal = 100.0f;
    float ilyen_gyorsan_fogyasztja_a_poolt_hard = 100.0f;
    float ilyen_gyorsan_fogyasztja_a_poolt_insane = 100.0f;
    // Kept and copied; it changes nothing, since an active ability breaks the kill chain every frame.
    float ilyen_gyorsan_fogyasztja_a_score_multipliert = 1.0f;
    stringhash sound_effect; // the stage sound played when it starts

    int32_t gunner_state = 0; // 0 idle, 1 active
    entity_ref_t<kelodrav_player_t> owner;
    float held_time = 0.0f; // seconds since the start
};

// Plays the stage backwards while held: the stage's rewinding flag is up, the voices are kept quiet
// and the rewind's screen effect ("rewind_post") runs a second update each frame.
class kdr_rewind_gunner_t : public kdr_gunner_t {
    KD_ENTITY_CLASS(kdr_rewind_gunner_t)
public:
    void update() override;
    void on_start() override;
    void on_hold() override;
    void on_end() override;

    entity_ref_t<entity_t> rewind_post; // found at each start
};

// Slows the world, its bullets and its timers while held; the player's ship and bullets keep their pace.
class kdr_slow_down_gunner_t : public kdr_gunner_t {
    KD_ENTITY_CLASS(kdr_slow_down_gunner_t)
public:
    void on_start() override;
    void on_hold() override;
    void on_end() override;

    float game_speed = 1.0f / 3.0f; // reflected: the world's time scale while held
};

// Keeps player 0 invulnerable while held and sends every enemy bullet within the radius straight away
// from the ship as a weak player bullet. A shield effect shows meanwhile, in place of an invulnerability
// effect, which comes back at the end when a pick-up's invulnerability is left.
class kdr_reflection_shield_gunner_t : public kdr_gunner_t {
    KD_ENTITY_CLASS(kdr_reflection_shield_gunner_t)
public:
    void on_start() override;
    void on_hold() override;
    void on_end() override;

    float reflection_radius = 14.0f; // reflected: world units at the ability

    entity_ref_t<entity_t> shield_effect; // a clone of the stage's "reflection_shield"
    bool had_invulnerability_effect = false;
};
