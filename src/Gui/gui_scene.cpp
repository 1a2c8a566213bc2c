/*
 * Connects a GUI scene to the overlay pass and to the frontend's hooks. Activation points the
 * renderer at the scene and lists it with its depth; the overlay then calls the renderer, which
 * draws the visible top-level elements. Deactivation and destruction both go through
 * leave_overlay_list, which may therefore run twice.
 */
#include "Gui/gui_scene.h"

#include <algorithm>

#include "Core/property_types.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_state.h"

KD_ENTITY_FACTORY(gui_scene_t, scene_t, "Icons\\gui.png") {
    add_bool_property(this, "ingame", &gui_scene_t::ingame);
    add_bool_property(this, "disable_gui", &gui_scene_t::disable_gui);
    add_float_property(this, "depth", &gui_scene_t::depth);
}

void gui_scene_renderer_t::draw(uint32_t layer) {
    if (!scene)
        return;
    const float4 white{1, 1, 1, 1};
    for (entity_t* child = scene->first_child; child; child = child->next_sibling) {
        if (!child->is_active())
            continue;
        gui_elem_t* g = as_gui_elem(child);
        if (g && g->is_visible())
            g->draw(layer, 0.0f, 0.0f, 0.0f, white);
    }
}

// The renderer is not copied: its scene pointer stays null until the copy is activated, and its
// draw does nothing until then.
gui_scene_t::gui_scene_t(const gui_scene_t& other)
    : scene_t(other), ingame(other.ingame), disable_gui(other.disable_gui), depth(other.depth) {}

gui_scene_t::~gui_scene_t() { leave_overlay_list(); }

void gui_scene_t::leave_overlay_list() {
    if (!gui_state)
        return;
    std::vector<gui_overlay_t>& list = gui_state->gui_overlays;
    auto it = std::find_if(list.begin(), list.end(), [this](const gui_overlay_t& o) { return o.renderer == &renderer; });
    // Not being listed is normal here, as when a scene is destroyed after its deactivation.
    if (it == list.end())
        return;
    *it = list.back();
    list.pop_back();
}

void gui_scene_t::on_activated() {
    renderer.scene = this;
    if (gui_state)
        gui_state->gui_overlays.push_back({&renderer, depth});
    scene_t::on_activated();
}

void gui_scene_t::on_deactivated() {
    // The hook runs while the renderer is still in the list.
    if (gui_hooks.scene_unloaded)
        gui_hooks.scene_unloaded(this);
    leave_overlay_list();
}

void gui_scene_t::activate(bool force) {
    scene_t::activate(force);
    if (gui_hooks.scene_loaded)
        gui_hooks.scene_loaded(this);
}

void gui_scene_t::update_tree() {
    update();
    for (entity_t* child = first_child; child; child = child->next_sibling)
        child->update_tree();
}

void gui_scene_t::deactivate() { scene_t::deactivate(); }
