#pragma once
// The achievements list ("achievements_screen"): one entry per platform achievement, in its unlocked
// or its locked look by the active profile (the menu holds both looks of each, the unlocked one first,
// and shows one). The view-details button pulses while the selected achievement has rules; choosing an
// achievement with rules opens its details.
#include "Frontend/Screens/gui_pulse.h"
#include "Frontend/ui_menu_screen.h"

class cUIAchievementsScreen : public cUIMenuScreen {
public:
    cUIAchievementsScreen();

    void Build() override;
    void OnOpen() override;
    void Update() override;
    void OnReleaseGui() override;
    bool IncludeItem(gui_menuitem_t* item) override;
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;

    entity_ref_t<gui_elem_t> view_details_button;
    gui_pulse_t pulse;

private:
    // The cursor's achievement has rules to show.
    bool CursorHasRules() const;
};
