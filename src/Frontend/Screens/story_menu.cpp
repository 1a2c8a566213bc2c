/*
 * Decides what the story menu offers and what each choice starts. Continuing restores the saved
 * run and starts the game directly. A new story goes through StartNewStory, either at once or
 * after a yes comes back to OnDialogResult, which knows its own question by new_game_id.
 * StartNewStory resets the global data first and then pushes the next menu.
 */
#include "Frontend/Screens/story_menu.h"

#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/Widgets/ui_dialog.h"

namespace {
constexpr stringhash continue_story = name_hash("continue_story");
constexpr stringhash start_new_game = name_hash("start_new_game");
constexpr const char* new_game_id = "StoryMenu:NewGameWithContinue";
} // namespace

cUIStoryMenuScreen::cUIStoryMenuScreen() : cUIMenuScreen("story_menu", 0x100, 0) {}

bool cUIStoryMenuScreen::IncludeItem(gui_menuitem_t* item) {
    if (!cUIMenuScreen::IncludeItem(item))
        return false;
    return item->target_action != continue_story || GetActiveSavedRun()->valid;
}

bool cUIStoryMenuScreen::OnItemChosen(int32_t, int32_t, stringhash action, const ui_input_t&) {
    if (action == continue_story) {
        // A run that cannot be restored is dropped (its valid byte cleared) and starts nothing: the
        // game data still holds whatever ran before.
        if (!GetActiveSavedRun()->Restore())
            return false;
        frontend_manager.StartGame(false);
    } else if (action == start_new_game) {
        // A failed Restore clears the valid byte, so choosing a new game after a refused continue
        // starts without the question.
        if (!GetActiveSavedRun()->valid)
            StartNewStory();
        else
            frontend_manager.ShowDialog(2, "dialog:story_new:label", "<k/dialog:story_new:text>", new_game_id, 0);
    }
    return true;
}

void cUIStoryMenuScreen::OnDialogResult(stringhash result, const std::string& id, int32_t) {
    if (result == ui_dialog_result::yes && id == new_game_id)
        StartNewStory();
}

void cUIStoryMenuScreen::StartNewStory() {
    // The reset comes before the branch below, so that the route set there is the one that stays.
    if (kdr_global_data)
        kdr_global_data->start_new_game(0, -1, -1);
    SelectEar(1);
    if (GetActiveUnlockState()->IsAlternativeNarrationAvailable()) {
        frontend_manager.PushScreen("story_narration_menu", false);
    } else {
        if (kdr_global_data)
            kdr_global_data->story_route = 0;
        frontend_manager.PushScreen("story_difficulty_menu", false);
    }
}
