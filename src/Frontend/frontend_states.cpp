// The frontend's state machine: the whole game moves between the start screen, the menus, the texts
// around a stage, the stage and the screens after it by state requests, which the manager takes once
// per update. Entering a state closes and opens screens, starts a stage or returns to the menu scene,
// saves the profile, pauses or resumes the game's audio and sets the player's presence. The two states
// that switch scene lists wait until the new list's frontend GUI scene has attached itself, for a
// bounded time: a stage that does not come goes back to the main menu (the attract demo's to the start
// screen), a main menu that does not come ends the program.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "App/application.h"
#include "App/application_hooks.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"
#include "Frontend/profile_system.h"
#include "Game/Scene/attract_demo.h"
#include "Game/Scene/game_modes.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/ui_screen.h"
#include "Gui/gui_scene.h"
#include "Sound/sound.h"

namespace {

// What a state does with a request it has no row for: enter a state, or wait.
constexpr int32_t wait = -1;

// What the current state waits for before it takes any request: the frontend GUI scene of the list
// it queued.
enum class scene_wait_t { none, ingame_scene, menu_scene };

struct transition_t {
    int32_t requested;
    int32_t entered;
};

struct state_row_t {
    scene_wait_t scene_wait;
    transition_t rows[7];
    int32_t row_count;
    int32_t otherwise;
};

using S = cUI::State;

// Indexed by the current state (13 has no row and never becomes current).
const state_row_t transition_table[15] = {
    /* 0 None */ {scene_wait_t::none, {{S::InGame, S::InGame}, {S::StartScreen, S::StartScreen}}, 2, S::MainMenu},
    /* 1 StartScreen */
    {scene_wait_t::none, {{S::AttractText, S::AttractText}, {S::Exit, S::Exit}}, 2, S::MainMenu},
    // The attract text asks for the game when it goes on to the attract demo.
    /* 2 AttractText */ {scene_wait_t::none, {{S::StartScreen, S::StartScreen}, {S::InGame, S::StartingStage}}, 2, wait},
    /* 3 MainMenu */ {scene_wait_t::none, {{S::StartScreen, S::StartScreen}, {S::Exit, S::Exit}}, 2, S::StartingStage},
    /* 4 StartingStage */
    {scene_wait_t::ingame_scene,
     {{S::ChapterText, S::ChapterText}, {S::MonologueText, S::MonologueText}, {S::InGame, S::InGame}},
     3,
     S::ReturningToMenu},
    /* 5 ChapterText */
    {scene_wait_t::none, {{S::MonologueText, S::MonologueText}, {S::InGame, S::InGame}}, 2, S::ReturningToMenu},
    /* 6 MonologueText */ {scene_wait_t::none, {{S::InGame, S::InGame}}, 1, S::ReturningToMenu},
    /* 7 InGame */
    {scene_wait_t::none,
     {{S::PostStageText, S::PostStageText},
      {S::Evaluation, S::Evaluation},
      {S::ChallengeComplete, S::ChallengeComplete},
      {S::Unlock, S::Unlock},
      {S::StartingStage, S::StartingStage},
      {S::ChapterText, S::StartingStage},
      {S::MonologueText, S::StartingStage}},
     7,
     S::ReturningToMenu},
    /* 8 PostStageText */
    {scene_wait_t::none,
     {{S::Evaluation, S::Evaluation},
      {S::InGame, S::InGame},
      {S::StartingStage, S::StartingStage},
      {S::ChapterText, S::StartingStage},
      {S::MonologueText, S::StartingStage}},
     5,
     S::ReturningToMenu},
    /* 9 Evaluation */
    {scene_wait_t::none,
     {{S::Unlock, S::Unlock},
      {S::ChapterText, S::StartingStage},
      {S::MonologueText, S::StartingStage},
      {S::InGame, S::StartingStage}},
     4,
     S::ReturningToMenu},
    /* 10 ChallengeComplete */ {scene_wait_t::none, {{S::Unlock, S::Unlock}}, 1, S::ReturningToMenu},
    /* 11 Unlock */
    {scene_wait_t::none,
     {{S::ChapterText, S::StartingStage}, {S::MonologueText, S::StartingStage}, {S::InGame, S::StartingStage}},
     3,
     S::ReturningToMenu},
    /* 12 ReturningToMenu */
    {scene_wait_t::menu_scene,
     {{S::StartScreen, S::StartScreen}, {S::InGame, S::StartingStage}, {S::Exit, S::Exit}},
     3,
     S::MainMenu},
    /* 13 */ {scene_wait_t::none, {}, 0, wait},
    /* 14 Exit */ {scene_wait_t::none, {}, 0, wait},
};

scene_wait_t scene_wait_of(int32_t current) {
    return current >= 0 && current < int32_t(std::size(transition_table)) ? transition_table[current].scene_wait
                                                                            : scene_wait_t::none;
}

// The GUI scene the state waits for is there (or it waits for none).
bool scene_arrived(scene_wait_t wait_for, const gui_scene_t* attached) {
    switch (wait_for) {
    case scene_wait_t::ingame_scene: return attached && attached->ingame;
    case scene_wait_t::menu_scene: return attached && !attached->ingame;
    default: return true;
    }
}

// The state the current one enters for the request; wait when it takes none this update.
int32_t transition_of(int32_t current, int32_t requested, const gui_scene_t* attached) {
    if (current < 0 || current >= int32_t(std::size(transition_table)))
        return wait;
    const state_row_t& row = transition_table[current];
    if (!scene_arrived(row.scene_wait, attached))
        return wait;
    for (int32_t i = 0; i < row.row_count; ++i)
        if (row.rows[i].requested == requested)
            return row.rows[i].entered;
    return row.otherwise;
}

// The switch queued has been done and the first scene of its list could not be loaded.
bool queued_scene_missing() {
    const application_t* app = application;
    return app && app->pending_scene_index == application_t::no_switch && app->scene_count > 0 && !app->scenes[0];
}

// The presence of a running stage by the game mode: the first row whose mode holds gives the kind and
// up to two context pairs {context kind, value}. Context kinds: 0 stage, 1 level, 2 boss, 3 difficulty,
// 4 challenge, 5 versus arena.
enum presence_value_t { no_value, story_stage_value, arcade_stage_value, boss_value, difficulty_value };

struct ingame_presence_row_t {
    bool (*holds)();
    int32_t kind;
    int32_t count;
    int32_t context[2];
    presence_value_t value[2];
};

bool any_mode() { return true; }

const ingame_presence_row_t ingame_presence[] = {
    {is_story_prologue, 2, 0, {}, {}},
    {is_story_mode, 3, 2, {0, 3}, {story_stage_value, difficulty_value}},
    {is_arcade_run, 4, 2, {1, 3}, {arcade_stage_value, difficulty_value}},
    {is_score_attack, 5, 2, {1, 3}, {arcade_stage_value, difficulty_value}},
    {is_challenge_mode, 7, 1, {4}, {arcade_stage_value}},
    {is_versus_mode, 8, 1, {5}, {arcade_stage_value}},
    {any_mode, 6, 2, {2, 3}, {boss_value, difficulty_value}}, // boss training
};

int32_t presence_value(const kdr_global_data_t& g, presence_value_t v) {
    switch (v) {
    case story_stage_value: return g.story_stage;
    case arcade_stage_value: return g.arcade_stage;
    case boss_value: return g.boss_index;
    case difficulty_value: return g.difficulty;
    default: return 0;
    }
}

void set_ingame_presence() {
    cPlayerProfile* profile = GetActiveProfile();
    const kdr_global_data_t* g = kdr_global_data;
    if (!profile || !g)
        return;
    for (const ingame_presence_row_t& row : ingame_presence) {
        if (!row.holds())
            continue;
        presence_context_t pairs[2] = {};
        for (int32_t i = 0; i < row.count; ++i)
            pairs[i] = {row.context[i], presence_value(*g, row.value[i])};
        profile->SetPresence(row.kind, 0, 0, row.count, pairs);
        frontend_report_presence(row.kind, row.count, pairs);
        return;
    }
}

void set_main_menu_presence() {
    if (cPlayerProfile* profile = GetActiveProfile()) {
        profile->SetPresence(1, 0, 0, 0, nullptr);
        frontend_report_presence(1, 0, nullptr);
    }
}

// The dialog the main menu shows after a stage that did not start (an OK dialog of the manager's;
// its answer closes it).
constexpr const char* stage_error_id = "UI::Stage/Error";
constexpr const char* stage_error_label = "dialog:stage_error:label";
constexpr const char* stage_error_text = "<k/dialog:stage_error:text>";

void sign_out_active_user() {
    if (profile_system)
        profile_system->SignInWithPad(-1);
}

// The stage's cameras and render triggers leave their view, fog and light in the application; the menus
// have none of them and are drawn from the settings the program started with. The post colour stays as
// the stage's end left it (black), for the menu scene's post constant to bring the picture back.
void restore_menu_view_settings() {
    if (!application)
        return;
    const float4 post = application->post_color;
    application->reset_view_settings();
    application->post_color = post;
}

} // namespace

void cUI::RequestState(int32_t state, int32_t follow_up) {
    requested_state = state;
    follow_up_state = follow_up;
}

void cUI::ReturnToStartScreen(int32_t notice) {
    if (requested_state == None)
        return;
    requested_state = StartScreen;
    pending_notice = std::min(pending_notice, notice);
    main_menu_redirect = no_redirect;
}

void cUI::ReturnToMainMenu(int32_t redirect) {
    if (requested_state == None || pending_notice != no_notice)
        return;
    requested_state = MainMenu;
    main_menu_redirect = std::min(main_menu_redirect, redirect);
}

void cUI::StartGame(bool advance) {
    if (profile_system)
        profile_system->OnGameStart();
    if (!kdr_global_data || !kdr_global_data->advance_stage(advance)) {
        requested_state = MainMenu;
        follow_up_state = None;
        // After a stage the run is over; a run that cannot even start names a stage the content's list
        // lacks, which is told as a stage that does not load is: two lines and the main menu's dialog.
        if (!advance)
            StageNotListed();
        return;
    }
    int32_t first = InGame;
    if (!kdr_global_data->chapter_text.empty())
        first = ChapterText;
    else if (!kdr_global_data->act_monologue_in.empty())
        first = MonologueText;
    if (current_state == InGame) {
        requested_state = StartingStage;
        follow_up_state = first;
    } else {
        requested_state = first;
        follow_up_state = None;
    }
}

bool cUI::StartAttractDemo() {
    kdr_global_data_t* g = kdr_global_data;
    // The arcade's first stage, flown with the first ship, pilot and gunner on easy.
    constexpr int32_t first_arcade_stage = 1;
    if (!g || first_arcade_stage >= int32_t(g->stages.size()) || !load_attract_demo(g->stages[first_arcade_stage]))
        return false;
    g->set_score_attack_flag(false);
    g->challenge_flag = false;
    g->set_game_mode(0);
    g->set_multi_mode(0);
    g->story_route = 0;
    g->start_new_game(first_arcade_stage, -1, -1);
    g->set_difficulty(0);
    g->set_player_plane_index(0);
    g->set_arcade_secondary_weapon(0);
    g->set_arcade_gunner(0);
    if (!g->advance_stage(false))
        return false;
    start_attract_demo();
    requested_state = InGame;
    follow_up_state = None;
    return true;
}

void cUI::StageNotListed() {
    const kdr_global_data_t* g = kdr_global_data;
    if (g && (g->game_mode == 0 || g->game_mode == 1))
        std::fprintf(stderr, "frontend: stage %d is not in the content's stage list of %zu; it is left out\n",
                     int(g->game_mode == 1 ? g->story_stage : g->arcade_stage), g->stages.size());
    std::fprintf(stderr, "frontend: the stage did not load; back to the main menu\n");
    std::fflush(stderr);
    if (current_state != MainMenu) {
        stage_error_pending = true;
        return;
    }
    // Already in the main menu's state: the mode's menus close down to the main menu, which shows it.
    while (stack.size() > 2 && TopScreen() && TopScreen()->name != "main_menu")
        PopScreen();
    ShowDialog(1, stage_error_label, stage_error_text, stage_error_id, 0);
}

bool cUI::SceneWaitEnded() {
    const scene_wait_t wait_for = scene_wait_of(current_state);
    if (wait_for == scene_wait_t::none || scene_arrived(wait_for, attached_scene.get()))
        return false;
    const bool stage = wait_for == scene_wait_t::ingame_scene;
    // The attract demo's stage: nobody asked for it, so nobody is shown a dialog in the menus for it.
    const bool demo = stage && attract_demo_running();
    const char* what = demo ? "attract demo's stage" : stage ? "stage" : "main menu";
    const char* where = demo ? "back to the start screen" : stage ? "back to the main menu" : "the program ends";
    if (queued_scene_missing()) {
        std::fprintf(stderr, "frontend: the %s did not load; %s\n", what, where);
    } else if (++scene_waited >= scene_wait_updates) {
        std::fprintf(stderr, "frontend: no %s GUI scene came within %d s; %s\n", stage ? "in-game" : "main menu",
                     int(scene_wait_seconds), where);
    } else {
        return false;
    }
    std::fflush(stderr);
    // Where the wait goes: a stage back to the main menu (through the menu's loading), with a dialog
    // there, unless the start screen (a sign-in notice) or the exit was asked for meanwhile; the demo's
    // stage ends the demo there, back to the start screen; a main menu that cannot come ends the run.
    if (!stage) {
        requested_state = Exit;
    } else if (demo) {
        end_attract_demo();
        if (requested_state != Exit)
            requested_state = StartScreen;
    } else if (requested_state != StartScreen && requested_state != Exit) {
        requested_state = MainMenu;
    }
    follow_up_state = None;
    stage_error_pending = stage && !demo;
    return true;
}

void cUI::UpdateStateMachine() {
    if (current_state == requested_state)
        return;
    int32_t entered = transition_of(current_state, requested_state, attached_scene.get());
    if (entered == wait && SceneWaitEnded())
        entered = current_state == StartingStage ? ReturningToMenu : Exit;
    if (current_state == ReturningToMenu && entered != wait) {
        // Whatever a pause bit left paused resumes with the menu.
        audio_pause_mask = own_pause_bit;
        SetAudioPause(own_pause_bit, false);
    }
    switch (entered) {
    case StartScreen: EnterStartScreen(); break;
    case AttractText: EnterAttractText(); break;
    case MainMenu: EnterMainMenu(); break;
    case StartingStage: EnterStartingStage(); break;
    case ChapterText: EnterChapterText(); break;
    case MonologueText: EnterMonologueText(); break;
    case InGame: EnterInGame(); break;
    case PostStageText: EnterPostStageText(); break;
    case Evaluation: EnterEvaluation(); break;
    case ChallengeComplete: EnterChallengeComplete(); break;
    case Unlock: EnterUnlock(); break;
    case ReturningToMenu: EnterReturningToMenu(); break;
    case Exit: EnterExit(); break;
    default: break;
    }
    if (entered != wait)
        frontend_report_state(current_state);
    // A follow-up is taken once: kept, it would be taken again whenever a later request lands on
    // the same state.
    if (current_state == requested_state && follow_up_state != None) {
        requested_state = follow_up_state;
        follow_up_state = None;
    }
}

void cUI::EnterStartScreen() {
    const int32_t from = current_state;
    end_attract_demo();
    // The start screen's own notice, if any, is what the player sees.
    stage_error_pending = false;
    if (from == None) {
        RestartMenuMusic();
    } else if (from == MainMenu) {
        CloseDialog();
        PopToRoot();
        sign_out_active_user();
    } else if (from == ReturningToMenu) {
        CloseAllScreens(false);
        RestartMenuMusic();
        restore_menu_view_settings();
        sign_out_active_user();
    }
    if (from != MainMenu)
        PushScreen("start_screen", false);
    current_state = StartScreen;
}

void cUI::EnterAttractText() {
    // The text screen reads the state it opens for.
    current_state = AttractText;
    PushScreen("attracttext_screen", false);
}

void cUI::EnterMainMenu() {
    const int32_t from = current_state;
    // A demo never outlives the way to the menus: the player's stages fly from the player's pad.
    end_attract_demo();
    if (from == ReturningToMenu) {
        CloseAllScreens(false);
        RestartMenuMusic();
        restore_menu_view_settings();
    }
    if (from != StartScreen)
        PushScreen("start_screen", false);
    PushScreen("main_menu", false);
    current_state = MainMenu;
    set_main_menu_presence();
    if (stage_error_pending) {
        stage_error_pending = false;
        ShowDialog(1, stage_error_label, stage_error_text, stage_error_id, 0);
    }
}

void cUI::EnterStartingStage() {
    request_active_profile_save(false);
    CloseAllScreens(true);
    left_cover_fade = right_cover_fade = 0.0f;
    audio_pause_mask = 0;
    SetAudioPause(own_pause_bit, true);
    current_state = StartingStage;
    scene_waited = 0;
    // The switch that follows loads a stage: nothing of the old scene is drawn in between.
    frontend_stage_starting = 1;
    skip_next_render = 1;
    if (kdr_global_data)
        kdr_global_data->start_play();
}

void cUI::EnterChapterText() {
    // The text screen reads the state it opens for.
    current_state = ChapterText;
    PushScreen("missiontext_screen", false);
}

void cUI::EnterMonologueText() {
    // The text screen reads the state it opens for.
    current_state = MonologueText;
    PushScreen("missiontext_screen", false);
}

void cUI::EnterInGame() {
    CloseAllScreens(true);
    SetAudioPause(own_pause_bit, false);
    PushScreen("game_screen", false);
    current_state = InGame;
    set_ingame_presence();
}

void cUI::EnterPostStageText() {
    sound_stop_all();
    current_state = PostStageText;
    PushScreen("missiontext_screen", false);
}

void cUI::EnterEvaluation() {
    sound_stop_all();
    PushScreen("evaluation_screen", false);
    current_state = Evaluation;
}

void cUI::EnterChallengeComplete() {
    sound_stop_all();
    PushScreen("challenge_complete_screen", false);
    current_state = ChallengeComplete;
}

void cUI::EnterUnlock() {
    PushScreen("unlock_screen", false);
    current_state = Unlock;
}

void cUI::EnterReturningToMenu() {
    skip_next_render = 1;
    sound_stop_all();
    request_active_profile_save(false);
    CloseAllScreens(true);
    current_state = ReturningToMenu;
    scene_waited = 0;
    if (application)
        application->set_scene_list({"scenes/guiscene_mainmenu"}, false);
}

void cUI::EnterExit() {
    if (application)
        application->state = 0;
    // The program ends after this update: the save is written now.
    request_active_profile_save(true);
    ProfileSystem_Update();
    CloseAllScreens(true);
    current_state = Exit;
}
