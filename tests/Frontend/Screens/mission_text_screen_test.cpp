#include <gtest/gtest.h>

#include <string>

#include "Core/file_fixture.h"
#include "Core/text_database.h"
#include "Frontend/Screens/credits_screen.h"
#include "Frontend/Screens/mission_text_screen.h"
#include "Game/Scene/attract_demo.h"
#include "Gui/gui_textformatter.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"
#include "screens_fixture.h"

namespace {

std::string text_root(const char* name) {
    return std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {
        "gui_elem_t": {"name": "story_text", "child": {"gui_textformatter_t": {"name": "text_formatter"},
                                                       "gui_elem_t": {"name": "fade_out"}}},
        "gui_texture_t": {"name": "story_portrait"}, "gui_elem_t": {"name": "start_mission_button"},
        "sound_entity_t": {"name": "music", "sound_file": "sounds/music"}}})";
}

class MissionText : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        extra_children = text_root("attracttext_screen") + ", " + text_root("missiontext_screen") +
                         R"(, "gui_creditsscreen_t": {"name": "credits_screen"})";
        start();
        attract = static_cast<cUIMissionTextScreen*>(screen("attracttext_screen"));
        mission = static_cast<cUIMissionTextScreen*>(screen("missiontext_screen"));
        for (const char* key : {"a", "b", "c", "chapter", "in", "out"})
            text_database.tables[0][stringhash((std::string("wall_of_text:") + key).c_str()).value] =
                std::string("text ") + key;
        global->attracttexts = {"a", "b", "c"};
        global->chapter_text = "chapter";
        global->act_monologue_in = "in";
        global->act_monologue_out = "out";
        global->game_mode = 1;
        global->story_stage = 3;
    }
    // The frontend in that state, its text screen pushed as the state's entry does.
    static void enter(int32_t state) {
        frontend_manager.current_state = frontend_manager.requested_state = state;
        frontend_manager.PushScreen(state == cUI::AttractText ? "attracttext_screen" : "missiontext_screen", false);
    }
    static std::string shown(cUIMissionTextScreen* s) { return s->formatter.get()->get_markup(); }
    // Updates while the screen stays in that state; their count.
    static int during(cUIMissionTextScreen* s, int32_t state) {
        int n = 0;
        while (s->state == state && n++ < 2000)
            frontend_manager.Update();
        return n;
    }
    cUIMissionTextScreen* attract = nullptr;
    cUIMissionTextScreen* mission = nullptr;
};

// Three attract texts show 0, 1, 2, 0; each goes back to the start screen when read.
TEST_F(MissionText, TheAttractCursorWraps) {
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        enter(cUI::AttractText);
        seen.push_back(shown(attract));
        during(attract, cUIMissionTextScreen::Opening);
        during(attract, cUIMissionTextScreen::FadeIn);
        during(attract, cUIMissionTextScreen::Reading); // no voice: read at once
        during(attract, cUIMissionTextScreen::FadeOut);
        EXPECT_EQ(frontend_manager.requested_state, cUI::StartScreen);
        frontend_manager.current_state = cUI::StartScreen;
        updates(200);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"text a", "text b", "text c", "text a"}));
}

// Read to its end, the attract text goes on to the demo of the arcade's first stage when the content
// has one (the game is requested, in arcade on easy); skipped by a key it goes back to the start screen.
TEST_F(MissionText, AnAttractTextReadToItsEndGoesOnToTheDemo) {
    scratch_folder_t dir("mission_text_demo");
    dir.write("demos/stage_demo.pad", "10 a\n600 -\n");
    working_folder_t here(dir.path());
    global->stages = {"scenes/prologue", "scenes/stage_demo"};
    for (const bool skipped : {false, true}) {
        SCOPED_TRACE(skipped);
        enter(cUI::AttractText);
        during(attract, cUIMissionTextScreen::Opening);
        if (skipped)
            tap_key(57);
        during(attract, cUIMissionTextScreen::FadeIn);
        during(attract, cUIMissionTextScreen::Reading);
        during(attract, cUIMissionTextScreen::FadeOut);
        EXPECT_EQ(frontend_manager.requested_state, skipped ? cUI::StartScreen : cUI::InGame);
        EXPECT_EQ(attract_demo_running(), !skipped);
        if (!skipped) {
            EXPECT_EQ(global->game_mode, 0);
            EXPECT_EQ(global->arcade_stage, 1);
            EXPECT_EQ(global->difficulty, 0);
            EXPECT_EQ(attract_demo_record().count, 601);
        }
        end_attract_demo();
        frontend_manager.current_state = frontend_manager.requested_state = cUI::StartScreen;
        updates(200);
    }
}

// No attract texts: straight back to the start screen.
TEST_F(MissionText, NoAttractTextsGoBackAtOnce) {
    global->attracttexts.clear();
    enter(cUI::AttractText);
    EXPECT_EQ(frontend_manager.requested_state, cUI::StartScreen);
}

// A voiceless chapter card fades in over 120 updates, holds 3 s, then leads to the monologue or the game.
TEST_F(MissionText, AVoicelessChapterCardHoldsThreeSeconds) {
    for (bool monologue : {true, false}) {
        SCOPED_TRACE(monologue);
        global->act_monologue_in = monologue ? "in" : "";
        enter(cUI::ChapterText);
        EXPECT_EQ(shown(mission), "text chapter");
        during(mission, cUIMissionTextScreen::Opening);
        EXPECT_NEAR(during(mission, cUIMissionTextScreen::FadeIn), 120, 1);
        EXPECT_NEAR(during(mission, cUIMissionTextScreen::Reading), 180, 1);
        during(mission, cUIMissionTextScreen::FadeOut);
        EXPECT_EQ(frontend_manager.requested_state, monologue ? cUI::MonologueText : cUI::InGame);
        frontend_manager.current_state = frontend_manager.requested_state = cUI::StartScreen;
        updates(200);
    }
}

// The closing monologue waits 2 s behind the cover; its voice waits for the fade-in, fades with the
// screen, pauses with the focus; afterwards the evaluation (or the credits on the last stage).
TEST_F(MissionText, TheClosingMonologueAndItsVoice) {
    load_sound("sounds/voiceover_english/story/out");
    enter(cUI::PostStageText);
    EXPECT_EQ(shown(mission), "text out");
    ASSERT_TRUE(mission->voice_channel);
    EXPECT_TRUE(sound_groups.voice->paused());
    during(mission, cUIMissionTextScreen::Opening);
    EXPECT_NEAR(during(mission, cUIMissionTextScreen::Hold), 120, 1);
    during(mission, cUIMissionTextScreen::FadeIn);
    EXPECT_FALSE(sound_groups.voice->paused());
    updates(30);
    EXPECT_EQ(mission->state, cUIMissionTextScreen::Reading) << "while the voice plays";

    mission->OnFocusLost();
    bool paused = false;
    mission->voice_channel.get_paused(&paused);
    EXPECT_TRUE(paused);
    mission->OnFocus();
    mission->voice_channel.get_paused(&paused);
    EXPECT_FALSE(paused);

    tap_key(28);
    EXPECT_EQ(mission->state, cUIMissionTextScreen::FadeOut);
    updates(60);
    float volume = 1.0f;
    mission->voice_channel.get_volume(&volume);
    EXPECT_NEAR(volume, 0.25f, 0.02f);
    during(mission, cUIMissionTextScreen::FadeOut);
    EXPECT_EQ(frontend_manager.requested_state, cUI::Evaluation);
}

// Enter during the fade-in goes straight to the fade-out.
TEST_F(MissionText, EnterSkipsTheFadeIn) {
    enter(cUI::MonologueText);
    during(mission, cUIMissionTextScreen::Opening);
    updates(10);
    tap_key(28);
    EXPECT_EQ(mission->state, cUIMissionTextScreen::FadeOut);
    during(mission, cUIMissionTextScreen::FadeOut);
    EXPECT_EQ(frontend_manager.requested_state, cUI::InGame);
}

// After the last stage's closing text of the normal narration: the credits, from the game.
TEST_F(MissionText, TheLastStageRollsTheCredits) {
    global->story_stage = 7;
    global->story_route = 0;
    enter(cUI::PostStageText);
    during(mission, cUIMissionTextScreen::Opening);
    updates(130);
    tap_key(28);
    during(mission, cUIMissionTextScreen::FadeOut);
    ASSERT_NE(credits_screen_object, nullptr);
    EXPECT_TRUE(credits_screen_object->from_game);
    EXPECT_EQ(stack_names().back(), "credits_screen");
}

} // namespace
