#pragma once
// The gunner choice ("gunner_menu"): as the pilots, two entries per gunner, but every gunner is
// available, so every even entry is offered. A choice stores the gunner and goes on to the chronome.
#include "Frontend/Screens/arcade_choice_screen.h"

class cUIGunnerScreen : public cUIArcadeChoiceScreen {
public:
    cUIGunnerScreen();

    bool IncludeItem(gui_menuitem_t* item) override;
};
