#include "Frontend/Screens/gunner_screen.h"

#include "Frontend/Screens/plane_screen.h"
#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/gui_menuitem.h"

namespace {
constexpr stringhash chronome_changed = name_hash("UIMessage/Chronome/Changed");
} // namespace

cUIGunnerScreen::cUIGunnerScreen() : cUIMenuScreen("gunner_menu", 0x100, 0x400) {}

bool cUIGunnerScreen::IncludeItem(gui_menuitem_t* item) {
    if (!cUIMenuScreen::IncludeItem(item))
        return false;
    // Every gunner is available: its own look, never the locked one, without a limit on their number.
    return item->index >= 0 && item->index % 2 == 0;
}

void cUIGunnerScreen::OnOpen() {
    cUIMenuScreen::OnOpen();
    if (kdr_global_data && kdr_global_data->arcade_mode_gunner_index != none_chosen)
        choice_set_cursor(*this, kdr_global_data->arcade_mode_gunner_index);
}

void cUIGunnerScreen::OnEvent(stringhash id, const char*, int32_t) {
    if (id == chronome_changed && kdr_global_data)
        choice_set_cursor(*this, kdr_global_data->arcade_mode_gunner_index);
}

bool cUIGunnerScreen::OnItemChosen(int32_t, int32_t index, stringhash action, const ui_input_t&) {
    if (action.value == 0)
        return true;
    if (kdr_global_data)
        kdr_global_data->set_arcade_gunner(int8_t(index));
    SelectEar(index);
    frontend_manager.PushScreen("chronome_screen", false);
    return true;
}
