/*
 * Cuts the paired menu down to one entry per pilot: the base test comes first, then the unlock
 * state keeps the even or the odd entry.
 */
#include "Frontend/Screens/character_screen.h"

#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem.h"

cUICharacterScreen::cUICharacterScreen()
    : cUIArcadeChoiceScreen("character_menu", &kdr_global_data_fields_t::arcade_mode_secondary_weapon_index, 7,
                            "gunner_menu") {}

bool cUICharacterScreen::IncludeItem(gui_menuitem_t* item) {
    if (!cUIMenuScreen::IncludeItem(item))
        return false;
    // Entries past the seven pilots' pairs would break "entry i is pilot i".
    const int32_t pilot = item->index / 2;
    // The sign is tested on the index itself: -1 / 2 is 0.
    if (item->index < 0 || pilot >= pilot_count)
        return false;
    const bool available = GetActiveUnlockState()->IsCharacterAvailable(pilot);
    return item->index % 2 == 0 ? available : !available;
}
