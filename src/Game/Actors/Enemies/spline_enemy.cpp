#include "Game/Actors/Enemies/spline_enemy.h"

KD_ENTITY_FACTORY(spline_enemy_t, kelodrav_enemy_t, "Icons\\enemy.png") {}

void spline_enemy_t::on_activated() {
    kelodrav_enemy_t::on_activated();
    spline_state = 0;
}
