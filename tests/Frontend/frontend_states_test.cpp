#include <gtest/gtest.h>

#include <cstring>

#include "App/application_hooks.h"
#include "Core/file_fixture.h"
#include "Frontend/frontend_report.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "Game/Scene/attract_demo.h"
#include "Game/Scene/game_screen.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Sound/sound_entity.h"
#include "profiled_fixture.h"

namespace {

// A profile that counts its saves.
struct counting_profile_t final : cPlayerProfile {
    bool Save(bool now) override {
        ++saves;
        last_now = now;
        return true;
    }
    int saves = 0;
    bool last_now = false;
};

class FrontendStates : public ProfiledFrontendTest {
protected:
    void SetUp() override {
        ProfiledFrontendTest::SetUp();
        profile_system->SetActiveUser(0, 0);
    }
    std::unique_ptr<cPlayerProfile> make_profile() override { return std::make_unique<counting_profile_t>(); }

    // The stage's HUD scene (ingame) takes the place of the menu scene, as a switch leaves it.
    void attach(bool ingame) {
        if (gui_scene_t* old = frontend_manager.attached_scene.get())
            old->deactivate();
        gui_scene_t* s = make_scene(true, ingame ? R"("ingame": true)" : "");
        s->activate(false);
        ASSERT_EQ(frontend_manager.attached_scene.get(), s);
    }
    // Sets the current and requested state as a finished transition leaves them.
    static void at(int32_t state) {
        frontend_manager.current_state = frontend_manager.requested_state = state;
        frontend_manager.follow_up_state = cUI::None;
    }
};

// The whole table: each (current, requested) pair enters its state or waits; the scene-list states
// wait for the new list's GUI scene.
TEST_F(FrontendStates, TheTransitionTable) {
    using S = cUI::State;
    struct row_t {
        int32_t current, requested;
        bool ingame_scene;
        int32_t entered; // the current state after the step
    } rows[] = {
        {S::StartScreen, S::AttractText, false, S::AttractText},
        {S::StartScreen, S::Exit, false, S::Exit},
        {S::StartScreen, S::InGame, false, S::MainMenu},
        {S::AttractText, S::StartScreen, false, S::StartScreen},
        {S::AttractText, S::MainMenu, false, S::AttractText},
        {S::AttractText, S::InGame, false, S::StartingStage}, // the attract demo
        {S::MainMenu, S::StartScreen, false, S::StartScreen},
        {S::MainMenu, S::Exit, false, S::Exit},
        {S::MainMenu, S::InGame, false, S::StartingStage},
        {S::StartingStage, S::InGame, false, S::StartingStage},
        {S::StartingStage, S::ChapterText, true, S::ChapterText},
        {S::StartingStage, S::MonologueText, true, S::MonologueText},
        {S::StartingStage, S::InGame, true, S::InGame},
        {S::StartingStage, S::MainMenu, true, S::ReturningToMenu},
        {S::ChapterText, S::MonologueText, true, S::MonologueText},
        {S::ChapterText, S::Evaluation, true, S::ReturningToMenu},
        {S::MonologueText, S::InGame, true, S::InGame},
        {S::InGame, S::PostStageText, true, S::PostStageText},
        {S::InGame, S::Evaluation, true, S::Evaluation},
        {S::InGame, S::ChallengeComplete, true, S::ChallengeComplete},
        {S::InGame, S::Unlock, true, S::Unlock},
        {S::InGame, S::MonologueText, true, S::StartingStage},
        {S::InGame, S::MainMenu, true, S::ReturningToMenu},
        {S::PostStageText, S::InGame, true, S::InGame},
        {S::PostStageText, S::ChapterText, true, S::StartingStage},
        {S::PostStageText, S::Unlock, true, S::ReturningToMenu},
        {S::Evaluation, S::Unlock, true, S::Unlock},
        {S::Evaluation, S::InGame, true, S::StartingStage},
        {S::ChallengeComplete, S::Unlock, true, S::Unlock},
        {S::ChallengeComplete, S::InGame, true, S::ReturningToMenu},
        {S::Unlock, S::ChapterText, true, S::StartingStage},
        {S::Unlock, S::MainMenu, true, S::ReturningToMenu},
        {S::ReturningToMenu, S::MainMenu, true, S::ReturningToMenu},
        {S::ReturningToMenu, S::MainMenu, false, S::MainMenu},
        {S::ReturningToMenu, S::StartScreen, false, S::StartScreen},
        {S::ReturningToMenu, S::InGame, false, S::StartingStage},
        {S::ReturningToMenu, S::Exit, false, S::Exit},
        {S::Exit, S::StartScreen, false, S::Exit},
    };
    start();
    for (const row_t& row : rows) {
        SCOPED_TRACE(testing::Message() << row.current << " -> " << row.requested);
        attach(row.ingame_scene);
        frontend_manager.CloseAllScreens(true);
        at(row.current);
        frontend_manager.requested_state = row.requested;
        frontend_manager.UpdateStateMachine();
        EXPECT_EQ(frontend_manager.current_state, row.entered);
        app->state = 1;
    }
}

// A story-free arcade stage with a chapter text: the menu starts it, the stage's list is queued, and
// the chapter text opens once its HUD scene is attached.
TEST_F(FrontendStates, StartingAStageFromTheMainMenuWaitsForItsHudScene) {
    start();
    at(cUI::MainMenu);
    global->game_mode = 0;
    global->arcade_stage = 1;
    global->arcade_chaptertexts = {"", "chapter:one"};
    frontend_manager.StartGame(false);
    EXPECT_EQ(frontend_manager.requested_state, cUI::ChapterText);
    EXPECT_EQ(frontend_manager.follow_up_state, cUI::None);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::StartingStage);
    EXPECT_EQ(app->scene_names[0], global->stages[1]);
    EXPECT_NE(app->pending_scene_index, application_t::no_switch);
    EXPECT_EQ(skip_next_render, 1);
    EXPECT_EQ(frontend_stage_starting, 1);
    EXPECT_TRUE(frontend_manager.stack.empty());
    EXPECT_EQ(frontend_manager.audio_pause_mask, frontend_manager.own_pause_bit);
    EXPECT_EQ(user().save_timer, 1.0f); // saved a second later
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::StartingStage); // the menu scene is still there
    attach(true);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::ChapterText);
    EXPECT_EQ(stack_names(), std::vector<std::string>{"missiontext_screen"});
}

// Restarting the stage from the game: the list is queued again and the game comes back without any
// text screen; the follow-up is taken once and cleared.
TEST_F(FrontendStates, RestartingFromTheGameComesBackToTheGame) {
    start();
    attach(true);
    at(cUI::InGame);
    global->game_mode = 0;
    global->arcade_stage = 2;
    frontend_report_start("unused.json");
    frontend_manager.StartGame(false);
    EXPECT_EQ(frontend_manager.requested_state, cUI::StartingStage);
    EXPECT_EQ(frontend_manager.follow_up_state, cUI::InGame);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::StartingStage);
    EXPECT_EQ(frontend_manager.requested_state, cUI::InGame);
    EXPECT_EQ(frontend_manager.follow_up_state, cUI::None);
    EXPECT_EQ(app->scene_names[0], global->stages[2]);
    attach(true); // the switch brings the stage's new HUD scene
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::InGame);
    EXPECT_EQ(stack_names(), std::vector<std::string>{"game_screen"});
    EXPECT_EQ(frontend_manager.audio_pause_mask, 0u);
    for (const auto& [update, name] : frontend_report->opened)
        EXPECT_NE(name, "missiontext_screen");
    // An arcade run's presence: its level and difficulty.
    const cProfilePresence& p = user().presence;
    EXPECT_EQ(p.kind, 4);
    ASSERT_EQ(p.pairs.size(), 2u);
    EXPECT_EQ(p.pairs[0].id, 1);
    EXPECT_EQ(p.pairs[0].value, 2);
    EXPECT_EQ(p.pairs[1].id, 3);
    frontend_report_stop();
}

// A finished run asks for the main menu; from the game that goes through the menu scene's loading,
// which resumes whatever a pause bit left paused.
TEST_F(FrontendStates, AFinishedRunReturnsToTheMainMenuThroughTheMenuScene) {
    start();
    attach(true);
    at(cUI::InGame);
    // What the stage's camera, triggers and end left in the application.
    app->view = float4x4::identity_matrix();
    app->view.row(3) = {0, 40, -300, 1};
    app->fog_color = {0.3f, 0.2f, 0.25f, 1};
    app->ambient_color = {0.5f, 0.5f, 0.6f, 1};
    app->image_saturation = 0.5f;
    frontend_manager.PushScreen("game_screen", false);
    global->game_mode = 0;
    global->arcade_stage = int32_t(global->stages.size()) - 1;
    global->arcade_number_of_rounds = 1;
    frontend_manager.StartGame(true);
    app->post_color = {0, 0, 0, 1}; // as the game screen's hand-over leaves it
    EXPECT_EQ(frontend_manager.requested_state, cUI::MainMenu);
    const uint32_t bit = frontend_manager.AllocAudioPauseBit(true);
    frontend_manager.SetAudioPause(bit, true);
    sound_groups.effect->set_mute(true);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::ReturningToMenu);
    EXPECT_EQ(app->scene_names[0], "scenes/guiscene_mainmenu");
    EXPECT_EQ(app->scene_name_count, 1);
    EXPECT_EQ(skip_next_render, 1);
    EXPECT_TRUE(frontend_manager.stack.empty());
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::ReturningToMenu);
    attach(false);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::MainMenu);
    EXPECT_EQ(stack_names(), (std::vector<std::string>{"start_screen", "main_menu"}));
    EXPECT_EQ(frontend_manager.audio_pause_mask, 0u);
    EXPECT_FALSE(sound_groups.effect->paused());
    EXPECT_FALSE(sound_groups.effect->muted());
    EXPECT_FALSE(sound_groups.local_music->paused());
    EXPECT_EQ(user().presence.kind, 1);
    // The menus are drawn as at the program's start, but for the post colour, which the menu scene
    // brings back from the stage's black.
    const float4x4 identity = float4x4::identity_matrix();
    EXPECT_EQ(std::memcmp(&app->view, &identity, sizeof identity), 0);
    EXPECT_EQ(app->fog_color.x, 1.0f);
    EXPECT_EQ(app->ambient_color.x, 0.0f);
    EXPECT_EQ(app->image_saturation, 1.0f);
    EXPECT_EQ(app->post_color.x, 0.0f);
}

// A stage that did not load: the switch leaves its slot empty and nothing attaches. The frontend says
// so, goes back through the menu's loading, and the main menu opens with the error dialog, which OK
// closes. A stage that loads but whose in-game GUI scene never attaches goes the same way once the
// wait's bound has passed.
TEST_F(FrontendStates, AStageThatDoesNotComeReturnsToTheMainMenuWithADialog) {
    entity_t* loaded = make_scene(false); // stands for a stage without its HUD scene
    for (bool load_fails : {true, false}) {
        SCOPED_TRACE(load_fails ? "the stage did not load" : "no HUD scene");
        start();
        frontend_manager.RequestState(cUI::MainMenu, cUI::None);
        frontend_manager.Update();
        global->game_mode = 0;
        global->arcade_stage = 1;
        frontend_manager.StartGame(false);
        frontend_manager.Update();
        ASSERT_EQ(frontend_manager.current_state, cUI::StartingStage);
        // The switch: the menu scene goes, the stage's slot is filled or left empty.
        frontend_manager.attached_scene.get()->deactivate();
        app->pending_scene_index = application_t::no_switch;
        app->scene_count = 1;
        app->scenes[0] = load_fails ? nullptr : loaded;
        testing::internal::CaptureStderr();
        const int waited = load_fails ? 1 : cUI::scene_wait_updates;
        for (int i = 1; i < waited; ++i)
            frontend_manager.Update();
        EXPECT_EQ(frontend_manager.current_state, cUI::StartingStage);
        frontend_manager.Update();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(frontend_manager.current_state, cUI::ReturningToMenu);
        EXPECT_EQ(said, load_fails ? "frontend: the stage did not load; back to the main menu\n"
                                   : "frontend: no in-game GUI scene came within 10 s; back to the main menu\n");
        EXPECT_EQ(app->scene_names[0], "scenes/guiscene_mainmenu");
        app->scenes[0] = nullptr;
        app->scene_count = 0;
        attach(false);
        frontend_manager.Update();
        EXPECT_EQ(frontend_manager.current_state, cUI::MainMenu);
        EXPECT_EQ(stack_names(), (std::vector<std::string>{"start_screen", "main_menu"}));
        ASSERT_TRUE(frontend_manager.IsDialogOpen());
        EXPECT_EQ(frontend_manager.dialog->id, "UI::Stage/Error");
        EXPECT_EQ(frontend_manager.dialog->type, cUIDialog::type_ok);
        EXPECT_EQ(frontend_manager.audio_pause_mask, 0u);
        frontend_manager.dialog->SendResult(ui_dialog_result::ok);
        EXPECT_FALSE(frontend_manager.IsDialogOpen());
        EXPECT_TRUE(screen("main_menu")->HasFocus());
        frontend_manager.Shutdown();
    }
}

// The attract demo whose stage does not come (it does not load, or its HUD scene never attaches) ends
// there: standard error says so, the frontend goes back to the start screen through the menu's loading,
// with no dialog (nobody asked for that stage), and the stage the player starts next flies from his pad.
TEST_F(FrontendStates, AnAttractDemoWhoseStageDoesNotComeEndsAtTheStartScreen) {
    scratch_folder_t dir("frontend_states_demo");
    working_folder_t here(dir.path());
    global->stages = {"scenes/prologue", "scenes/stage_demo"};
    dir.write("demos/stage_demo.pad", "10 a\n600 -\n");
    entity_t* loaded = make_scene(false); // stands for a stage without its HUD scene
    for (bool load_fails : {true, false}) {
        SCOPED_TRACE(load_fails ? "the stage did not load" : "no HUD scene");
        start();
        frontend_manager.RequestState(cUI::AttractText, cUI::None);
        frontend_manager.Update();
        ASSERT_EQ(frontend_manager.current_state, cUI::AttractText);
        ASSERT_TRUE(frontend_manager.StartAttractDemo());
        frontend_manager.Update();
        ASSERT_EQ(frontend_manager.current_state, cUI::StartingStage);
        ASSERT_TRUE(attract_demo_running());
        frontend_manager.attached_scene.get()->deactivate();
        app->pending_scene_index = application_t::no_switch;
        app->scene_count = 1;
        app->scenes[0] = load_fails ? nullptr : loaded;
        testing::internal::CaptureStderr();
        const int waited = load_fails ? 1 : cUI::scene_wait_updates;
        for (int i = 0; i < waited; ++i)
            frontend_manager.Update();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  load_fails ? "frontend: the attract demo's stage did not load; back to the start screen\n"
                             : "frontend: no in-game GUI scene came within 10 s; back to the start screen\n");
        EXPECT_EQ(frontend_manager.current_state, cUI::ReturningToMenu);
        EXPECT_FALSE(attract_demo_running());
        app->scenes[0] = nullptr;
        app->scene_count = 0;
        attach(false);
        frontend_manager.Update();
        EXPECT_EQ(frontend_manager.current_state, cUI::StartScreen);
        EXPECT_EQ(stack_names(), std::vector<std::string>{"start_screen"});
        EXPECT_FALSE(frontend_manager.IsDialogOpen());
        EXPECT_EQ(take_attract_demo_record(), nullptr) << "a later stage would replay the demo";
        frontend_manager.Shutdown();
    }
}

// Whichever way the frontend reaches the main menu, no demo runs there.
TEST_F(FrontendStates, NoDemoRunsInTheMainMenu) {
    scratch_folder_t dir("frontend_states_menu_demo");
    working_folder_t here(dir.path());
    dir.write("demos/stage_demo.pad", "10 a\n600 -\n");
    ASSERT_TRUE(load_attract_demo("scenes/stage_demo"));
    start();
    start_attract_demo();
    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::MainMenu);
    EXPECT_FALSE(attract_demo_running());
    frontend_manager.Shutdown();
}

// A run asked to start on a stage the content's list lacks (a chapter of a larger campaign, a saved
// run of another content) is told as a stage that does not load is: two lines, and the stage error
// dialog over the main menu, the mode's menus closed. Nothing is switched. A run that ends after its
// last stage goes back without a word.
TEST_F(FrontendStates, ARunOnAStageTheListLacksIsToldAndTheMainMenuShowsTheDialog) {
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "arcade" : "story");
        start();
        frontend_manager.RequestState(cUI::MainMenu, cUI::None);
        frontend_manager.Update();
        frontend_manager.PushScreen("play_menu", false);
        frontend_manager.PushScreen("chapters_menu", false);
        global->game_mode = mode;
        const int32_t listed = int32_t(global->stages.size());
        global->arcade_stage = global->story_stage = listed;
        const std::string names_before = app->scene_names[0];
        testing::internal::CaptureStderr();
        frontend_manager.StartGame(false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "frontend: stage " + std::to_string(listed) + " is not in the content's stage list of " +
                      std::to_string(listed) + "; it is left out\nfrontend: the stage did not load; back to the main menu\n");
        frontend_manager.Update();
        EXPECT_EQ(frontend_manager.current_state, cUI::MainMenu);
        EXPECT_EQ(app->scene_names[0], names_before);
        EXPECT_EQ(stack_names(), (std::vector<std::string>{"start_screen", "main_menu"}));
        ASSERT_TRUE(frontend_manager.IsDialogOpen());
        EXPECT_EQ(frontend_manager.dialog->id, "UI::Stage/Error");
        frontend_manager.dialog->SendResult(ui_dialog_result::ok);
        EXPECT_TRUE(screen("main_menu")->HasFocus());

        // The end of a run is no fault.
        global->arcade_stage = global->story_stage = listed - 1;
        global->arcade_number_of_rounds = 1;
        testing::internal::CaptureStderr();
        frontend_manager.StartGame(true);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(frontend_manager.IsDialogOpen());
        frontend_manager.Shutdown();
    }
}

// A sign-in notice that came while the stage loaded keeps its way to the start screen, whose notice
// is the dialog shown.
TEST_F(FrontendStates, ANoticeWhileAStageDoesNotComeStillLeadsToTheStartScreen) {
    start();
    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    frontend_manager.Update();
    global->game_mode = 0;
    global->arcade_stage = 1;
    frontend_manager.StartGame(false);
    frontend_manager.Update();
    ASSERT_EQ(frontend_manager.current_state, cUI::StartingStage);
    frontend_manager.ReturnToStartScreen(2);
    frontend_manager.attached_scene.get()->deactivate();
    app->pending_scene_index = application_t::no_switch;
    app->scene_count = 1;
    app->scenes[0] = nullptr;
    testing::internal::CaptureStderr();
    frontend_manager.Update();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(frontend_manager.current_state, cUI::ReturningToMenu);
    app->scene_count = 0;
    attach(false);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::StartScreen);
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "UI::OnlineStateChanged");
    EXPECT_FALSE(frontend_manager.stage_error_pending);
}

// A main menu that does not come after a stage ends the program, through the exit state, with the
// reason on standard error; one that loads but never attaches its GUI scene, once the bound has passed.
TEST_F(FrontendStates, AMainMenuThatDoesNotComeEndsTheProgram) {
    entity_t* loaded = make_scene(false);
    for (bool load_fails : {true, false}) {
        SCOPED_TRACE(load_fails ? "the menu did not load" : "no menu GUI scene");
        start();
        attach(true);
        at(cUI::InGame);
        frontend_manager.RequestState(cUI::MainMenu, cUI::None);
        frontend_manager.Update();
        ASSERT_EQ(frontend_manager.current_state, cUI::ReturningToMenu);
        frontend_manager.attached_scene.get()->deactivate();
        app->pending_scene_index = application_t::no_switch;
        app->scene_count = 1;
        app->scenes[0] = load_fails ? nullptr : loaded;
        testing::internal::CaptureStderr();
        const int waited = load_fails ? 1 : cUI::scene_wait_updates;
        for (int i = 1; i < waited; ++i)
            frontend_manager.Update();
        EXPECT_EQ(frontend_manager.current_state, cUI::ReturningToMenu);
        frontend_manager.Update();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(frontend_manager.current_state, cUI::Exit);
        EXPECT_EQ(app->state, 0);
        EXPECT_EQ(said, load_fails ? "frontend: the main menu did not load; the program ends\n"
                                   : "frontend: no main menu GUI scene came within 10 s; the program ends\n");
        app->scenes[0] = nullptr;
        app->scene_count = 0;
        app->state = 1;
        frontend_manager.Shutdown();
    }
}

// The attract text holds every request but the start screen's and its demo's.
TEST_F(FrontendStates, TheAttractTextWaitsForTheStartScreen) {
    start();
    frontend_manager.RequestState(cUI::AttractText, cUI::None);
    frontend_manager.Update();
    EXPECT_EQ(stack_names(), (std::vector<std::string>{"start_screen", "attracttext_screen"}));
    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    updates(3);
    EXPECT_EQ(frontend_manager.current_state, cUI::AttractText);
    frontend_manager.RequestState(cUI::StartScreen, cUI::None);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::StartScreen);
}

// Back to the start screen from the menus: the dialog goes, the stack shrinks to the start screen
// and the active user is cleared.
TEST_F(FrontendStates, TheStartScreenFromTheMainMenuKeepsOnlyItself) {
    start();
    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    frontend_manager.Update();
    frontend_manager.PushScreen("play_menu", false);
    frontend_manager.ShowDialog(1, "t", "m", "owner", 0);
    frontend_manager.ReturnToStartScreen(2);
    frontend_manager.ReturnToStartScreen(3);
    EXPECT_EQ(frontend_manager.pending_notice, 2);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::StartScreen);
    EXPECT_EQ(stack_names(), std::vector<std::string>{"start_screen"});
    EXPECT_EQ(profile_system->active_user, -1);
    // The notice's dialog opens in the start screen.
    EXPECT_EQ(frontend_manager.dialog->id, "UI::OnlineStateChanged");
}

// Redirects: the smaller wins; a pending notice blocks the return to the menu.
TEST_F(FrontendStates, ReturnToMainMenuRedirectsAndNotices) {
    start();
    frontend_manager.ReturnToMainMenu(1);
    frontend_manager.ReturnToMainMenu(0);
    frontend_manager.Update();
    EXPECT_EQ(stack_names(),
              (std::vector<std::string>{"start_screen", "main_menu", "play_menu", "challenge_menu"}));

    frontend_manager.pending_notice = 0;
    frontend_manager.RequestState(cUI::InGame, cUI::None);
    frontend_manager.ReturnToMainMenu(1);
    EXPECT_EQ(frontend_manager.requested_state, cUI::InGame);
    EXPECT_EQ(frontend_manager.main_menu_redirect, cUI::no_redirect);
}

// Exit ends the loop and writes the save within the same update.
TEST_F(FrontendStates, ExitEndsTheLoopWithTheSaveAsked) {
    start();
    frontend_manager.RequestState(cUI::Exit, cUI::None);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::Exit);
    EXPECT_EQ(app->state, 0);
    const auto& profile = static_cast<const counting_profile_t&>(user());
    EXPECT_EQ(profile.saves, 1);
    EXPECT_TRUE(profile.last_now);
    EXPECT_TRUE(frontend_manager.stack.empty());
    frontend_manager.RequestState(cUI::StartScreen, cUI::None);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::Exit);
}

// The presence of each kind of run, as the game screen is entered.
TEST_F(FrontendStates, ThePresenceOfEachKindOfRun) {
    start();
    struct row_t {
        int32_t game_mode, multi_mode;
        bool score_attack, challenge;
        int32_t boss, story_stage;
        int32_t kind;
        std::vector<int32_t> ids;
    } rows[] = {
        {1, 0, false, false, -1, 0, 2, {}},
        {1, 0, false, false, -1, 3, 3, {0, 3}},
        {0, 0, false, false, -1, 0, 4, {1, 3}},
        {0, 0, true, false, -1, 0, 5, {1, 3}},
        {0, 0, true, true, -1, 0, 7, {4}},
        {0, 2, false, false, -1, 0, 8, {5}},
        {0, 0, false, false, 4, 0, 6, {2, 3}},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.kind);
        global->game_mode = row.game_mode;
        global->multi_mode = row.multi_mode;
        global->score_attack_flag = row.score_attack;
        global->challenge_flag = row.challenge;
        global->boss_index = row.boss;
        global->story_stage = row.story_stage;
        frontend_manager.EnterInGame();
        const cProfilePresence& p = user().presence;
        EXPECT_EQ(p.kind, row.kind);
        std::vector<int32_t> ids;
        for (const presence_context_t& pair : p.pairs)
            ids.push_back(pair.id);
        EXPECT_EQ(ids, row.ids);
    }
}

} // namespace
