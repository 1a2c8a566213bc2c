#pragma once
// The difficulty choice, registered four times ("story_difficulty_menu", "arcade_difficulty_menu",
// "scoreattack_difficulty_menu", "boss_difficulty_menu"), each with its entries from the GUI data. A
// choice sets the difficulty (and two-player mode for the co-op entries, which need a signed-in
// user), arms the saved run in story mode, resets the campaign's run tracker, asks for a save and
// starts the game.
#include "Frontend/ui_menu_screen.h"

class cUIDifficultyScreen : public cUIMenuScreen {
public:
    explicit cUIDifficultyScreen(const char* screen_name);

    bool IncludeItem(gui_menuitem_t* item) override;
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;
};
