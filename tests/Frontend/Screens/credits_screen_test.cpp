#include <gtest/gtest.h>

#include <string>

#include "Core/locale.h"
#include "Frontend/Screens/credits_screen.h"
#include "Gui/Widgets/gui_screen.h"
#include "Gui/gui_scene.h"
#include "screens_fixture.h"

namespace {

class Credits : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        extra_children = R"("gui_creditsscreen_t": {"name": "credits_screen", "child": {"gui_elem_t": {"name": "text"},
                "sound_entity_t": {"name": "music", "sound_file": "sounds/music"}}},
            "gui_menu_t": {"name": "ingame_menu", "child": {"gui_elem_t": {"name": "menuitems"}}})";
        scene = start();
        credits = credits_screen_object;
        ASSERT_NE(credits, nullptr);
        values = static_cast<gui_creditsscreen_t*>(frontend_manager.FindGuiNode("credits_screen"));
    }
    void open(float start, float wait, float end, float speed, float acceleration) {
        values->start_offset = start;
        values->wait_time = wait;
        values->end_offset = end;
        values->speed = speed;
        values->wait_acceleration = acceleration;
        frontend_manager.PushScreen("credits_screen", false);
    }
    // Updates until the fade-out starts; the count of them.
    int until_fade() {
        int n = 0;
        while (credits->fade_out < 0.0f && n < 10000) {
            frontend_manager.Update();
            ++n;
        }
        return n;
    }
    gui_scene_t* scene = nullptr;
    cUICreditsScreen* credits = nullptr;
    gui_creditsscreen_t* values = nullptr;
};

// Without a hold the text rolls past its end, then fades out for a second and closes.
TEST_F(Credits, RollsPastTheEndThenFades) {
    open(100, 0, 0, 60, 50);
    frontend_manager.Update();
    EXPECT_TRUE(frontend_manager.credits_active);
    EXPECT_EQ(credits->scroll_state, cUICreditsScreen::RollingWithoutStop);
    until_fade();
    EXPECT_LT(credits->y, 0.0f);
    EXPECT_GT(credits->y, -2.0f);
    int n = 0;
    while (credits->IsOpen() && n++ < 200)
        frontend_manager.Update();
    EXPECT_NEAR(n, 60, 1) << "a second";
    updates(130);
    EXPECT_FALSE(credits->IsBound());
    EXPECT_FALSE(frontend_manager.credits_active);
    EXPECT_EQ(current_locale->credits_text_mode, 0);
}

// Speed 100 braking at 50 stops exactly at the end after two seconds of braking from y 100.
TEST_F(Credits, BrakesToAHaltOnTheEnd) {
    open(200, 1, 0, 100, 50);
    EXPECT_FLOAT_EQ(credits->brake_y, 100.0f);
    int n = 0;
    while (credits->scroll_state == cUICreditsScreen::Rolling && n++ < 1000)
        frontend_manager.Update();
    EXPECT_NEAR(credits->y, 100.0f, 2.0f);
    n = 0;
    while (credits->scroll_state == cUICreditsScreen::Braking && n++ < 1000)
        frontend_manager.Update();
    EXPECT_NEAR(n, 120, 2);
    EXPECT_EQ(credits->scroll_state, cUICreditsScreen::Holding);
    EXPECT_FLOAT_EQ(credits->y, 0.0f);
    EXPECT_NEAR(until_fade(), 60, 1);
}

// No braking acceleration: the text cannot stop, so it rolls past its end.
TEST_F(Credits, NoAccelerationRollsWithoutAStop) {
    open(10, 2, 0, 60, 0);
    EXPECT_EQ(credits->scroll_state, cUICreditsScreen::RollingWithoutStop);
    until_fade();
    EXPECT_LT(credits->y, 0.0f);
}

// A skip fades out at once; a second during the fade changes nothing.
TEST_F(Credits, ASkipDuringTheFadeIsIgnored) {
    open(500, 0, -1000, 10, 0);
    updates(130);
    tap_key(28);
    ASSERT_GT(credits->fade_out, 0.0f);
    updates(10);
    const float fade = credits->fade_out;
    tap_key(1);
    EXPECT_LT(credits->fade_out, fade);
}

// From the game: no fade-in, and the evaluation once closed.
TEST_F(Credits, FromTheGameLeadsToTheEvaluation) {
    scene->ingame = 1;
    credits->SetFromGame();
    open(500, 0, -1000, 10, 0);
    frontend_manager.Update();
    EXPECT_FLOAT_EQ(credits->progress, 0.0f) << "open at once";
    tap_key(28);
    updates(61);
    for (int i = 0; i < 300 && credits->IsBound(); ++i)
        frontend_manager.Update();
    EXPECT_EQ(frontend_manager.requested_state, cUI::Evaluation);
    EXPECT_FALSE(credits->from_game);
}

// With the in-game menu pushed over them the credits close themselves and the menu stays.
TEST_F(Credits, TheirFadeClosesThemUnderAMenu) {
    open(500, 0, -1000, 10, 0);
    updates(130);
    tap_key(28);
    frontend_manager.PushScreen("ingame_menu", false);
    updates(70);
    EXPECT_FALSE(credits->IsOpen());
    ASSERT_FALSE(frontend_manager.stack.empty());
    EXPECT_EQ(frontend_manager.stack.back()->name, "ingame_menu");
    EXPECT_TRUE(frontend_manager.stack.back()->IsOpen());
}

// While the text rolls, Enter and Esc each skip to the fade-out at once.
TEST_F(Credits, EnterOrEscSkipsTheRoll) {
    for (int scan : {28, 1}) {
        open(500, 0, -1000, 10, 0);
        updates(130);
        ASSERT_EQ(credits->scroll_state, cUICreditsScreen::RollingWithoutStop) << scan;
        ASSERT_LT(credits->fade_out, 0.0f) << scan;
        tap_key(scan);
        EXPECT_GT(credits->fade_out, 0.0f) << scan;
        updates(160);
        EXPECT_FALSE(credits->IsOpen()) << scan;
    }
}

} // namespace
