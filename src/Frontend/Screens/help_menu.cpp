/*
 * Builds the help menu on the generic menu screen, hiding the encyclopedia entry until the unlock
 * state offers it and pushing its screen when chosen.
 */
#include "Frontend/Screens/help_menu.h"

#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem.h"

namespace {
constexpr stringhash show_encyclopedia = name_hash("show_encyclopedia");

bool offered(const gui_menuitem_t* item) {
    return item->target_action != show_encyclopedia || GetActiveUnlockState()->IsEncyclopediaAvailable();
}
} // namespace

cUIHelpMenuScreen::cUIHelpMenuScreen() : cUIMenuScreen("help_menu", 0x180, 0x400) {}

bool cUIHelpMenuScreen::IncludeItem(gui_menuitem_t* item) { return cUIMenuScreen::IncludeItem(item) && offered(item); }

bool cUIHelpMenuScreen::IsItemSelectable(gui_menuitem_t* item, bool strict) {
    // The null test has to come before offered, which dereferences the item.
    return cUIMenuScreen::IsItemSelectable(item, strict) && item && offered(item);
}

bool cUIHelpMenuScreen::OnItemChosen(int32_t, int32_t, stringhash action, const ui_input_t&) {
    if (action.value == 0)
        return true;
    if (action == show_encyclopedia) {
        frontend_manager.PushScreen("encyclopedia_screen", false);
        return true;
    }
    // False marks any other action as not handled here.
    return false;
}
