/*
 * Cuts a menu with two items per achievement down to the one that fits the active profile, and
 * links it to the details screen. The cursor's group decides on each update whether the button
 * pulses, and a chosen item's action hash names the group whose details open.
 */
#include "Frontend/Screens/achievements_screen.h"

#include "Frontend/Screens/achievement_details_screen.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/player_profile.h"
#include "Frontend/profile_system.h"
#include "Game/Scene/achievement_rules.h"
#include "Gui/Widgets/gui_menuitem.h"

cUIAchievementsScreen::cUIAchievementsScreen() : cUIMenuScreen("achievements_screen", 0x180, 0x400) {}

void cUIAchievementsScreen::Build() {
    cUIMenuScreen::Build();
    gui_elem_t* root = gui_root.get();
    view_details_button = entity_ref_t<gui_elem_t>(root ? as_gui_elem(root->find_by_name("view_details_button")) : nullptr);
    pulse.attach(view_details_button.get());
}

bool cUIAchievementsScreen::IncludeItem(gui_menuitem_t* item) {
    if (!cUIMenuScreen::IncludeItem(item))
        return false;
    const cPlayerProfile* profile = GetActiveProfile();
    const bool unlocked = profile && profile->HasAchievement(item->index / 2);
    // Even indices are the unlocked looks, odd ones the locked: items 6 and 7 both belong to
    // achievement 3, and 6 stays if it is unlocked, else 7. Without a profile all count as locked.
    return unlocked == (item->index % 2 == 0);
}

bool cUIAchievementsScreen::CursorHasRules() const { return achievement_group(cursor).rules != nullptr; }

void cUIAchievementsScreen::OnOpen() {
    cUIMenuScreen::OnOpen();
    if (CursorHasRules())
        pulse.start();
}

void cUIAchievementsScreen::Update() {
    cUIMenuScreen::Update();
    if (CursorHasRules())
        pulse.start();
    else
        pulse.stop();
    pulse.update();
}

bool cUIAchievementsScreen::OnItemChosen(int32_t, int32_t, stringhash action, const ui_input_t&) {
    if (action.value != 0) {
        // The group must be set before the push, since the details screen reads it in OnOpen.
        if (achievement_details_screen)
            achievement_details_screen->SetAchievement(action);
        frontend_manager.PushScreen("achievement_details_screen", false);
    }
    return true;
}

void cUIAchievementsScreen::OnReleaseGui() {
    cUIMenuScreen::OnReleaseGui();
    pulse.reset();
    view_details_button = {};
}
