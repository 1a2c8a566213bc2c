/*
 * Drives the main menu by sending it action hashes and reading back what the frontend does: the
 * open dialog, the requested state and the screen stack. Setup signs a user in and runs one
 * update, so every test starts with the menu created and focused. Dialog answers go in through
 * SendResult and reach the menu as a choice would. The leaderboard test also scripts the service:
 * start_answer is what a start returns at once, and started() delivers a result later.
 */
#include <gtest/gtest.h>

#include "Core/text_database.h"
#include "Frontend/Screens/main_menu_screen.h"
#include "Frontend/leaderboard_choice.h"
#include "Gui/gui_text.h"
#include "Gui/ui_input.h"
#include "screens_fixture.h"

namespace {

namespace r = ui_dialog_result;

class MainMenu : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // Has to be set before start(), since the user_text node looked up by the label test comes
        // from this text.
        extra_children = R"("gui_elem_t": {"name": "change_user", "child": {"gui_text_t": {"name": "user_text"}}})";
        start();
        profile_system->SetActiveUser(0, 0);
        // RequestState only records the wish; the Update after it enters the state, and the menu
        // has the focus from then on.
        frontend_manager.RequestState(cUI::MainMenu, cUI::None);
        frontend_manager.Update();
        ASSERT_NE(main_menu_screen, nullptr);
        ASSERT_TRUE(main_menu_screen->HasFocus());
    }
    static void choose(const char* action) {
        main_menu_screen->OnItemChosen(0, 0, stringhash(action), get_ui_input());
    }
};

// The signed-in player's name under the title, or that nobody is signed in.
TEST_F(MainMenu, TheUserLabelShowsTheName) {
    text_database.tables[0][stringhash("menu:main:logged:title").value] = "Player:";
    text_database.tables[0][stringhash("dialog:start_screen:not_signed_in:label").value] = "Nobody";
    const auto* text = static_cast<const gui_text_t*>(frontend_manager.FindGuiNode("user_text"));
    ASSERT_NE(text, nullptr);
    user().display_name = u"Ann\u00e9";
    frontend_manager.UpdateUserLabel();
    // The name is UTF-16 in the profile and UTF-8 on screen: U+00E9 becomes the two bytes C3 A9. A
    // space joins the title and the name.
    EXPECT_EQ(text->get_text(), "Player: Ann\xc3\xa9");
    EXPECT_EQ(frontend_manager.user_name, "Ann\xc3\xa9");
    user().display_name.clear();
    frontend_manager.UpdateUserLabel();
    EXPECT_EQ(text->get_text(), "Nobody");
}

// Yes to the exit question ends the game through the exit state; No keeps the menu.
TEST_F(MainMenu, ExitGameAsksFirst) {
    choose("exit_game");
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "MainMenu:ExitGame");
    EXPECT_EQ(frontend_manager.dialog->type, 2);
    frontend_manager.dialog->SendResult(r::no);
    EXPECT_EQ(frontend_manager.requested_state, cUI::MainMenu);
    choose("exit_game");
    frontend_manager.dialog->SendResult(r::yes);
    EXPECT_EQ(frontend_manager.requested_state, cUI::Exit);
    frontend_manager.Update();
    EXPECT_EQ(app->state, 0);
}

// The leaderboards: offline a notice; online the screen at once, after the service's start, or the
// failure's texts (a cancelled start says nothing).
TEST_F(MainMenu, TheLeaderboardsNeedTheService) {
    user().state = cPlayerProfile::state_data_loaded; // not signed in to the platform
    choose("initialize_leaderboards");
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "MainMenu/Leaderboards:NotOnline");
    EXPECT_EQ(frontend_manager.dialog->label_text, "dialog:leaderboard_post_offline:label");
    EXPECT_EQ(frontend_manager.dialog->text, "<k/dialog:leaderboard_offline:text>");
    frontend_manager.dialog->SendResult(r::ok);

    // Adds the bit and keeps state_data_loaded, which the plain assignment above had left as the
    // only state.
    user().state |= profile_signed_in_bit;
    choose("initialize_leaderboards");
    EXPECT_EQ(stack_names().back(), "leaderboard_screen");
    frontend_manager.PopScreen();

    // With a pending answer the menu only notes that it waits; the screen opens when started()
    // reports success.
    board->start_answer = leaderboard_pending;
    choose("initialize_leaderboards");
    EXPECT_TRUE(main_menu_screen->waiting_for_leaderboards);
    EXPECT_NE(stack_names().back(), "leaderboard_screen");
    board->started(leaderboard_ok);
    EXPECT_FALSE(main_menu_screen->waiting_for_leaderboards);
    EXPECT_EQ(stack_names().back(), "leaderboard_screen");
    frontend_manager.PopScreen();

    // start_answer is still pending, so both choices here wait first. A cancel ends the wait
    // silently, while code 12 brings up the dialog.
    choose("initialize_leaderboards");
    board->started(leaderboard_cancelled);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    choose("initialize_leaderboards");
    board->started(12);
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "MainMenu/Leaderboards:Initialization_Failed");
    EXPECT_EQ(frontend_manager.dialog->label_text, LeaderboardErrorLabel(12));
    EXPECT_EQ(frontend_manager.dialog->text, std::string("<k/") + LeaderboardErrorText(12) + ">");
    frontend_manager.dialog->SendResult(r::ok);

    // Here the start itself fails, without any started() call, yet the label comes from the same
    // lookup by error code.
    board->start_answer = leaderboard_unavailable;
    choose("initialize_leaderboards");
    EXPECT_EQ(frontend_manager.dialog->label_text, LeaderboardErrorLabel(leaderboard_unavailable));
    frontend_manager.dialog->SendResult(r::ok);

    // Closing while waiting leaves the service.
    board->start_answer = leaderboard_pending;
    choose("initialize_leaderboards");
    // Closing clears the waiting flag, so the late success below finds nobody waiting and must not
    // push the leaderboard.
    frontend_manager.CloseScreen(main_menu_screen);
    EXPECT_FALSE(main_menu_screen->waiting_for_leaderboards);
    board->started(leaderboard_ok);
    EXPECT_NE(stack_names().back(), "leaderboard_screen");
}

} // namespace
