#pragma once
// The pilot choice ("character_menu"): the menu holds two entries per pilot 0-6, the pilot's look and
// its locked look; the unlock picks one, so the included entry i is pilot i. A choice of an unlocked
// pilot stores it and goes on to the gunners; a locked look has no action and stores nothing.
#include "Frontend/ui_menu_screen.h"

class cUICharacterScreen : public cUIMenuScreen {
public:
    static constexpr int32_t pilot_count = 7;
    static constexpr int32_t none_chosen = 7;

    cUICharacterScreen();

    bool IncludeItem(gui_menuitem_t* item) override;
    void OnOpen() override;
    void OnEvent(stringhash id, const char* param, int32_t value) override;
    bool UsesHorizontal() override { return true; }
    bool HasMultiplePages() override { return true; }
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;
};
