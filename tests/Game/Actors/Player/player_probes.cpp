#include "player_probes.h"

#include "Core/property_types.h"

KD_ENTITY_FACTORY(probe_weapon_t, kdr_secondary_weapon_t, nullptr) {
    add_float_property(this, "damage", &probe_weapon_t::damage);
}

KD_ENTITY_FACTORY(derived_emitter_t, kdr_bullet_emitter_t, nullptr) {}
