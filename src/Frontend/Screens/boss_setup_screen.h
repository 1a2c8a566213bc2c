#pragma once
// The boss-training set-up ("boss_setup_screen"): three selectors for the run's starting weapon level,
// sub-weapon stock and capsule gauge (a quarter of the capsule's energy a step). Every opening starts
// from 4, 2 and 2; each change goes straight into the global game data. Confirm on any entry goes on
// to the boss difficulty.
#include "Frontend/ui_menu_screen.h"

class gui_menuitem_selector_t;

class cUIBossTrainingSetupScreen : public cUIMenuScreen {
public:
    static constexpr int32_t opening_weapon_level = 4;
    static constexpr int32_t opening_stock = 2;
    static constexpr int32_t opening_gauge = 2;
    static constexpr float gauge_step = 25.0f;

    cUIBossTrainingSetupScreen();

    void Build() override;
    void OnOpen() override;
    void OnItemChanged(gui_menuitem_t* item, int32_t index, const ui_input_t& input) override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;

    // The selector's choice into its value of the global game data; nothing without a choice.
    void StoreChoice(gui_menuitem_selector_t* selector);

    entity_ref_t<gui_menuitem_selector_t> weapon_level_selector;
    entity_ref_t<gui_menuitem_selector_t> subweapon_stock_selector;
    entity_ref_t<gui_menuitem_selector_t> capsule_gauge_selector;
};
