#pragma once
// The pause menu of a running stage ("ingame_menu"), which the HUD screen pushes. While it is bound it
// holds the game through its own audio pause bit (which also pauses the music); the bit is released only
// once the menu has fully closed, so the world stays held through the closing. Its entries resume, restart
// or leave; every ending entry asks Yes or No first and then hands the work to the HUD screen. In co-op
// and versus it will not resume until both players' pads are connected (the pad's Start still does).
#include <cstdint>
#include <string>

#include "Frontend/leaderboard.h"
#include "Frontend/ui_menu_screen.h"

class cUIIngameMenuScreen : public cUIMenuScreen {
public:
    // Hands the leaderboard service's results to the open menu through ingame_menu_screen.
    class cPRLeaderboardCallback : public cPRLeaderboardCallbackBase {
    public:
        void OnResult(int32_t operation, const cLeaderboardResult& result) override;
    };

    // Stack, kind bit 0x80, targets only; ingame_menu_screen := this.
    cUIIngameMenuScreen();
    ~cUIIngameMenuScreen() override;

    void ParkGui() override;
    int32_t GetOpenX() override;
    // The base, then the game held from the moment the menu is bound.
    void Build() override;
    void Update() override;
    void HandleInput(const ui_input_t& input) override;
    void OnDialogResult(stringhash result, const std::string& id, int32_t value) override;
    // The base, then the game released.
    void OnReleaseGui() override;
    void OnBeginClose() override;
    bool IsBackDisabled() override;
    bool IncludeItem(gui_menuitem_t* item) override;
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;

    // The service's start (operation 0) ended: the leaderboard screen, or the failure's dialog.
    void OnLeaderboardResult(int32_t operation, const cLeaderboardResult& result);

    bool waiting_for_leaderboards = false;
    cPRLeaderboardCallback listener;
    uint32_t pause_bit = 0;
};

// The one instance while it exists; the HUD reads whether it is open and which bit it holds.
extern cUIIngameMenuScreen* ingame_menu_screen;
