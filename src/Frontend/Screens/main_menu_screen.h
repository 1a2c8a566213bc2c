#pragma once
// The main menu ("main_menu"): a menu screen pushed over the start screen. Its entries open their
// target menus through the menu framework; three actions are its own: signing in another player, the
// leaderboards (which need the online service) and leaving the game. It shows the signed-in player.
#include <cstdint>

#include "Frontend/leaderboard.h"
#include "Frontend/ui_menu_screen.h"

class cUIMainMenuScreen : public cUIMenuScreen {
public:
    // The listener that waits for the leaderboard service's start.
    class cPRLeaderboardCallback : public cPRLeaderboardCallbackBase {
    public:
        explicit cPRLeaderboardCallback(cUIMainMenuScreen* screen) : owner(screen) {}
        void OnResult(int32_t operation, const cLeaderboardResult& result) override;
        cUIMainMenuScreen* owner;
    };

    cUIMainMenuScreen();
    ~cUIMainMenuScreen() override;

    void Build() override;
    void OnOpen() override;
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;
    void OnDialogResult(stringhash result, const std::string& id, int32_t value) override;
    void OnBeginClose() override;

    // The leaderboard service started (operation 0): the leaderboard screen, or the failure's dialog.
    void OnLeaderboardResult(int32_t operation, const cLeaderboardResult& result);

    bool waiting_for_leaderboards = false;
    cPRLeaderboardCallback leaderboard_listener{this};
};

// The one instance while it exists.
extern cUIMainMenuScreen* main_menu_screen;
