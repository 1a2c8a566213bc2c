#pragma once
// The help menu ("help_menu"): the help pages through the entries' targets, and the encyclopedia
// once it is unlocked. Entries without a target stay selectable.
#include "Frontend/ui_menu_screen.h"

class cUIHelpMenuScreen : public cUIMenuScreen {
public:
    cUIHelpMenuScreen();

    bool IncludeItem(gui_menuitem_t* item) override;
    bool IsItemSelectable(gui_menuitem_t* item, bool strict) override;
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;
};
