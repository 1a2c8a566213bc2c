#pragma once
// The base of the pilot and gunner choices: a menu of two looks per item (its own and its locked
// one), moved left and right, whose choice is one arcade value of the global game data. It opens on
// the value chosen before (unless none is), follows the chronome's event, and a choice with an action
// stores the value and opens the next screen.
#include <cstdint>

#include "Frontend/ui_menu_screen.h"
#include "Game/World/GlobalData/global_data.h"

class cUIArcadeChoiceScreen : public cUIMenuScreen {
public:
    using field_t = int8_t kdr_global_data_fields_t::*;

    cUIArcadeChoiceScreen(const char* screen_name, field_t stored_field, int8_t none_value, const char* next);

    void OnOpen() override;
    void OnEvent(stringhash id, const char* param, int32_t value) override;
    bool UsesHorizontal() override { return true; }
    bool HasMultiplePages() override { return true; }
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;

    field_t field;
    int8_t none_chosen;
    const char* next_screen;
};

// Puts a choice screen's cursor on an entry when the menu has it; the looks follow.
void choice_set_cursor(cUIMenuScreen& screen, int32_t index);
