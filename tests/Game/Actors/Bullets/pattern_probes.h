#pragma once
// Classes the pattern tests watch: an action that logs its starts and steps (blocking for a set number
// of steps), and an enemy that counts its weapon-fired calls.
#include <cstdint>
#include <vector>

#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"

class probe_action_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(probe_action_t)
public:
    struct event_t {
        uint32_t name;
        char kind; // 's' start, 't' step
        float value; // the start's argument or the step's dt
        bool operator==(const event_t&) const = default;
    };

    void start(kdr_bullet_t& record, float arg) const override;
    bool step(kdr_bullet_t& record, float dt) const override;

    static std::vector<event_t>& log();

    int32_t block = 0; // reflected: steps that block after each start (counted in the record's wait)
};

class probe_enemy_t : public kelodrav_enemy_t {
    KD_ENTITY_CLASS(probe_enemy_t)
public:
    void on_weapon_fired() override { ++fired; }
    int fired = 0;
};
