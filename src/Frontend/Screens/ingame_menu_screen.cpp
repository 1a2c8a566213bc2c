/*
 * Runs the pause menu as a layer over the generic menu screen, holding the game through one audio
 * pause bit from Build to OnReleaseGui. OnItemChosen acts at once only for resuming and for
 * starting the leaderboards; the entries that restart or leave open a dialog whose id comes back
 * in OnDialogResult, which closes the menu and calls the HUD screen. The leaderboard start is
 * asynchronous: its result returns through the listener and the global menu pointer, and
 * waiting_for_leaderboards records whether the listener still has to be removed.
 */
#include "Frontend/Screens/ingame_menu_screen.h"

#include "Frontend/leaderboard_start.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/gui_helpline.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/gui_state.h"
#include "Gui/gui_text.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"

cUIIngameMenuScreen* ingame_menu_screen = nullptr;

namespace {

constexpr stringhash resume_game = name_hash("resume_game");
constexpr stringhash restart_stage = name_hash("restart_stage");
constexpr stringhash restart_boss = name_hash("restart_boss");
constexpr stringhash restart_from_checkpoint = name_hash("restart_stage_from_checkpoint");
constexpr stringhash restart_campaign = name_hash("restart_campaign");
constexpr stringhash initialize_leaderboards = name_hash("initialize_leaderboards");
constexpr stringhash exit_to_mainmenu = name_hash("exit_to_mainmenu");
constexpr stringhash exit_game = name_hash("exit_game");
constexpr stringhash resume_name = name_hash("resume");
constexpr int pad_start = 4;

// These ids link a dialog to its ending: OnItemChosen passes one to ShowDialog and OnDialogResult
// compares it, so both must use the same constant.
constexpr const char* restart_stage_id = "IngameMenu:RestartStage";
constexpr const char* restart_campaign_id = "IngameMenu:RestartCampaign";
constexpr const char* exit_to_menu_id = "IngameMenu:ExitToMainMenu";
constexpr const char* exit_game_id = "IngameMenu:ExitGame";
constexpr const char* initialization_failed_id = "Leaderboard:Initialization_Failed";

// Nobody to resume for: a two-player stage whose second pad is away.
bool controllers_missing() { return current_stage && !current_stage->controllers_ready(); }

constexpr int32_t back_button = 13;

// Shows or hides the help line's back zones (every button set and language): where back does not
// resume, the line must not say it does.
void show_back_help(entity_t* e, bool on) {
    // A null entity yields no children, so the walk simply ends. Elements for other buttons are
    // left as they are, and anything that is not a help line element is searched recursively.
    for (entity_t* c = e ? e->first_child : nullptr; c; c = c->next_sibling) {
        if (c->is_kind_of(gui_helpline_element_t::static_class_index())) {
            auto* element = static_cast<gui_helpline_element_t*>(c);
            if (element->button == back_button)
                element->set_visible(on);
        } else {
            show_back_help(c, on);
        }
    }
}

// Null and entities of other kinds both give null, so a caller can pass any child without checking
// it first.
gui_text_t* as_text(entity_t* e) {
    return e && e->is_kind_of(gui_text_t::static_class_index()) ? static_cast<gui_text_t*>(e) : nullptr;
}

} // namespace

void cUIIngameMenuScreen::cPRLeaderboardCallback::OnResult(int32_t operation, const cLeaderboardResult& result) {
    // The global is null once the menu is destroyed, and a result arriving then is dropped.
    if (ingame_menu_screen)
        ingame_menu_screen->OnLeaderboardResult(operation, result);
}

cUIIngameMenuScreen::cUIIngameMenuScreen()
    : cUIMenuScreen("ingame_menu", ui_screen_flag::kind_info, ui_screen_flag::covers | ui_screen_flag::given_x) {
    ingame_menu_screen = this;
}

cUIIngameMenuScreen::~cUIIngameMenuScreen() {
    // The listener is a member of this menu, so a service still holding its address must let go of
    // it before the memory goes away.
    if (waiting_for_leaderboards && leaderboard_service)
        leaderboard_service->RemoveCallback(&listener);
    // Another instance may have taken over the pointer in its constructor; only the current owner
    // clears it.
    if (ingame_menu_screen == this)
        ingame_menu_screen = nullptr;
}

void cUIIngameMenuScreen::ParkGui() {
    cUIMenuScreen::ParkGui();
    // Build and OnReleaseGui both use this bit, so it has to be allocated before either of them
    // runs.
    pause_bit = frontend_manager.AllocAudioPauseBit(true);
}

int32_t cUIIngameMenuScreen::GetOpenX() {
    const float width = gui_state ? gui_state->gui_width : gui_space_width;
    // Places the menu 600 units from the right edge: a width of 1280 gives 680. Without a gui
    // state the default width is used.
    return int32_t(width) - 600;
}

void cUIIngameMenuScreen::Build() {
    cUIMenuScreen::Build();
    frontend_manager.SetAudioPause(pause_bit, true);
}

void cUIIngameMenuScreen::Update() {
    cUIMenuScreen::Update();
    // Refreshed each update because a pad can be lost or come back while the menu is open.
    show_back_help(helpline.get(), !IsBackDisabled());
    if (!kdr_global_data || kdr_global_data->multi_mode == 0 || items.empty())
        return;
    // The texts are swapped only if the first listed entry is the resume entry; otherwise the menu
    // is left alone.
    gui_menuitem_t* first = ItemAt(0);
    if (!first || first->name != resume_name)
        return;
    // Its first two texts: the entry also holds its bar picture.
    gui_text_t* title = nullptr;
    gui_text_t* desc = nullptr;
    // The first text found becomes the title and the second the description, which ends the loop.
    // With children picture, text, text, the picture is skipped because as_text gives null for it.
    for (entity_t* c = first->first_child; c && !desc; c = c->next_sibling)
        if (gui_text_t* t = as_text(c))
            (title ? desc : title) = t;
    if (!title || !desc)
        return;
    const bool ready = !controllers_missing();
    title->set_text(ready ? "ingame:resume:title" : "ingame:second_controller:title");
    desc->set_text(ready ? "ingame:resume:desc" : "ingame:second_controller:desc");
}

void cUIIngameMenuScreen::HandleInput(const ui_input_t& input) {
    cUIMenuScreen::HandleInput(input);
    if (input.pad && input.pad->button_pressed(pad_start)) {
        frontend_manager.PlayMenuSound(1);
        frontend_manager.PopScreen();
    }
}

void cUIIngameMenuScreen::OnReleaseGui() {
    cUIMenuScreen::OnReleaseGui();
    frontend_manager.SetAudioPause(pause_bit, false);
}

void cUIIngameMenuScreen::OnBeginClose() {
    cUIMenuScreen::OnBeginClose();
    if (waiting_for_leaderboards) {
        // The listener is removed here and the flag cleared, so the destructor does not remove it
        // a second time.
        if (leaderboard_service)
            leaderboard_service->RemoveCallback(&listener);
        waiting_for_leaderboards = false;
    }
}

// Outside co-op and versus back always works. Within them it is blocked only while a stage exists
// and its controllers are not ready.
bool cUIIngameMenuScreen::IsBackDisabled() { return (is_coop_mode() || is_versus_mode()) && controllers_missing(); }

bool cUIIngameMenuScreen::IncludeItem(gui_menuitem_t* item) {
    if (!cUIMenuScreen::IncludeItem(item))
        return false;
    // The mode decides which restart entry is listed, on top of the base's own filter. The
    // checkpoint restart is left out in every mode, and actions not named here pass through.
    const stringhash action = item->target_action;
    if (action == restart_from_checkpoint)
        return false;
    if (action == restart_stage)
        return is_score_attack();
    if (action == restart_campaign)
        return is_story_mode() || is_arcade_run();
    if (action == restart_boss)
        return is_boss_training();
    return true;
}

bool cUIIngameMenuScreen::OnItemChosen(int32_t, int32_t, stringhash action, const ui_input_t&) {
    // Each restart asks what it does: score attack's stage from its beginning, boss training's fight from
    // the boss's checkpoint (the same restart of the HUD), the run from its first stage.
    if (action == restart_stage) {
        frontend_manager.ShowDialog(2, "dialog:ingame_restart:label", "<k/dialog:ingame_restart_stage:text>",
                                    restart_stage_id, 0);
    } else if (action == restart_boss) {
        frontend_manager.ShowDialog(2, "dialog:ingame_restart:label", "<k/dialog:ingame_restart_boss:text>",
                                    restart_stage_id, 0);
    } else if (action == restart_campaign) {
        frontend_manager.ShowDialog(2, "dialog:ingame_restart:label", "<k/dialog:ingame_restart:text>",
                                    restart_campaign_id, 0);
    } else if (action == exit_to_mainmenu) {
        // A story keeps its place to be continued; any other run ends there, and is told so.
        frontend_manager.ShowDialog(2, "dialog:ingame_exit_to_menu:label",
                                    is_story_mode() ? "<k/dialog:ingame_exit_to_menu:text>"
                                                    : "<k/dialog:ingame_exit_run_to_menu:text>",
                                    exit_to_menu_id, 0);
    } else if (action == exit_game) {
        frontend_manager.ShowDialog(2, "dialog:ingame_exit_game:label", "<k/dialog:ingame_exit_game:text>", exit_game_id,
                                    0);
    } else if (action == resume_game) {
        // With a controller missing the choice still counts as handled, but the menu stays open.
        if (!controllers_missing())
            frontend_manager.PopScreen();
    } else if (action == initialize_leaderboards) {
        // The flag keeps whether the start is still pending, which is what closing and destruction
        // check before removing the listener.
        waiting_for_leaderboards = StartLeaderboards(&listener, initialization_failed_id);
    }
    return true;
}

void cUIIngameMenuScreen::OnLeaderboardResult(int32_t operation, const cLeaderboardResult& result) {
    // Only the service's start, operation 0, matters here; other results leave the waiting flag
    // untouched.
    if (operation != 0)
        return;
    waiting_for_leaderboards = false;
    FinishLeaderboardStart(&listener, result, initialization_failed_id);
}

void cUIIngameMenuScreen::OnDialogResult(stringhash result, const std::string& id, int32_t) {
    // Any answer but yes leaves the menu open and the run unchanged.
    if (result != ui_dialog_result::yes)
        return;
    // The HUD's end runs once the menu is on its way out.
    if (id == restart_campaign_id) {
        frontend_manager.PopScreen();
        if (game_screen)
            game_screen->RestartCampaign();
        frontend_report_restart();
    } else if (id == restart_stage_id) {
        // Reached from both the stage and the boss restart, since their dialogs share this id and
        // differ only in text.
        frontend_manager.PopScreen();
        if (game_screen)
            game_screen->RestartStage(false);
        // Only the two restarts are reported, and the report goes out even when there is no HUD
        // screen to restart.
        frontend_report_restart();
    } else if (id == exit_to_menu_id) {
        frontend_manager.PopScreen();
        if (game_screen)
            game_screen->ExitToMainMenu();
    } else if (id == exit_game_id) {
        frontend_manager.PopScreen();
        if (game_screen)
            game_screen->ExitGame();
    }
}
