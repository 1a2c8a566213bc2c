#include "Frontend/Screens/gunner_screen.h"

#include "Gui/Widgets/gui_menuitem.h"

cUIGunnerScreen::cUIGunnerScreen()
    : cUIArcadeChoiceScreen("gunner_menu", &kdr_global_data_fields_t::arcade_mode_gunner_index, 3, "chronome_screen") {}

bool cUIGunnerScreen::IncludeItem(gui_menuitem_t* item) {
    if (!cUIMenuScreen::IncludeItem(item))
        return false;
    // Every gunner is available: its own look, never the locked one, without a limit on their number.
    return item->index >= 0 && item->index % 2 == 0;
}
