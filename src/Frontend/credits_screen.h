#pragma once
// cUICreditsScreen ("credits_screen"): the rolling credits, from the menus or after the campaign's last
// stage. It is reached through credits_screen_object while it exists. Temporary: a fade screen that
// notes where it was called from; the roll comes with the screen's own work.
#include "Gui/Widgets/ui_screen.h"

class cUICreditsScreen : public cUIScreen {
public:
    // Fades, a covering stack screen; credits_screen_object := this.
    cUICreditsScreen();
    ~cUICreditsScreen() override;

    // The next opening follows a finished campaign, not the menus.
    void SetFromGame() { from_game = true; }

    bool from_game = false;
};

extern cUICreditsScreen* credits_screen_object;
