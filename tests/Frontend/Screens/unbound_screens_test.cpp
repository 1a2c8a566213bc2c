// The screens around a stage over an in-game scene that has no GUI node for them (the default in-game
// scene has none for the mission texts, the challenge-complete page or the credits): each opens and
// closes at once, takes its input all the same, and hands the flow on. The player presses every pad
// button once a second, as someone at a blank screen would.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Frontend/Screens/credits_screen.h"
#include "Frontend/Screens/game_continue_screen.h"
#include "Frontend/profile_data.h"
#include "Game/Scene/game_screen.h"
#include "Gui/gui_scene.h"
#include "screens_fixture.h"

namespace {

class UnboundScreens : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        left_out_roots = {"evaluation_screen"};
        gui_scene_t* menu = start();
        profile_system->SetActiveUser(0, 0);
        menu->deactivate();
        make_scene(true, R"("ingame": true)")->activate(false);
        frontend_manager.CloseAllScreens(true);
        ContinueFromEvaluation = false;
        global->game_mode = 1; // story
        global->story_stage = 2;
        global->continues = 2;
        global->chapter_text.clear();
        global->act_monologue_in.clear();
        global->act_monologue_out.clear();
    }
    void TearDown() override {
        ContinueFromEvaluation = false;
        ScreensTest::TearDown();
    }
    static void at(int32_t state) {
        frontend_manager.current_state = frontend_manager.requested_state = state;
        frontend_manager.follow_up_state = cUI::None;
    }
    // Every pad button goes down for one update once a second; true once `moved_on` holds, within
    // 1,200 updates.
    static bool moves_on(const std::function<bool()>& moved_on) {
        get_pad(-1)->connected = true;
        for (int i = 0; i < 1200; ++i) {
            next_input();
            get_pad(-1)->buttons = i % 60 == 30 ? 0xFFFF : 0;
            frontend_manager.Update();
            if (moved_on())
                return true;
        }
        return false;
    }
    static bool in_state(int32_t state) { return frontend_manager.current_state == state; }
    static cUIScreen* continue_screen() { return frontend_manager.FindScreen("game_continue_screen"); }
};

TEST_F(UnboundScreens, EachStateAroundAStageMovesOn) {
    struct row_t {
        const char* what;
        std::function<void()> enter;
        std::function<bool()> moved_on;
    };
    const row_t rows[] = {
        {"chapter text",
         [this] {
             global->chapter_text = "chapter:three";
             at(cUI::StartingStage);
             frontend_manager.RequestState(cUI::ChapterText, cUI::None);
         },
         [] { return in_state(cUI::InGame); }},
        {"monologue",
         [this] {
             global->act_monologue_in = "monologue:three";
             at(cUI::StartingStage);
             frontend_manager.RequestState(cUI::MonologueText, cUI::None);
         },
         [] { return in_state(cUI::InGame); }},
        {"post-stage text",
         [this] {
             global->act_monologue_out = "monologue:three:out";
             at(cUI::InGame);
             frontend_manager.RequestState(cUI::PostStageText, cUI::None);
         },
         [] { return in_state(cUI::Evaluation); }},
        {"evaluation",
         [this] {
             global->game_mode = 0;
             global->boss_index = 1; // boss training: back to the menu afterwards
             at(cUI::InGame);
             frontend_manager.RequestState(cUI::Evaluation, cUI::None);
         },
         [] { return in_state(cUI::ReturningToMenu); }},
        {"challenge complete",
         [this] {
             global->game_mode = 0;
             global->challenge_flag = true;
             at(cUI::InGame);
             frontend_manager.RequestState(cUI::ChallengeComplete, cUI::None);
         },
         [] { return in_state(cUI::ReturningToMenu) && frontend_manager.main_menu_redirect == 0; }},
        {"unlocks",
         [] {
             GetActiveProfileData()->unlock_notices.Add({4, 3});
             at(cUI::InGame);
             frontend_manager.RequestState(cUI::Unlock, cUI::None);
         },
         [] { return in_state(cUI::StartingStage); }}, // the run's next stage
        {"credits from the game",
         [] {
             at(cUI::PostStageText);
             credits_screen_object->SetFromGame();
             frontend_manager.PushScreen("credits_screen", false);
         },
         [] { return in_state(cUI::Evaluation); }},
        {"continue screen with continues",
         [] {
             at(cUI::InGame);
             frontend_manager.PushScreen("game_continue_screen", false);
         },
         [] { return game_screen->phase == cUIGameScreen::RestartRequested && !continue_screen()->IsOpen(); }},
        {"continue screen after a game over",
         [this] {
             global->continues = 0;
             global->score = 0; // nothing to post: the fixture's boards are offline, and Retry would post again
             at(cUI::InGame);
             frontend_manager.PushScreen("game_continue_screen", false);
         },
         [] { return game_screen->end_kind == cUIGameScreen::EndGameOver && !continue_screen()->IsOpen(); }},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.what);
        row.enter();
        EXPECT_TRUE(moves_on(row.moved_on)) << "state " << frontend_manager.current_state;
        frontend_manager.CloseAllScreens(true);
        frontend_manager.main_menu_redirect = cUI::no_redirect;
        GetActiveProfileData()->unlock_notices.Clear();
        game_screen->phase = cUIGameScreen::Idle;
        game_screen->end_kind = cUIGameScreen::EndNone;
        global->game_mode = 1;
        global->boss_index = -1;
        global->challenge_flag = false;
        global->continues = 2;
        global->chapter_text.clear();
        global->act_monologue_in.clear();
        global->act_monologue_out.clear();
    }
}

// Opened without its node, the credits screen has nothing to roll: it closes at once, the menu music
// is wanted again and the fonts keep their language.
TEST_F(UnboundScreens, CreditsWithoutTheirNodeCloseAtOnce) {
    at(cUI::MainMenu);
    frontend_manager.PushScreen("credits_screen", false);
    updates(3);
    EXPECT_FALSE(credits_screen_object->IsOpen());
    EXPECT_FALSE(credits_screen_object->transition_running);
    EXPECT_TRUE(frontend_manager.music_wanted);
    EXPECT_FALSE(frontend_manager.credits_active);
    EXPECT_EQ(global->credits_text_mode, 0);
    EXPECT_EQ(frontend_manager.current_state, cUI::MainMenu);
}

} // namespace
