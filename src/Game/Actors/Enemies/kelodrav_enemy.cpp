#include "Game/Actors/Enemies/kelodrav_enemy.h"

#include "Core/property_types.h"

KD_ENTITY_FACTORY(kelodrav_enemy_t, model_t, "Icons\\enemy.png") {
    add_float_property(this, "model_scale", &kelodrav_enemy_t::model_scale);
}

void kelodrav_enemy_t::apply_damage(float damage, bool silent, int32_t cause, int32_t kill_bits) {
    damage_calls.push_back({damage, silent, cause, kill_bits});
}
