/*
 * Runs three scene entities from the stage clock: one spawns and releases a clone, one holds back
 * its children, one counts time. The cloner and the delayer note the stage time on activation and
 * compare against it in each update, while the timer adds up frame times. The cloner remembers its
 * clone by entity id and looks it up at each use, so a clone that has gone is simply not found.
 */
#include "Game/World/GlobalData/logic_entities.h"

#include "App/application.h"
#include "Core/property_types.h"
#include "Core/random.h"
#include "Game/Scene/kelodrav_scene.h"

namespace {

// Outside a stage the clock stands and a frame is the application's step.
float stage_time() { return current_stage ? current_stage->stage_time : 0.0f; }
} // namespace

// ---- cloner_t

KD_ENTITY_FACTORY(cloner_t, entity_t, "Icons\\cloner.png") {
    add_stringlist_property(this, "prototype_names", &cloner_t::prototype_names);
    add_float_property(this, "lifetime", &cloner_t::lifetime);
    add_bool_property(this, "instant_kill", &cloner_t::instant_kill);
    add_bool_property(this, "no_parent", &cloner_t::no_parent);
    add_bool_property(this, "release_parent_on_deactivate", &cloner_t::release_parent_on_deactivate);
}

void cloner_t::on_activated() {
    if (lifetime == 0.0f)
        lifetime = 0.1f;
    // Cleared before the early returns below, so a run that spawns nothing cannot act on the clone
    // of an earlier run.
    clone_id = 0;
    start_time = stage_time();
    if (prototype_names.empty())
        return;
    // The empty list was turned away above, as the remainder by zero is undefined. The random draw
    // is made even when the stage is rewinding and nothing will be spawned.
    const std::string& name = prototype_names[random_int() % prototype_names.size()];
    entity_t* prototype = current_stage ? current_stage->find_by_name(name.c_str()) : nullptr;
    if (!prototype || prototype->excluded)
        return;
    // A prototype was found, so current_stage is set and is used unchecked from here on.
    if (no_parent) {
        if (!current_stage->rewinding) {
            // The id is dropped and clone_id stays 0: this cloner does not stop or message a clone
            // that lives alone.
            uint32_t id;
            current_stage->spawn_clone_id(id, prototype, get_world_matrix());
        }
        deactivate();
        return;
    }
    if (current_stage->rewinding)
        return;
    // The clone follows the cloner without joining its children: the stage's list owns it.
    entity_t* clone = current_stage->spawn_clone(prototype, float4x4::identity_matrix());
    clone->parent = this;
    clone_id = clone->id;
}

void cloner_t::update() {
    // Started at 12.0 with a lifetime of 2.5, it ends on the first update after stage time 14.5.
    if (lifetime >= 0.0f && lifetime < stage_time() - start_time)
        deactivate();
}

// The cloner never deletes its clone: the clone may be the very entry the stage's upkeep is walking.
void cloner_t::on_deactivated() {
    entity_t* clone = entity_id_map_lookup(clone_id);
    clone_id = 0;
    if (!clone)
        return;
    if (!clone->is_active() && current_stage && current_stage->spawned.contains(clone))
        return; // this upkeep deletes it
    if (instant_kill) {
        clone->deactivate();
        return;
    }
    if (release_parent_on_deactivate) {
        // The order matters: the world matrix is taken afresh while the cloner is still the
        // parent, then becomes the local matrix once the parent is gone, so the clone stays where
        // it was.
        clone->invalidate_world_matrices();
        const float4x4 world = clone->get_world_matrix();
        clone->parent = nullptr;
        clone->set_local_matrix(world);
        clone->initial_local_matrix = get_world_matrix();
    }
    clone->flags |= entity_flag_stop_requested;
    for (entity_t* e = clone; e; e = e->next_in_tree(clone))
        e->request_stop();
}

int cloner_t::handle_message(const stringhash& message, message_params_t* params) {
    if (message != name_hash("stop") && message != name_hash("start"))
        return entity_t::handle_message(message, params);
    // The message goes on without its params, and counts as handled even when there is no clone.
    if (entity_t* clone = entity_id_map_lookup(clone_id))
        for (entity_t* e = clone; e; e = e->next_in_tree(clone))
            e->handle_message(message, nullptr);
    return 1;
}

// ---- delayer_t

KD_ENTITY_FACTORY(delayer_t, entity_t, nullptr) {
    add_float_property(this, "delay", &delayer_t::delay);
    add_bool_property(this, "activate_children", &delayer_t::activate_children);
}

void delayer_t::on_activated() {
    start_time = stage_time();
    for (entity_t* c = first_child; c; c = c->next_sibling)
        c->flags |= entity_flag_paused;
}

void delayer_t::update() {
    const bool due = stage_time() - start_time >= delay;
    for (entity_t* c = first_child; c; c = c->next_sibling) {
        if (!due) {
            c->flags |= entity_flag_paused;
            continue;
        }
        c->flags &= ~entity_flag_paused;
        // Tested on every update after the delay, so a child found inactive later is activated
        // again.
        if (activate_children && !c->is_active())
            c->activate_now(false);
    }
}

void delayer_t::request_stop() {
    // The first child's flag stands for all, since update pauses or releases the direct children
    // in one pass.
    if (!first_child || (first_child->flags & entity_flag_paused))
        deactivate();
}

// ---- dologfajta_t

KD_ENTITY_FACTORY(dologfajta_t, entity_t, nullptr) { add_float_property(this, "duration", &dologfajta_t::duration); }

// Nothing here deactivates the timer; elapsed keeps growing past the duration.
void dologfajta_t::update() { elapsed += stage_frame_time(); }
