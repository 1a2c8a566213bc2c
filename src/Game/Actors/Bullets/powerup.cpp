#include "Game/Actors/Bullets/powerup.h"

#include "Core/property_types.h"

KD_ENTITY_FACTORY(kdr_powerup_t, entity_t, "Icons\\powerup.png") { add_int_property(this, "chance", &kdr_powerup_t::chance); }
