#pragma once
// cUIIngameMenuScreen ("ingame_menu"): the pause menu of a running stage, which the HUD screen pushes.
// While it is bound it holds the game through its own audio pause bit (which also pauses the music).
// It is reached through ingame_menu_screen while it exists. Temporary: a menu that holds the game;
// its entries and their dialogs come with the menu's own work.
#include <cstdint>

#include "Frontend/ui_menu_screen.h"

class cUIIngameMenuScreen : public cUIMenuScreen {
public:
    // Stack, kind bit 0x80, targets only; ingame_menu_screen := this.
    cUIIngameMenuScreen();
    ~cUIIngameMenuScreen() override;

    // The base, then its own pause bit.
    void ParkGui() override;
    // The base, then the game held.
    void Build() override;
    // The base, then the game released: only once the menu has fully closed.
    void OnReleaseGui() override;

    uint32_t pause_bit = 0;
};

extern cUIIngameMenuScreen* ingame_menu_screen;
