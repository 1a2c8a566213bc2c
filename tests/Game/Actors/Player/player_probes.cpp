/*
 * Registers the probe entities with their factories, so scene text can create them and set the
 * weapon's damage and hold length.
 */
#include "player_probes.h"

#include "Core/property_types.h"

KD_ENTITY_FACTORY(probe_weapon_t, kdr_secondary_weapon_t, nullptr) {
    add_float_property(this, "damage", &probe_weapon_t::damage);
    add_int_property(this, "hold_frames", &probe_weapon_t::hold_frames);
}

KD_ENTITY_FACTORY(update_probe_t, entity_t, nullptr) {}

KD_ENTITY_FACTORY(derived_emitter_t, kdr_bullet_emitter_t, nullptr) {}
