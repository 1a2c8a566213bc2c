#include "Game/Actors/Enemies/cannon.h"

KD_ENTITY_FACTORY(kdr_cannon_t, kelodrav_enemy_t, "Icons\\cannon.png") {}

void kdr_cannon_t::on_activated() {
    kelodrav_enemy_t::on_activated();
    cannon_state = 0;
}
