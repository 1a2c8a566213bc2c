#pragma once
// The base of the screens that edit the active user's settings (the settings screen and the controller,
// mouse and keyboard screens). Each edits its own values and writes them back only when the player
// confirms; leaving with changes asks whether to discard them, and a discard re-applies the stored
// record, which undoes every preview. Back, confirm and the discard dialog are handled here, after the
// menu's own input; the menu's own back handling is off.
#include <cstdint>
#include <string>

#include "Frontend/ui_menu_screen.h"
#include "Gui/Widgets/gui_menuitem.h"

class gui_menuitem_selector_t;
class gui_menuitem_slider_t;

class cUIOptionsScreen : public cUIMenuScreen {
public:
    // cancel_id: the screen's own id of the discard dialog ("SettingsScreen:CancelSettings" and the like).
    cUIOptionsScreen(const char* screen_name, const char* cancel_id);

    bool IsBackDisabled() override { return true; }
    // After the menu's input: back (the discard dialog when changed, else the screen closes), else
    // confirm (write back, a save a second later, the screen closes), else the screen's own buttons.
    void HandleInput(const ui_input_t& input) override;
    // "Yes" to the own discard dialog closes the screen and applies the stored settings again.
    void OnDialogResult(stringhash result, const std::string& id, int32_t value) override;

    uint8_t changed = 0;
    const std::string cancel_dialog_id;

protected:
    // The screen's values into the active settings.
    virtual void WriteBack() = 0;
    // Input that neither backs out nor confirms (the settings screen's reset).
    virtual void HandleOwnInput(const ui_input_t& /*input*/) {}
};

// The menu entry of that name under root when it is of kind T; null otherwise.
gui_menuitem_t* find_options_item(gui_elem_t* root, const char* name, uint32_t class_index);
template <class T>
T* find_options_item(gui_elem_t* root, const char* name) {
    return static_cast<T*>(find_options_item(root, name, T::static_class_index()));
}

// The entry as a selector or a slider; null for another kind or none.
gui_menuitem_selector_t* options_selector(gui_menuitem_t* item);
gui_menuitem_slider_t* options_slider(gui_menuitem_t* item);

// A selector shows the choice of a stored value: that element, or element 0 when the value is past
// the list (the value the game falls back to); a selector without elements shows none.
void show_choice(gui_menuitem_selector_t* selector, int32_t value);
// The current element, -1 for none or no selector.
int32_t choice_of(const gui_menuitem_selector_t* selector);
// A slider's value held to a byte field's range 0..top.
uint8_t slider_byte(const gui_menuitem_slider_t* slider, uint8_t top);
