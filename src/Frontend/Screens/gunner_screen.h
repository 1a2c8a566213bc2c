#pragma once
// The gunner choice ("gunner_menu"): as the pilots, two entries per gunner, but every gunner is
// available, so every even entry is offered. A choice stores the gunner and goes on to the chronome.
#include "Frontend/ui_menu_screen.h"

class cUIGunnerScreen : public cUIMenuScreen {
public:
    static constexpr int32_t none_chosen = 3;

    cUIGunnerScreen();

    bool IncludeItem(gui_menuitem_t* item) override;
    void OnOpen() override;
    void OnEvent(stringhash id, const char* param, int32_t value) override;
    bool UsesHorizontal() override { return true; }
    bool HasMultiplePages() override { return true; }
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;
};
