#pragma once
// The pilot choice ("character_menu"): the menu holds two entries per pilot 0-6, the pilot's look and
// its locked look; the unlock picks one, so the included entry i is pilot i. A choice of an unlocked
// pilot stores it and goes on to the gunners; a locked look has no action and stores nothing.
#include "Frontend/Screens/arcade_choice_screen.h"

class cUICharacterScreen : public cUIArcadeChoiceScreen {
public:
    static constexpr int32_t pilot_count = 7;

    cUICharacterScreen();

    bool IncludeItem(gui_menuitem_t* item) override;
};
