#pragma once
// kdr_cannon_t: an enemy that stays where the scene places it, wakes when the camera reaches it, fights
// for its lifespan and withdraws. Temporary: only its state exists yet, which the stage machinery reads
// and which starts over at each activation; waking, fighting and dying come with the cannon.
#include <cstdint>

#include "Game/Actors/Enemies/kelodrav_enemy.h"

class kdr_cannon_t : public kelodrav_enemy_t {
    KD_ENTITY_CLASS(kdr_cannon_t)
public:
    // The enemy's activation, then waiting.
    void on_activated() override;

    // 0 waiting, 1 active, 2 finishing, 3 and above done: 2 or more has left play.
    int32_t cannon_state = 0;
};
