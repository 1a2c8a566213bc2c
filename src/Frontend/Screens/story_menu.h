#pragma once
// The story menu ("story_menu"): continue the saved run, or start the story anew, which asks first
// when a saved run would be given up. A new story begins at the prologue and goes to the narration
// choice when the alternative narration is unlocked, else straight to the difficulty.
#include "Frontend/ui_menu_screen.h"

class cUIStoryMenuScreen : public cUIMenuScreen {
public:
    cUIStoryMenuScreen();

    bool IncludeItem(gui_menuitem_t* item) override;
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;
    void OnDialogResult(stringhash result, const std::string& id, int32_t value) override;

    void StartNewStory();
};
