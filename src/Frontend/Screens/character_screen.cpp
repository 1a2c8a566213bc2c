#include "Frontend/Screens/character_screen.h"

#include "Frontend/Screens/plane_screen.h"
#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem.h"

namespace {
constexpr stringhash chronome_changed = name_hash("UIMessage/Chronome/Changed");
} // namespace

cUICharacterScreen::cUICharacterScreen() : cUIMenuScreen("character_menu", 0x100, 0x400) {}

bool cUICharacterScreen::IncludeItem(gui_menuitem_t* item) {
    if (!cUIMenuScreen::IncludeItem(item))
        return false;
    // Entries past the seven pilots' pairs would break "entry i is pilot i".
    const int32_t pilot = item->index / 2;
    if (item->index < 0 || pilot >= pilot_count)
        return false;
    const bool available = GetActiveUnlockState()->IsCharacterAvailable(pilot);
    return item->index % 2 == 0 ? available : !available;
}

void cUICharacterScreen::OnOpen() {
    cUIMenuScreen::OnOpen();
    if (kdr_global_data && kdr_global_data->arcade_mode_secondary_weapon_index != none_chosen)
        choice_set_cursor(*this, kdr_global_data->arcade_mode_secondary_weapon_index);
}

void cUICharacterScreen::OnEvent(stringhash id, const char*, int32_t) {
    if (id == chronome_changed && kdr_global_data)
        choice_set_cursor(*this, kdr_global_data->arcade_mode_secondary_weapon_index);
}

bool cUICharacterScreen::OnItemChosen(int32_t, int32_t index, stringhash action, const ui_input_t&) {
    if (action.value == 0)
        return true;
    if (kdr_global_data)
        kdr_global_data->set_arcade_secondary_weapon(int8_t(index));
    SelectEar(index);
    frontend_manager.PushScreen("gunner_menu", false);
    return true;
}
