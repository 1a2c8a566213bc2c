#pragma once
// The boss carousel ("boss_menu"): the thirteen bosses of a boss-training run, locked ones shown with
// their locked pictures and refused. It opens on the boss chosen last (kept in the active profile's
// selections, not saved), else on the first unlocked one; a choice starts the run at the boss's stage
// and checkpoint and goes on to the plane choice.
#include "Frontend/ui_side_scroll_menu.h"

class cUIBossScreen : public cUISideScrollMenuScreen {
public:
    cUIBossScreen();

    void FillEntries() override;
    bool IsEntrySelectable(int32_t index) override;
    void OnEntryChosen(int32_t index) override;
};
