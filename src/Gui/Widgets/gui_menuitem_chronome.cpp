/*
 * Turns three flags into the look of a menu entry: the marks switch at once, while the title and
 * number blend toward their targets.
 */
#include "Gui/Widgets/gui_menuitem_chronome.h"

KD_ENTITY_FACTORY(gui_menuitem_chronome_t, gui_menuitem_t, "Icons\\gui.png") {}

void gui_menuitem_chronome_t::update_child_visual(gui_elem_t* child, const menuitem_visual_t& visual) {
    const stringhash n = child->name;
    const float f = visual.fade;
    if (n == visual.title_name) {
        menu_approach_color(child, visual.color, f);
    } else if (n == name_hash("number")) {
        // Locked is tested first, so a locked entry stays dim even when selected. Selecting an
        // open one at 0.6 with a fade of 0.5 gives 0.8 after one update.
        const float target = locked ? 0.2f : visual.selected ? 1.0f : 0.6f;
        menu_set_alpha(child, menu_approach(child->get_color().w, target, f));
    } else if (n == name_hash("choosen")) {
        child->set_visible(chosen);
    } else if (n == name_hash("locked")) {
        child->set_visible(locked);
    } else if (n == name_hash("played")) {
        child->set_visible(played);
    } else {
        gui_menuitem_t::update_child_visual(child, visual);
    }
}
