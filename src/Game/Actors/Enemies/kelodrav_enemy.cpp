#include "Game/Actors/Enemies/kelodrav_enemy.h"

#include "Core/property_types.h"

KD_ENTITY_FACTORY(kelodrav_enemy_t, model_t, "Icons\\enemy.png") {
    add_float_property(this, "model_scale", &kelodrav_enemy_t::model_scale);
}
