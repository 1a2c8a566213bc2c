/*
 * Stores the chosen narration as story_route, 0 or 1, and pushes the difficulty menu; another
 * action returns false and changes nothing.
 */
#include "Frontend/Screens/narration_screen.h"

#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/global_data.h"

cUINarrationScreen::cUINarrationScreen() : cUIMenuScreen("story_narration_menu", 0x100, 0) {}

bool cUINarrationScreen::OnItemChosen(int32_t, int32_t, stringhash action, const ui_input_t&) {
    int32_t narration = 0;
    if (action == ::name_hash("normal"))
        narration = 0;
    else if (action == ::name_hash("alternative"))
        narration = 1;
    else
        return false;
    // Without global data the choice is not stored, but the difficulty menu still opens.
    if (kdr_global_data)
        kdr_global_data->story_route = narration;
    frontend_manager.PushScreen("story_difficulty_menu", false);
    return true;
}
