#pragma once
// The versus carousel ("versus_menu"): the three arenas, locked only when the content lacks one. It
// reopens on the arena chosen last during this run of the program (not saved), resets the versus
// frame counter whenever it opens, and a choice starts the match at once.
#include "Frontend/ui_side_scroll_menu.h"

class cUIVersusScreen : public cUISideScrollMenuScreen {
public:
    cUIVersusScreen();

    void FillEntries() override;
    bool IsEntrySelectable(int32_t index) override;
    void OnEntryChosen(int32_t index) override;

    // The arena chosen last; 0 at start-up.
    static int32_t last_choice;
};
