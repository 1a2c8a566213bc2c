/*
 * Decides how an options screen is left and gives the derived screens helpers for their entries.
 * HandleInput lets the menu act first, then tests back, then confirm, and passes what remains to
 * HandleOwnInput. Confirm writes the values back and requests a save; back with changes waits for
 * the dialog, whose answer arrives in OnDialogResult.
 */
#include "Frontend/Screens/options_screen.h"

#include <algorithm>

#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem_selector.h"
#include "Gui/Widgets/gui_menuitem_slider.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/ui_input.h"

cUIOptionsScreen::cUIOptionsScreen(const char* screen_name, const char* cancel_id)
    : cUIMenuScreen(screen_name, 0x180, 0x400), cancel_dialog_id(cancel_id) {}

void cUIOptionsScreen::HandleInput(const ui_input_t& in) {
    cUIMenuScreen::HandleInput(in);
    // An entry that opened a screen of its own took this update's input.
    if (!HasFocus())
        return;
    using namespace menu_input;
    // Back is tested first, so it wins when both back and confirm arrive in one update.
    if (IsHelplineButton(13, true) || cancel_pressed(in)) {
        frontend_manager.PlayMenuSound(1);
        if (changed)
            frontend_manager.ShowDialog(2, "dialog:settings_cancel:label", "<k/dialog:settings_cancel:text>",
                                        cancel_dialog_id, 0);
        else
            frontend_manager.PopScreen();
        return;
    }
    if (IsHelplineButton(12, true) || confirm_pressed(in) || key_pressed(in, key_enter) || key_pressed(in, key_space)) {
        frontend_manager.PlayMenuSound(1);
        // The values must reach the settings before the save is requested and the screen is
        // popped.
        WriteBack();
        RequestActiveProfileSave(false);
        frontend_manager.PopScreen();
        return;
    }
    HandleOwnInput(in);
}

void cUIOptionsScreen::OnDialogResult(stringhash result, const std::string& id, int32_t) {
    if (result != ui_dialog_result::yes || id != cancel_dialog_id)
        return;
    frontend_manager.PopScreen();
    // The stored record undoes the previews; the camera's shake switch is not part of it.
    GetActiveSettings()->Apply(true);
}

gui_menuitem_t* find_options_item(gui_elem_t* root, const char* name, uint32_t class_index) {
    entity_t* e = root ? root->find_by_name(name) : nullptr;
    // The kind check is what makes the static cast valid; an entry of another kind counts as
    // missing.
    return e && e->is_kind_of(class_index) ? static_cast<gui_menuitem_t*>(e) : nullptr;
}

gui_menuitem_selector_t* options_selector(gui_menuitem_t* item) {
    return item && item->is_kind_of(gui_menuitem_selector_t::static_class_index())
               ? static_cast<gui_menuitem_selector_t*>(item)
               : nullptr;
}

gui_menuitem_slider_t* options_slider(gui_menuitem_t* item) {
    return item && item->is_kind_of(gui_menuitem_slider_t::static_class_index()) ? static_cast<gui_menuitem_slider_t*>(item)
                                                                                 : nullptr;
}

void show_choice(gui_menuitem_selector_t* selector, int32_t value) {
    if (!selector)
        return;
    const int32_t n = int32_t(selector->elements.size());
    // With four elements, value 2 shows element 2, while 7 and -1 both show element 0.
    selector->current_index = n == 0 ? -1 : value >= 0 && value < n ? value : 0;
}

int32_t choice_of(const gui_menuitem_selector_t* selector) { return selector ? selector->current_index : -1; }

uint8_t slider_byte(const gui_menuitem_slider_t* slider, uint8_t top) {
    // The clamp comes before the narrowing: 300 with a top of 100 gives 100, where a bare cast
    // would wrap to 44.
    return slider ? uint8_t(std::clamp<int32_t>(slider->value, 0, top)) : 0;
}
