#pragma once
// The sub-weapons that act through the entities below them. Temporary: only the laser weapon's class
// exists yet, since the ship stops the laser's sound when it finishes where other weapons play theirs
// out; its beam and time come with the weapon kinds.
#include "Game/Actors/Player/secondary_weapon.h"

class kdr_laser_weapon_t : public kdr_secondary_weapon_t {
    KD_ENTITY_CLASS(kdr_laser_weapon_t)
};
