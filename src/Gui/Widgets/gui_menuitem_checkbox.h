#pragma once
// gui_menuitem_checkbox_t: an on/off menu item. Its "checked" and "unchecked" children show the
// state; the settings screens read and write checked.
#include "Gui/Widgets/gui_menuitem.h"

class gui_menuitem_checkbox_t : public gui_menuitem_t {
    KD_ENTITY_CLASS(gui_menuitem_checkbox_t)
public:
    // A press of confirm, Enter or Space flips the state, with the confirm click.
    bool handle_input(const ui_input_t& input, bool cursor_on_item, bool& changed) override;
    void update_child_visual(gui_elem_t* child, const menuitem_visual_t& visual) override;

    bool checked = false;
};

// The colour of a state child: its own document colour on the selected item, else black with the
// item's target alpha.
void menu_set_state_color(gui_elem_t* child, const menuitem_visual_t& visual);
