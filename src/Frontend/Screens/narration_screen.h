#pragma once
// The narration choice ("story_narration_menu"): the normal story or the alternative narration, then
// the story's difficulty.
#include "Frontend/ui_menu_screen.h"

class cUINarrationScreen : public cUIMenuScreen {
public:
    cUINarrationScreen();

    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;
};
