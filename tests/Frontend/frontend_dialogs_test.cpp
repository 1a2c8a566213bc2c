#include <gtest/gtest.h>

#include <algorithm>

#include "Frontend/Screens/achievement_unlocked_screen.h"
#include "Frontend/Screens/saving_screen.h"
#include "Frontend/leaderboard.h"
#include "Frontend/leaderboard_choice.h"
#include "Frontend/online_session.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/progress_trackers.h"
#include "profiled_fixture.h"

namespace {

namespace r = ui_dialog_result;

std::vector<bool> focus_calls;

class FrontendDialogs : public ProfiledFrontendTest {
protected:
    void SetUp() override {
        ProfiledFrontendTest::SetUp();
        profile_system->SetActiveUser(0, 0);
        focus_calls.clear();
        application_focus_handler = [](bool inactive) { focus_calls.push_back(inactive); };
        platform_signed_in = 0;
    }
    void TearDown() override {
        application_focus_handler = nullptr;
        achievement_reevaluation = false;
        ProfiledFrontendTest::TearDown();
    }
    static void event(int32_t n, int32_t user, const cProfileEventData* data = nullptr) {
        frontend_manager.OnProfileEvent(n, user, data);
    }
    static void answer(stringhash result) { frontend_manager.dialog->SendResult(result); }

    // The stage's HUD scene (ingame) takes the place of the scene before, as a scene switch leaves it.
    void attach(bool ingame) {
        if (gui_scene_t* old = frontend_manager.attached_scene.get())
            old->deactivate();
        gui_scene_t* s = make_scene(true, ingame ? R"("ingame": true)" : "");
        s->activate(false);
        ASSERT_EQ(frontend_manager.attached_scene.get(), s);
    }
    // The run's next stage starts and is played: its list is queued, its HUD scene arrives, the game
    // screen opens.
    void play_next_stage() {
        frontend_manager.StartGame(false);
        frontend_manager.Update();
        ASSERT_EQ(frontend_manager.current_state, cUI::StartingStage);
        ASSERT_NO_FATAL_FAILURE(attach(true));
        frontend_manager.Update();
        ASSERT_EQ(frontend_manager.current_state, cUI::InGame);
    }
    // Updates of the game in which the in-game menu was found open, the player resuming whenever it is.
    static int held_updates(int n) {
        cUIScreen* menu = frontend_manager.FindScreen("ingame_menu");
        int held = 0;
        for (int i = 0; i < n; ++i) {
            frontend_manager.Update();
            if (menu->IsOpen()) {
                ++held;
                frontend_manager.CloseScreen(menu);
            }
        }
        return held;
    }
};

// A save failure in the game holds it under the in-game menu until the player answers; Retry saves
// at once and gives the focus back.
TEST_F(FrontendDialogs, ASaveFailureInTheGameAsksRetryOrContinue) {
    start();
    probe_screen_t* top = probe("game_screen");
    frontend_manager.current_state = frontend_manager.requested_state = cUI::InGame;
    frontend_manager.PushScreen("game_screen", false);
    event(18, 0);
    EXPECT_TRUE(saving_screen->IsOpen());
    EXPECT_TRUE(saving_screen->hold);
    const cProfileEventData failed{1, 0, 0};
    event(14, 0, &failed);
    EXPECT_EQ(frontend_manager.save_error_user, 0);
    EXPECT_FALSE(saving_screen->hold);
    EXPECT_EQ(saving_screen->timer, 0.0f);
    EXPECT_EQ(frontend_manager.dialog->id, "UI::Save/Error");
    EXPECT_EQ(frontend_manager.dialog->type, 3);
    EXPECT_EQ(frontend_manager.dialog->text, "<k/dialog:saving_error:message:general>");
    EXPECT_FALSE(top->HasFocus());

    // A second failure before the answer replaces the dialog; the top screen hears "Broken".
    event(14, 0, &failed);
    EXPECT_EQ(top->answers, (std::vector<dialog_answer_t>{{r::broken, "UI::Save/Error", 0}}));
    EXPECT_TRUE(frontend_manager.DialogHasFocus());

    user().save_now = 0;
    answer(r::retry);
    EXPECT_EQ(user().save_now, 1);
    EXPECT_EQ(frontend_manager.save_error_user, -1);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_TRUE(top->HasFocus());
    EXPECT_EQ(top->answers.size(), 1u); // the manager's own answer goes no further

    event(14, 0, &failed);
    answer(r::cont);
    EXPECT_EQ(frontend_manager.save_error_user, -1);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    event(18, 0);
    EXPECT_TRUE(saving_screen->hold);
    event(19, 0);
    EXPECT_FALSE(saving_screen->hold);
    EXPECT_EQ(saving_screen->timer, 3.0f); // an ended save keeps the indicator its three seconds
}

// The in-game menu opens every update while the save error is unanswered.
TEST_F(FrontendDialogs, TheStageStaysHeldWhileTheSaveErrorIsOpen) {
    start();
    frontend_manager.current_state = frontend_manager.requested_state = cUI::InGame;
    frontend_manager.PushScreen("game_screen", false);
    const cProfileEventData failed{1, 0, 0};
    cUIScreen* menu = frontend_manager.FindScreen("ingame_menu");
    ASSERT_NE(menu, nullptr);
    event(14, 0, &failed);
    EXPECT_TRUE(menu->IsOpen());
    frontend_manager.CloseScreen(menu);
    updates(3);
    EXPECT_TRUE(menu->IsOpen()) << "open again while the error is unanswered";
    answer(r::cont);
    frontend_manager.CloseScreen(menu);
    frontend_manager.Update();
    EXPECT_FALSE(menu->IsOpen());
}

// The profile system's pause request holds the game under the in-game menu too.
TEST_F(FrontendDialogs, TheProfileSystemsPauseRequestHoldsTheGame) {
    start();
    frontend_manager.current_state = frontend_manager.requested_state = cUI::InGame;
    frontend_manager.PushScreen("game_screen", false);
    cUIScreen* menu = frontend_manager.FindScreen("ingame_menu");
    ASSERT_NE(menu, nullptr);
    frontend_manager.Update();
    EXPECT_FALSE(menu->IsOpen());
    profile_system->SetPauseRequest(1);
    frontend_manager.Update();
    EXPECT_TRUE(menu->IsOpen());
}

// A lost sign-in in the menus goes back to the start screen, which shows the notice; on the start
// screen itself it changes nothing. The focused top screen hears every event.
TEST_F(FrontendDialogs, ALostSignInReturnsToTheStartScreen) {
    start();
    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    frontend_manager.Update();
    probe_screen_t* top = probe("main_menu");
    user().state = 0; // the active user, not signed in
    event(0, 0);
    EXPECT_EQ(top->profile_events, std::vector<int32_t>{0});
    EXPECT_EQ(frontend_manager.requested_state, cUI::StartScreen);
    EXPECT_EQ(frontend_manager.pending_notice, 0);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::StartScreen);
    EXPECT_EQ(frontend_manager.dialog->id, "UI::SigninChanged");
    answer(r::ok);

    frontend_manager.pending_notice = cUI::no_notice;
    event(0, 0);
    EXPECT_EQ(frontend_manager.pending_notice, cUI::no_notice);
    EXPECT_EQ(frontend_manager.requested_state, cUI::StartScreen);
}

// The resign dialog: Yes asks for the sign-in and stays; No leaves for the start screen.
TEST_F(FrontendDialogs, TheResignDialog) {
    start();
    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    frontend_manager.Update();
    frontend_manager.signed_out_pending = true;
    frontend_manager.Update();
    ASSERT_EQ(frontend_manager.dialog->id, "UI::Game/Resign");
    answer(r::yes);
    EXPECT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_TRUE(frontend_manager.signed_out_pending);
    answer(r::no);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_FALSE(frontend_manager.signed_out_pending);
    EXPECT_FALSE(frontend_manager.resign_dialog_shown);
    EXPECT_EQ(frontend_manager.requested_state, cUI::StartScreen);
    EXPECT_EQ(frontend_manager.pending_notice, 0);
}

// Events 20 and 21 hold and release the game as the window's focus does; 8 resets the presence.
TEST_F(FrontendDialogs, PauseEventsGoThroughTheFocusHandler) {
    start();
    event(20, -1);
    event(21, -1);
    EXPECT_EQ(focus_calls, (std::vector<bool>{true, false}));
    user().SetPresence(3, 0, 0, 0, nullptr);
    event(8, 0);
    EXPECT_EQ(user().presence.kind, 0);
    application = nullptr;
    event(20, -1);
    application = app.get();
    EXPECT_EQ(focus_calls.size(), 2u);
}

// An achievement unlocked offline shows the overlay; signed in, or while the profile re-evaluates,
// the platform reports it instead.
TEST_F(FrontendDialogs, AchievementsUnlockedOfflineShowTheOverlay) {
    start();
    const cProfileEventData unlocked{2, 0, 3};
    platform_signed_in = 1;
    event(9, 0, &unlocked);
    achievement_reevaluation = true;
    platform_signed_in = 0;
    event(9, 0, &unlocked);
    EXPECT_FALSE(achievement_unlocked_screen->IsOpen());
    achievement_reevaluation = false;
    const cProfileEventData no_value{1, 0, 3};
    event(9, 0, &no_value);
    EXPECT_FALSE(achievement_unlocked_screen->IsOpen());
    event(9, 0, &unlocked);
    EXPECT_EQ(achievement_unlocked_screen->shown, 3); // taken off the queue as it opens
    EXPECT_TRUE(achievement_unlocked_screen->IsOpen());
    EXPECT_EQ(frontend_manager.overlays, std::vector<cUIScreen*>{achievement_unlocked_screen});
}

// Nothing before the frontend has started.
TEST_F(FrontendDialogs, EventsBeforeTheStartAreIgnored) {
    user().state = 0;
    event(0, 0);
    EXPECT_EQ(frontend_manager.requested_state, cUI::None);
}

// The post: restarts in the last three digits, the chronome outside story, the board of the run.
TEST_F(FrontendDialogs, APostCarriesTheRestartsAndTheChronome) {
    start();
    global->game_mode = 0;
    global->difficulty = 1;
    global->arcade_stage = 3;
    global->restart_count = 2;
    stage_tracker().stage_chronome = 17;
    frontend_manager.PostLeaderboardScore(0);
    EXPECT_EQ(board->posts_sent, 0);
    frontend_manager.PostLeaderboardScore(123456);
    ASSERT_EQ(board->posts_sent, 1);
    ASSERT_EQ(board->posts.size(), 1u);
    const cLeaderboardBoardPost& post = board->posts[0].boards.at(0);
    EXPECT_EQ(post.board_id, SelectLeaderboardBoard(false, false, false, 1, 3));
    ASSERT_EQ(post.columns.size(), 2u);
    EXPECT_EQ(post.columns[0].AsInt64(), 123002);
    EXPECT_EQ(post.columns[1].AsInt64(), 17);
    board->answer(leaderboard_ok);
    EXPECT_FALSE(board->post_pending);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());

    global->game_mode = 1;
    global->restart_count = 0;
    frontend_manager.PostLeaderboardScore(5000);
    EXPECT_EQ(board->posts[0].boards[0].columns.size(), 1u);
    EXPECT_EQ(board->posts[0].boards[0].board_id, SelectLeaderboardBoard(true, false, false, 1, 8));
    board->answer(leaderboard_ok);
}

// Unsigned, the service answers at once: no dialog. A failure asks to retry, and Yes posts the same
// run again.
TEST_F(FrontendDialogs, AFailedPostOffersARetry) {
    start();
    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    frontend_manager.Update();
    probe_screen_t* top = probe("main_menu");
    board->submit = leaderboard_ok;
    frontend_manager.PostLeaderboardScore(9000);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_FALSE(board->post_pending);
    EXPECT_EQ(std::count(board->callbacks.begin(), board->callbacks.end(), &frontend_manager.leaderboard_listener), 0);

    board->submit = leaderboard_pending;
    frontend_manager.PostLeaderboardScore(9000);
    board->answer(leaderboard_unavailable);
    EXPECT_FALSE(board->post_pending);
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "UI::Leaderboard/Error");
    EXPECT_EQ(frontend_manager.dialog->type, 2);
    answer(r::yes);
    EXPECT_EQ(board->posts_sent, 3);
    EXPECT_EQ(board->posts[0].boards[0].columns[0].AsInt64(), 9000);
    EXPECT_EQ(top->answers, (std::vector<dialog_answer_t>{{r::yes, "UI::Leaderboard/Error", 0}}));
    board->answer(leaderboard_ok);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
}

// A Retry that fails again at once shows the error again: the answered dialog closes before the retry
// runs, so the retry's dialog stays.
TEST_F(FrontendDialogs, ARetryThatFailsAgainShowsTheErrorAgain) {
    start();
    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    frontend_manager.Update();
    probe_screen_t* top = probe("main_menu");
    frontend_manager.PostLeaderboardScore(9000);
    board->answer(leaderboard_unavailable);
    ASSERT_EQ(frontend_manager.dialog->id, "UI::Leaderboard/Error");
    board->submit = leaderboard_failed;
    answer(r::yes);
    EXPECT_EQ(board->posts_sent, 2);
    EXPECT_FALSE(board->post_pending);
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "UI::Leaderboard/Error");
    EXPECT_TRUE(frontend_manager.DialogHasFocus());
    EXPECT_FALSE(top->HasFocus());
    // The top screen hears the answer to the dialog it saw go, nothing of the new one.
    EXPECT_EQ(top->answers, (std::vector<dialog_answer_t>{{r::yes, "UI::Leaderboard/Error", 0}}));

    // Answered No, it goes; a retry that is sent closes the dialog and waits.
    board->submit = leaderboard_pending;
    answer(r::yes);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_TRUE(board->post_pending);
    EXPECT_TRUE(top->HasFocus());
    board->answer(leaderboard_ok);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
}

// A second post while the first still waits for its answer is refused (and reported) without ending
// the first: the listener stays once, the first's answer ends it, and the next post goes out.
TEST_F(FrontendDialogs, ASecondPostWhileTheFirstWaitsLeavesTheFirstGoing) {
    start();
    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    frontend_manager.Update();
    probe_screen_t* top = probe("main_menu");
    const auto listeners = [&] {
        return std::count(board->callbacks.begin(), board->callbacks.end(), &frontend_manager.leaderboard_listener);
    };
    frontend_manager.PostLeaderboardScore(9000);
    frontend_manager.PostLeaderboardScore(7000);
    EXPECT_TRUE(board->post_pending);
    EXPECT_EQ(board->posts_sent, 1);
    ASSERT_EQ(board->posts.size(), 1u);
    EXPECT_EQ(board->posts[0].boards[0].columns[0].AsInt64(), 9000);
    EXPECT_EQ(listeners(), 1);
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "UI::Leaderboard/Error");
    answer(r::no);
    EXPECT_EQ(top->answers, (std::vector<dialog_answer_t>{{r::no, "UI::Leaderboard/Error", 0}}));

    board->answer(leaderboard_ok);
    EXPECT_FALSE(board->post_pending);
    EXPECT_EQ(listeners(), 0);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    frontend_manager.PostLeaderboardScore(5000);
    EXPECT_EQ(board->posts_sent, 2);
    EXPECT_TRUE(board->post_pending);
    EXPECT_EQ(listeners(), 1);
    board->answer(leaderboard_ok);
}

// A save error whose dialog goes without an answer holds no later stage under the in-game menu: the
// run's stage starts, its evaluation's save fails, and the dialog is replaced by a failed post's, taken
// down, or closed with every screen as the next stage starts; the next stage then plays unheld.
TEST_F(FrontendDialogs, AnUnansweredSaveErrorHoldsNoLaterStage) {
    enum how_t { replaced_by_a_failed_post, taken_down, closed_with_every_screen };
    for (const how_t how : {replaced_by_a_failed_post, taken_down, closed_with_every_screen}) {
        SCOPED_TRACE(how);
        frontend_manager.Shutdown();
        frontend_manager = cUI{};
        start();
        frontend_manager.RequestState(cUI::MainMenu, cUI::None);
        frontend_manager.Update();
        global->game_mode = 0;
        global->arcade_stage = 1;
        ASSERT_NO_FATAL_FAILURE(play_next_stage());
        EXPECT_EQ(held_updates(5), 0);

        frontend_manager.RequestState(cUI::Evaluation, cUI::None);
        frontend_manager.Update();
        ASSERT_EQ(frontend_manager.current_state, cUI::Evaluation);
        const cProfileEventData failed{1, 0, 0};
        event(14, 0, &failed);
        ASSERT_EQ(frontend_manager.dialog->id, "UI::Save/Error");
        switch (how) {
        case replaced_by_a_failed_post:
            frontend_manager.PostLeaderboardScore(9000);
            board->answer(leaderboard_failed);
            ASSERT_EQ(frontend_manager.dialog->id, "UI::Leaderboard/Error");
            answer(r::no);
            break;
        case taken_down: frontend_manager.CloseDialog(); break;
        case closed_with_every_screen: break; // the next stage's start closes it with every screen
        }
        EXPECT_EQ(frontend_manager.IsDialogOpen(), how == closed_with_every_screen);

        ASSERT_NO_FATAL_FAILURE(play_next_stage());
        EXPECT_FALSE(frontend_manager.IsDialogOpen());
        EXPECT_EQ(held_updates(5), 0);
    }

    // Answered, the error held the game until its answer as before.
    const cProfileEventData failed{1, 0, 0};
    event(14, 0, &failed);
    EXPECT_EQ(held_updates(3), 3);
    answer(r::cont);
    EXPECT_EQ(held_updates(3), 0);
}

// Two save errors in a row: the second dialog replaces the first and its answer still ends the hold.
TEST_F(FrontendDialogs, ASecondSaveErrorKeepsTheHoldUntilItsAnswer) {
    start();
    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    frontend_manager.Update();
    global->game_mode = 0;
    global->arcade_stage = 1;
    ASSERT_NO_FATAL_FAILURE(play_next_stage());
    const cProfileEventData failed{1, 0, 0};
    event(14, 0, &failed);
    event(14, 0, &failed);
    EXPECT_EQ(frontend_manager.save_error_user, 0);
    EXPECT_EQ(held_updates(3), 3);
    user().save_now = 0;
    answer(r::retry);
    EXPECT_EQ(user().save_now, 1);
    EXPECT_EQ(held_updates(3), 0);
}

} // namespace
