/*
 * Handles the main menu's own three actions and the answers that come back later. OnItemChosen
 * opens the sign-in, asks for the exit dialog or starts the leaderboards; the dialog's answer
 * returns through OnDialogResult, the leaderboard start through the listener to
 * OnLeaderboardResult. The flag waiting_for_leaderboards links the start, its result and the
 * closing of the screen.
 */
#include "Frontend/Screens/main_menu_screen.h"

#include <string>

#include "Frontend/frontend_manager.h"
#include "Frontend/leaderboard_start.h"
#include "Frontend/profile_system.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/ui_input.h"

cUIMainMenuScreen* main_menu_screen = nullptr;

namespace {

constexpr stringhash change_user = name_hash("change_user");
constexpr stringhash exit_game = name_hash("exit_game");
constexpr stringhash initialize_leaderboards = name_hash("initialize_leaderboards");
constexpr const char* exit_id = "MainMenu:ExitGame";
constexpr const char* initialization_failed_id = "MainMenu/Leaderboards:Initialization_Failed";

} // namespace

cUIMainMenuScreen::cUIMainMenuScreen()
    : cUIMenuScreen("main_menu", 0x100, 0) {
    main_menu_screen = this;
}

cUIMainMenuScreen::~cUIMainMenuScreen() {
    // A newer instance may have taken the pointer already; destroying the older one must not clear
    // it.
    if (main_menu_screen == this)
        main_menu_screen = nullptr;
}

void cUIMainMenuScreen::cPRLeaderboardCallback::OnResult(int32_t operation, const cLeaderboardResult& result) {
    if (owner)
        owner->OnLeaderboardResult(operation, result);
}

void cUIMainMenuScreen::Build() {
    cUIMenuScreen::Build();
    frontend_manager.UpdateUserLabel();
}

void cUIMainMenuScreen::OnOpen() {
    cUIMenuScreen::OnOpen();
    if (profile_system)
        profile_system->OnStartScreen();
}

bool cUIMainMenuScreen::OnItemChosen(int32_t, int32_t, stringhash action, const ui_input_t& input) {
    if (action == change_user) {
        // A choice made without a pad, by mouse for example, signs in as user 0.
        if (profile_system)
            profile_system->ShowSignIn(input.pad ? int32_t(input.pad->user) : 0);
    } else if (action == exit_game) {
        frontend_manager.ShowDialog(2, "dialog:exit_game:label", "<k/dialog:exit_game:text>", exit_id, 0);
    } else if (action == initialize_leaderboards) {
        waiting_for_leaderboards = StartLeaderboards(&leaderboard_listener, initialization_failed_id);
    }
    return true;
}

void cUIMainMenuScreen::OnLeaderboardResult(int32_t operation, const cLeaderboardResult& result) {
    if (operation != 0)
        return;
    waiting_for_leaderboards = false;
    FinishLeaderboardStart(&leaderboard_listener, result, initialization_failed_id);
}

void cUIMainMenuScreen::OnDialogResult(stringhash result, const std::string& id, int32_t) {
    // Yes alone is not enough: the id tells the exit dialog from other dialogs answered here.
    if (result == ui_dialog_result::yes && id == exit_id)
        frontend_manager.RequestState(cUI::Exit, cUI::None);
}

void cUIMainMenuScreen::OnBeginClose() {
    cUIMenuScreen::OnBeginClose();
    // The listener is a member of this screen, so a start still pending must not call back once
    // the screen closes.
    if (waiting_for_leaderboards) {
        if (leaderboard_service)
            leaderboard_service->RemoveCallback(&leaderboard_listener);
        waiting_for_leaderboards = false;
    }
}
