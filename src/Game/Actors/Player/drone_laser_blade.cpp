#include "Game/Actors/Player/drone_laser_blade.h"

KD_ENTITY_FACTORY(kdr_laser_weapon_t, kdr_secondary_weapon_t, nullptr) {}
