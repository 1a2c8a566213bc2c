#include <gtest/gtest.h>

#include "Frontend/Screens/start_screen.h"
#include "screens_fixture.h"

namespace {

using StartScreen = ScreensTest;
namespace r = ui_dialog_result;

// With attract texts the screen gives up after a minute alone and the attract text follows; pad
// activity restarts the minute, keys do not; without attract texts it waits for ever.
TEST_F(StartScreen, AMinuteAloneLeadsToTheAttractText) {
    start();
    ASSERT_NE(start_screen, nullptr);
    EXPECT_EQ(start_screen->phase, cUIStartScreen::phase_waiting);
    start_screen->idle_timer = 59.0f;
    updates(120);
    EXPECT_EQ(frontend_manager.current_state, cUI::StartScreen); // no attract texts

    global->attracttexts = {"attract:one"};
    start_screen->idle_timer = 30.0f;
    get_pad(-1)->connected = true;
    get_pad(-1)->axes[0] = 100; // a stick, not a press
    frontend_manager.Update();
    EXPECT_LT(start_screen->idle_timer, 1.0f);
    get_pad(-1)->axes[0] = 0;
    start_screen->idle_timer = 30.0f;
    input->keyboard.keys[30] = 0x80;
    frontend_manager.Update();
    EXPECT_GT(start_screen->idle_timer, 30.0f);
    input->keyboard.keys[30] = 0;

    start_screen->idle_timer = 59.99f;
    frontend_manager.Update();
    EXPECT_EQ(start_screen->phase, cUIStartScreen::phase_closing);
    EXPECT_FALSE(frontend_manager.music_wanted);
    updates(130); // the fade out
    EXPECT_EQ(frontend_manager.current_state, cUI::AttractText);
    EXPECT_EQ(start_screen->phase, cUIStartScreen::phase_idle);
}

// Enter binds the keyboard's player unless the merged pad belongs to another user.
TEST_F(StartScreen, EnterBindsThePlayerOfUserZeroOnly) {
    start();
    get_pad(-1)->user = 1;
    tap_key(28);
    EXPECT_EQ(frontend_manager.requested_state, cUI::StartScreen);
    EXPECT_EQ(frontend_report->menu_sounds[0], 0u);
    get_pad(-1)->user = 0;
    tap_key(28);
    EXPECT_EQ(frontend_report->menu_sounds[0], 1u);
    EXPECT_EQ(frontend_manager.current_state, cUI::MainMenu);
    EXPECT_EQ(stack_names(), (std::vector<std::string>{"start_screen", "main_menu"}));
    EXPECT_EQ(profile_system->active_user, 0);
    EXPECT_EQ(user().pad_index, 0);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
}

// A press while the data loads shows the waiting notice; the data's arrival hands over.
TEST_F(StartScreen, APressWhileTheDataLoadsWaitsForIt) {
    start();
    user().state = 0;
    tap_key(57);
    EXPECT_EQ(start_screen->phase, cUIStartScreen::phase_loading);
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "StartMenu:PleaseWait");
    EXPECT_EQ(frontend_manager.dialog->type, 4);
    EXPECT_TRUE(start_screen->HasFocus()); // it hears the profile events
    updates(5);
    EXPECT_EQ(frontend_manager.current_state, cUI::StartScreen);

    frontend_manager.OnProfileEvent(13, 1, nullptr); // another user
    EXPECT_EQ(start_screen->phase, cUIStartScreen::phase_loading);
    user().state = cPlayerProfile::state_data_loaded;
    const cProfileEventData loaded{1, 1, 0};
    frontend_manager.OnProfileEvent(13, 0, &loaded);
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(start_screen->phase, cUIStartScreen::phase_idle);
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.current_state, cUI::MainMenu);
}

// Offline: the notice, with the main menu opening behind it (without the focus).
TEST_F(StartScreen, OfflineTheMainMenuOpensBehindTheNotice) {
    platform_signed_in = 0;
    start();
    tap_key(28);
    EXPECT_EQ(frontend_manager.current_state, cUI::MainMenu);
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "StartMenu:NotOnline");
    EXPECT_EQ(frontend_manager.dialog->type, 1);
    EXPECT_EQ(stack_names(), (std::vector<std::string>{"start_screen", "main_menu"}));
    EXPECT_FALSE(frontend_manager.FindScreen("main_menu")->HasFocus());
    frontend_manager.dialog->SendResult(r::ok);
    EXPECT_TRUE(frontend_manager.FindScreen("main_menu")->HasFocus());
}

// Broken data is reported once and saved again at once.
TEST_F(StartScreen, BrokenDataIsReportedAndSavedAgain) {
    start();
    user().data_broken = 1;
    tap_key(28);
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "StartMenu:ProfileDataBroken");
    EXPECT_EQ(user().data_broken, 0);
    EXPECT_EQ(user().save_now, 1);
    EXPECT_EQ(frontend_manager.current_state, cUI::MainMenu);
}

// The screen fades in by fading its covering texture out; the pulse drives the text.
TEST_F(StartScreen, TheFadeTextureCoversWhatIsNotYetShown) {
    root_children["start_screen"] = R"("gui_texture_t": {"name": "fade_texture"}, "gui_text_t": {"name": "start_text"})";
    start();
    gui_elem_t* fade = start_screen->fade_node.get();
    ASSERT_NE(fade, nullptr);
    start_screen->SetAlpha(0.25f);
    EXPECT_FLOAT_EQ(fade->get_color().w, 0.75f);
    ASSERT_NE(start_screen->text_node.get(), nullptr);
    const float before = start_screen->pulse;
    frontend_manager.Update();
    EXPECT_FLOAT_EQ(start_screen->pulse, before + 0.1f);
    EXPECT_FLOAT_EQ(start_screen->text_node.get()->get_color().w, (std::sin(start_screen->pulse) + 1.0f) * 0.5f);
}

} // namespace
