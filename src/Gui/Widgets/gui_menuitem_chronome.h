#pragma once
// gui_menuitem_chronome_t: an entry of the chronome screen, whose marks ("choosen", "locked",
// "played") and dimmed "number" follow three flags that the screen writes.
#include "Gui/Widgets/gui_menuitem.h"

class gui_menuitem_chronome_t : public gui_menuitem_t {
    KD_ENTITY_CLASS(gui_menuitem_chronome_t)
public:
    void update_child_visual(gui_elem_t* child, const menuitem_visual_t& visual) override;

    // Run-time, written by the chronome screen.
    bool locked = false;
    bool chosen = false;
    bool played = false;
};
