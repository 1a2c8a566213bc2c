#pragma once
// The play menu ("play_menu"): the game mode. Each mode entry sets the mode flags, game and multi mode
// and resets the arcade choices in the global game data; the entries' own targets open the next
// screen, but arcade, which starts its run at stage 1 and goes to the plane choice itself. Versus
// needs a signed-in user, boss training an unlocked boss.
#include "Frontend/ui_menu_screen.h"

class cUIPlayMenuScreen : public cUIMenuScreen {
public:
    cUIPlayMenuScreen();

    bool IncludeItem(gui_menuitem_t* item) override;
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;
};
