/*
 * Flips a flag on a press and shows whichever of two children matches it. Input changes only the
 * flag; the children follow at the next visual update, and names other than those two go to the
 * base item.
 */
#include "Gui/Widgets/gui_menuitem_checkbox.h"

#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_hooks.h"

KD_ENTITY_FACTORY(gui_menuitem_checkbox_t, gui_menuitem_t, "Icons\\gui.png") {}

void menu_set_state_color(gui_elem_t* child, const menuitem_visual_t& visual) {
    // Applied in one go, unlike the blended title: a change of selection shows at the very next
    // visual update.
    child->set_color(visual.selected ? child->color : float4{0, 0, 0, visual.color.w});
}

bool gui_menuitem_checkbox_t::handle_input(const ui_input_t& input, bool, bool& changed) {
    using namespace menu_input;
    if (!confirm_pressed(input) && !key_pressed(input, key_enter) && !key_pressed(input, key_space))
        return false;
    // The hook is optional; without it the state still flips, silently.
    if (gui_hooks.play_menu_sound)
        gui_hooks.play_menu_sound(1);
    checked = !checked;
    changed = true;
    return true;
}

void gui_menuitem_checkbox_t::update_child_visual(gui_elem_t* child, const menuitem_visual_t& visual) {
    if (child->name == name_hash("checked")) {
        menu_set_state_color(child, visual);
        child->set_visible(checked);
    } else if (child->name == name_hash("unchecked")) {
        menu_set_state_color(child, visual);
        child->set_visible(!checked);
    } else {
        gui_menuitem_t::update_child_visual(child, visual);
    }
}
