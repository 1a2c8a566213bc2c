/*
 * Ties a menu cursor to one int8_t of the global game data, picked by a member pointer so that one
 * class serves different values. OnOpen and OnEvent carry the value to the cursor, and
 * OnItemChosen carries the chosen index back.
 */
#include "Frontend/Screens/arcade_choice_screen.h"

#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"

namespace {
constexpr stringhash chronome_changed = name_hash("UIMessage/Chronome/Changed");
} // namespace

void choice_set_cursor(cUIMenuScreen& screen, int32_t index) {
    // An index outside the menu, such as -1, leaves the cursor where it is, as does an empty menu.
    if (index < 0 || index >= screen.ItemCount())
        return;
    screen.cursor = index;
    screen.ScrollToCursor();
}

cUIArcadeChoiceScreen::cUIArcadeChoiceScreen(const char* screen_name, field_t stored_field, int8_t none_value,
                                             const char* next)
    : cUIMenuScreen(screen_name, 0x100, 0x400), field(stored_field), none_chosen(none_value), next_screen(next) {}

void cUIArcadeChoiceScreen::OnOpen() {
    cUIMenuScreen::OnOpen();
    // With nothing chosen yet, the cursor stays where the base class put it.
    if (kdr_global_data && kdr_global_data->*field != none_chosen)
        choice_set_cursor(*this, kdr_global_data->*field);
}

void cUIArcadeChoiceScreen::OnEvent(stringhash id, const char*, int32_t) {
    if (id == chronome_changed && kdr_global_data)
        choice_set_cursor(*this, kdr_global_data->*field);
}

bool cUIArcadeChoiceScreen::OnItemChosen(int32_t, int32_t index, stringhash action, const ui_input_t&) {
    if (action.value == 0)
        return true;
    // Stored before the push, so the next screen already finds the new value.
    if (kdr_global_data)
        kdr_global_data->*field = int8_t(index);
    frontend_report_choice(name, index);
    SelectEar(index);
    frontend_manager.PushScreen(next_screen, false);
    return true;
}
