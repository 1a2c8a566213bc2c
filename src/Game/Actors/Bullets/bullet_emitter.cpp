#include "Game/Actors/Bullets/bullet_emitter.h"

#include "Core/property_types.h"

KD_ENTITY_FACTORY(kdr_bullet_emitter_t, entity_t, "Icons\\bullet_emitter.png") {
    add_float_property(this, "time", &kdr_bullet_emitter_t::time);
    add_int_property(this, "weapon_index", &kdr_bullet_emitter_t::weapon_index);
    add_stringhash_property(this, "bullet_pattern", &kdr_bullet_emitter_t::bullet_pattern);
    add_bool_property(this, "player_emitter", &kdr_bullet_emitter_t::player_emitter);
    add_int_property(this, "player_index", &kdr_bullet_emitter_t::player_index);
}
