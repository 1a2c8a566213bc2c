/*
 * Re-arms a whole scene tree before handing over to the base activation, with optional hooks that
 * may be null.
 */
#include "Core/scene.h"

scene_activation_hooks_t scene_activation_hooks;

void scene_t::activate(bool force) {
    if (scene_activation_hooks.reset_render_settings)
        scene_activation_hooks.reset_render_settings();
    // The walk starts at the scene itself, so the root's pending flag is also set or cleared
    // afresh.
    for (entity_t* e = this; e; e = e->next_in_tree(this)) {
        if (e->activate_at_startup)
            e->flags |= entity_flag_pending;
        else
            e->flags &= ~entity_flag_pending;
    }
    entity_t::activate(force);
}

void scene_t::on_activated() {
    if (scene_activation_hooks.activated)
        scene_activation_hooks.activated();
}

void scene_t::deactivate() { entity_t::deactivate(); }
