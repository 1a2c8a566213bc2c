/*
 * Registers the co-op scale as a reflected property and hands out the parameters activated last,
 * through a handle that yields null once they are gone.
 */
#include "Game/Scene/global_params.h"

#include "Core/property_types.h"

namespace {

entity_ref_t<kdr_global_params_t> current;

} // namespace

KD_ENTITY_FACTORY(kdr_global_params_t, entity_t, nullptr) {
    add_float_property(this, "player2_coop_scale", &kdr_global_params_t::player2_coop_scale);
}

void kdr_global_params_t::on_activated() { current = entity_ref_t<kdr_global_params_t>(this); }

kdr_global_params_t* current_global_params() { return current.get(); }
