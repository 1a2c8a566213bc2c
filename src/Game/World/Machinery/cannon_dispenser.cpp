/*
 * Looks up one cannon child on activation and then polls it every update, waking or restarting it
 * as its state demands.
 */
#include "Game/World/Machinery/cannon_dispenser.h"

#include "Game/Actors/Enemies/cannon.h"

KD_ENTITY_FACTORY(tankoszto_t, entity_t, nullptr) {}

void tankoszto_t::on_activated() {
    cannon = {};
    for (entity_t* c = first_child; c; c = c->next_sibling)
        if (c->is_kind_of(kdr_cannon_t::static_class_index()))
            cannon = entity_ref_t<kdr_cannon_t>(static_cast<kdr_cannon_t*>(c));
}

void tankoszto_t::update() {
    kdr_cannon_t* c = cannon.get();
    if (!c)
        return;
    if (!c->is_active()) {
        c->handle_message(name_hash("activate"), nullptr);
    } else if (c->cannon_state >= 2) {
        // Deactivating first lets activate_now run on an inactive cannon, so it begins again from
        // its activation.
        c->deactivate();
        c->activate_now(false);
    } else {
        return;
    }
    c->handle_message(name_hash("start"), nullptr);
}
