/*
 * Supplies the default behaviour of a menu entry: registration of its reflected fields, neutral
 * answers to the menu's calls, and the blending of its children toward the look the menu asks for.
 * update_visuals hands each GUI child to the virtual update_child_visual, so a derived kind can
 * treat its own names and pass the rest down to the rules here. The enabled flag ties the calls
 * together: reset sets it and is_selectable reports it.
 */
#include "Gui/Widgets/gui_menuitem.h"

#include "Core/property_types.h"

namespace {
// Listed in the order of click_sound_type_t, from DEFAULT at 0 to CLICK_EXTRA at 4; a new value
// needs its label at the same place.
const char* const click_sound_labels[] = {"DEFAULT", "CLICK", "CLICK_SCROLL", "FAILURE", "CLICK_EXTRA", nullptr};
} // namespace

KD_ENTITY_FACTORY(gui_menuitem_t, gui_elem_t, "Icons\\gui.png") {
    add_stringhash_property(this, "target_menu", &gui_menuitem_t::target_menu);
    add_stringhash_property(this, "target_action", &gui_menuitem_t::target_action);
    add_bool_property(this, "target_dead", &gui_menuitem_t::target_dead);
    add_enum_property(this, "click_sound_type", &gui_menuitem_t::click_sound_type, click_sound_labels);
    add_bool_property(this, "active_on_win32", &gui_menuitem_t::active_on_win32);
    add_bool_property(this, "active_on_x360", &gui_menuitem_t::active_on_x360);
    add_bool_property(this, "active_on_ps3", &gui_menuitem_t::active_on_ps3);
    add_bool_property(this, "active_on_vita", &gui_menuitem_t::active_on_vita);
    add_int_property(this, "ear_index", &gui_menuitem_t::ear_index);
}

void gui_menuitem_t::reset() { enabled = true; }

void gui_menuitem_t::update_focus(bool) {}

bool gui_menuitem_t::is_selectable() { return enabled; }

bool gui_menuitem_t::handle_input(const ui_input_t&, bool, bool&) { return false; }

int32_t gui_menuitem_t::click_sound_number() const {
    // Only DEFAULT differs from its own number: 0 becomes 1, so it sounds like CLICK.
    static constexpr int32_t numbers[] = {1, 1, 2, 3, 4};
    return click_sound_type >= 0 && click_sound_type < 5 ? numbers[click_sound_type] : 1;
}

void gui_menuitem_t::update_visuals(const menuitem_visual_t& visual) {
    for (entity_t* c = first_child; c; c = c->next_sibling)
        if (gui_elem_t* child = as_gui_elem(c))
            update_child_visual(child, visual);
}

void gui_menuitem_t::update_child_visual(gui_elem_t* child, const menuitem_visual_t& visual) {
    const float f = visual.fade;
    const float4 c = child->get_color();
    const stringhash name = child->name;
    const bool title = name == visual.title_name;
    if (title || (name == visual.lock_name && !visual.selectable)) {
        menu_approach_color(child, visual.color, f);
    } else if (name == visual.lock_name) {
        // The lock of a selectable item fades out but stays shown.
        menu_set_alpha(child, menu_approach(c.w, 0.0f, f));
    } else if (name.value == 0) {
        // A child whose name hash is 0 takes the item's colour at once, without a blend, and is
        // kept fully transparent.
        child->set_color({visual.color.x, visual.color.y, visual.color.z, 0.0f});
    } else if (visual.selected) {
        child->set_visible(true);
        menu_set_alpha(child, menu_approach(c.w, 1.0f, f));
    } else if (child->is_visible()) {
        const float a = menu_approach(c.w, 0.0f, f);
        menu_set_alpha(child, a);
        // The blend only creeps toward 0, so the child is hidden below a threshold. With a fade of
        // 0.5, an alpha of 1 drops to about 0.008 on the seventh update and the child goes.
        if (a < 0.01f)
            child->set_visible(false);
    }
}
