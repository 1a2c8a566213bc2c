#pragma once
// The challenge carousel ("challenge_menu"): the fifteen challenge stages in a fixed order of their
// own, each unlocked by the bit of its carousel position; locked ones show their locked pictures and
// the locked text and are refused. It opens on the challenge chosen last (the active profile's
// selections), else on the first unlocked one; a choice starts the challenge at once.
#include "Frontend/ui_side_scroll_menu.h"

class cUIChallengeScreen : public cUISideScrollMenuScreen {
public:
    static constexpr int32_t order[15] = {0, 6, 7, 13, 2, 5, 3, 9, 11, 1, 4, 14, 10, 8, 12};

    cUIChallengeScreen();

    void FillEntries() override;
    bool IsEntrySelectable(int32_t index) override;
    void OnEntryChosen(int32_t index) override;
};

// The description markup of challenge 0-14 ("<k/challenge:aim1:desc>" ...); null for another.
const char* challenge_description(int32_t challenge);
