/*
 * Keeps three selectors and three values of the global game data in step. Build finds the
 * selectors, OnOpen puts them on their opening choices and stores these, and OnItemChanged stores
 * each later change. Confirming therefore has nothing left to save and just opens the next menu.
 */
#include "Frontend/Screens/boss_setup_screen.h"

#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/gui_menuitem_selector.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/ui_input.h"

namespace {

// The kind is checked before the cast, so a missing element and one of another kind both give an
// empty reference.
entity_ref_t<gui_menuitem_selector_t> find_selector(entity_t* root, const char* name) {
    entity_t* e = root ? root->find_by_name(name) : nullptr;
    return entity_ref_t<gui_menuitem_selector_t>(e && e->is_kind_of(gui_menuitem_selector_t::static_class_index())
                                                     ? static_cast<gui_menuitem_selector_t*>(e)
                                                     : nullptr);
}

// The choice, when the selector has it and it is enabled; else the selector keeps its own.
void choose(gui_menuitem_selector_t* selector, int32_t choice) {
    // Expects a choice of 0 or more, which the opening constants are. With three elements, a
    // choice of 4 fails the size test before the list is indexed.
    if (selector && choice < int32_t(selector->elements.size()) && selector->elements[size_t(choice)].enabled)
        selector->current_index = choice;
}

} // namespace

cUIBossTrainingSetupScreen::cUIBossTrainingSetupScreen() : cUIMenuScreen("boss_setup_screen", 0x100, 0x400) {}

void cUIBossTrainingSetupScreen::Build() {
    cUIMenuScreen::Build();
    entity_t* root = gui_root.get();
    weapon_level_selector = find_selector(root, "primary_weapon_level_selector");
    subweapon_stock_selector = find_selector(root, "subweapon_stock_selector");
    capsule_gauge_selector = find_selector(root, "capsule_gauge_selector");
}

void cUIBossTrainingSetupScreen::OnOpen() {
    cUIMenuScreen::OnOpen();
    // All selectors are set before the values are stored, because StoreChoice reads current_index.
    // A refused choice thus stores what the selector really shows.
    choose(weapon_level_selector.get(), opening_weapon_level);
    choose(subweapon_stock_selector.get(), opening_stock);
    choose(capsule_gauge_selector.get(), opening_gauge);
    // Setting current_index directly does not pass through OnItemChanged, so the opening values
    // need storing here, or those of an earlier set-up could remain.
    StoreChoice(weapon_level_selector.get());
    StoreChoice(subweapon_stock_selector.get());
    StoreChoice(capsule_gauge_selector.get());
}

void cUIBossTrainingSetupScreen::StoreChoice(gui_menuitem_selector_t* selector) {
    // A selector without a choice (-1) leaves its value: a byte of -1 would be level 255.
    if (!selector || !kdr_global_data || selector->current_index < 0)
        return;
    kdr_global_data_t& g = *kdr_global_data;
    // The index itself is the weapon level or the stock; the gauge is scaled, so choice 2 becomes
    // 2 x 25 = 50. The selector is recognised by its pointer, and one that is none of the three
    // changes nothing.
    const int32_t choice = selector->current_index;
    if (selector == weapon_level_selector.get())
        g.power_level = int8_t(choice);
    else if (selector == subweapon_stock_selector.get())
        g.secondary_pool = int8_t(choice);
    else if (selector == capsule_gauge_selector.get())
        g.gunner_pool = float(choice) * gauge_step;
}

void cUIBossTrainingSetupScreen::OnItemChanged(gui_menuitem_t* item, int32_t, const ui_input_t&) {
    // The menu can report items of other kinds, which have no current_index to store.
    if (item && item->is_kind_of(gui_menuitem_selector_t::static_class_index()))
        StoreChoice(static_cast<gui_menuitem_selector_t*>(item));
}

void cUIBossTrainingSetupScreen::HandleInput(const ui_input_t& in) {
    cUIMenuScreen::HandleInput(in);
    // Gone back, or on to another screen, already.
    if (!HasFocus())
        return;
    if (IsHelplineButton(12, true) || menu_input::confirm_pressed(in) ||
        menu_input::key_pressed(in, menu_input::key_enter) || menu_input::key_pressed(in, menu_input::key_space)) {
        frontend_manager.PlayMenuSound(1);
        frontend_manager.PushScreen("boss_difficulty_menu", false);
    }
}

// Once the references are empty, StoreChoice matches no selector and writes nothing.
void cUIBossTrainingSetupScreen::OnReleaseGui() {
    cUIMenuScreen::OnReleaseGui();
    weapon_level_selector = {};
    subweapon_stock_selector = {};
    capsule_gauge_selector = {};
}
