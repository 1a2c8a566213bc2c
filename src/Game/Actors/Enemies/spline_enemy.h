#pragma once
// spline_enemy_t: an enemy that flies its own spline once the camera reaches it. Temporary: only its
// state exists yet, which the stage machinery reads and which starts over at each activation; flying,
// vulnerability and escape come with the spline enemy.
#include <cstdint>

#include "Game/Actors/Enemies/kelodrav_enemy.h"

class spline_enemy_t : public kelodrav_enemy_t {
    KD_ENTITY_CLASS(spline_enemy_t)
public:
    // The enemy's activation, then waiting.
    void on_activated() override;

    // 0 waiting, 1 flying, 4 finishing, 5 finished.
    uint8_t spline_state = 0;
};
