/*
 * Drives the game screen through its phases and checks what it does to the picture, the sound and
 * the frontend. A stage begins in Blackout or straight in FadeIn and goes on to Playing; an end
 * leads through FadeOut either to WaitingForRestart, from where the stage begins again, or to
 * Idle, with the hand-over to the frontend made. The tests step the screen frame by frame, 60 to
 * the second, play the stage's part by setting its fields, and read the screen's requests from the
 * recorder fe.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "App/application.h"
#include "Core/file_fixture.h"
#include "Game/Scene/attract_demo.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/Scene/game_modes.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "hud_fixture.h"

namespace {

// Esc newly pressed this frame.
struct esc_press_t {
    keyboard_state_t keys;
    ui_input_t in;
    esc_press_t() {
        keys.keys[1] = 0x80;
        // The input points into this same object, so an esc_press_t has to stay where it was made:
        // a copy's input would still point at the first object's keys.
        in.keyboard = &keys;
    }
};

} // namespace

TEST_F(HudTest, TheScreenIsAnInstantFadeStackScreenWithoutCoversAndItsOwnMusicPausingBit) {
    EXPECT_EQ(screen->flags, 0xA3u);
    EXPECT_EQ(game_screen, screen.get());
    EXPECT_NE(screen->pause_bit, 0u);
    EXPECT_EQ(screen->end_kind, cUIGameScreen::EndNone);
    // The destructor has to clear the global pointer, or game_screen would be left pointing at a
    // freed screen.
    screen.reset();
    EXPECT_EQ(game_screen, nullptr);
}

TEST_F(HudTest, AStoryStageOpensInTheBlackoutThenFadesInAtItsSpeed) {
    globals->game_mode = 1;
    globals->story_stage = 2;
    globals->story_stage_blackout_time = 0.5f;
    globals->gamescreen_fadein_time = 1.0f;
    globals->stage_fadein_speedmultiplier = 2.0f;
    open();
    EXPECT_EQ(screen->phase, cUIGameScreen::Blackout);
    EXPECT_EQ(alpha(node("start_fade_texture")), 1.0f);
    // 0.5 seconds at 60 frames a second are 30 frames; the margin of one is for time steps added
    // up in float.
    EXPECT_NEAR(frames_in_phase(), 30, 1);
    EXPECT_EQ(screen->phase, cUIGameScreen::FadeIn);
    // 1 / (1/120 x 2) frames of fade-in.
    EXPECT_NEAR(frames_in_phase(), 60, 1);
    EXPECT_EQ(screen->phase, cUIGameScreen::Playing);
    EXPECT_FALSE(node("start_fade_texture")->is_visible());
    EXPECT_EQ(master_volume(), 1.0f);

    // An arcade stage, and a story stage restarted at a checkpoint, fade in at once; versus at 10.
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        // Pass 0 is arcade, pass 1 the story stage 2 that opened in the blackout above, now with
        // restarting_at_checkpoint set, and pass 2 versus. At a speed of 10 the fade takes 1 /
        // (1/120 x 10) = 12 frames.
        globals->game_mode = c == 1 ? 1 : 0;
        globals->restarting_at_checkpoint = c == 1;
        globals->multi_mode = c == 2 ? 2 : 0;
        screen->BeginStage();
        EXPECT_EQ(screen->phase, cUIGameScreen::FadeIn);
        EXPECT_NEAR(frames_in_phase(), c == 2 ? 12 : 60, 1);
    }
}

TEST_F(HudTest, StartOrEscOpensTheMenuOnceWhileTheStageRunsAndNeverInTheFades) {
    globals->game_mode = 1;
    globals->story_stage = 2;
    open();
    ASSERT_EQ(screen->phase, cUIGameScreen::Blackout);
    // Kept to show further down that the blackout counts on while the screen has no focus.
    const float timer = screen->phase_timer;
    esc_press_t esc;
    frames(1, esc.in);
    EXPECT_EQ(fe.pushed, std::vector<std::string>{"ingame_menu"});
    EXPECT_EQ(fe.sounds, std::vector<int32_t>{1});
    // The menu is open: a second press pushes nothing; the blackout runs on without focus.
    screen->LoseFocus();
    frames(1, esc.in);
    // frames() hands no input to a screen without focus, so the handler is called directly; what
    // refuses the press here is the open menu.
    screen->HandleInput(esc.in);
    EXPECT_EQ(fe.pushed.size(), 1u);
    EXPECT_LT(screen->phase_timer, timer);
    // The fade-in stands still without focus.
    while (screen->phase == cUIGameScreen::Blackout)
        frames(1);
    const float fade = screen->phase_timer;
    frames(10);
    EXPECT_EQ(screen->phase_timer, fade);

    // In the fade-out and while a restart waits, the keys do nothing.
    fe.menu_open = false;
    screen->GiveFocus();
    for (int32_t phase : {cUIGameScreen::FadeOut, cUIGameScreen::WaitingForRestart}) {
        // The phase is set by hand, with the menu closed and the focus given back, so the phase
        // alone is left to refuse the press.
        screen->phase = phase;
        screen->HandleInput(esc.in);
    }
    pad_state_t pad;
    pad.buttons = 1u << 4;
    ui_input_t start;
    start.pad = &pad;
    screen->phase = cUIGameScreen::Playing;
    screen->HandleInput(start);
    // One push came from the blackout and one from Start just now; the two refused phases added
    // none.
    EXPECT_EQ(fe.pushed.size(), 2u);
}

TEST_F(HudTest, ARestartFadesOutInSixtyFocusedFramesAndOtherEndsInOneHundredTwenty) {
    open();
    frames_in_phase();
    ASSERT_EQ(screen->phase, cUIGameScreen::Playing);
    screen->RestartStage(false);
    EXPECT_NE(fe.state.audio_pause_mask & screen->pause_bit, 0u) << "held from the request on";
    EXPECT_EQ(fe.saves, std::vector<bool>{false});
    frames(1);
    ASSERT_EQ(screen->phase, cUIGameScreen::FadeOut);
    EXPECT_EQ(screen->end_kind, cUIGameScreen::EndRestart);
    frames(30);
    // The volume comes down with the fade: after 30 of 60 frames it is at 1 - 30/60 = 0.5. The
    // tolerance covers the single frame stepped before.
    EXPECT_NEAR(master_volume(), 0.5f, 0.02f);
    screen->LoseFocus();
    frames(50);
    EXPECT_EQ(screen->phase, cUIGameScreen::FadeOut) << "unfocused frames do not count";
    screen->GiveFocus();
    // The 50 unfocused frames stay out of the sum: the 30 before them and the ones from here on
    // make up the 60.
    EXPECT_NEAR(30 + frames_in_phase(), 60, 1);
    EXPECT_EQ(screen->phase, cUIGameScreen::WaitingForRestart);
    EXPECT_EQ(alpha(node("fade_texture")), 1.0f);
    EXPECT_EQ(application->post_color, float4(0, 0, 0, 1));
    // The picture stays black while the restart waits, but the volume is already back at full.
    EXPECT_EQ(master_volume(), 1.0f);
    EXPECT_TRUE(stage->restart_requested);

    // Beginning the stage by hand leaves the wait, and frames_in_phase() runs the fade-in to its
    // end, so ExitGame() starts its longer fade from Playing.
    screen->BeginStage();
    frames_in_phase();
    screen->ExitGame();
    EXPECT_NEAR(frames_in_phase(), 120, 1);
    EXPECT_EQ(screen->phase, cUIGameScreen::Idle);
    EXPECT_EQ(fe.states, std::vector<int32_t>{14});
    EXPECT_EQ(skip_next_render, 1);
    // The hand-over sets this global and TearDown() does not clear it, so it would carry over into
    // the next test.
    skip_next_render = 0;
}

TEST_F(HudTest, AStageRestartWaitsForTheStageThenOneFrameMoreThenBeginsAgain) {
    globals->game_mode = 1;
    globals->story_stage = 2;
    open();
    // A story stage has both the blackout and the fade-in to go through; a single
    // frames_in_phase() would stop after the first.
    while (screen->phase != cUIGameScreen::Playing)
        frames(1);
    stage->time_left = 3.0f;
    screen->RestartStage(true);
    EXPECT_TRUE(stage->restart_from_checkpoint);
    while (screen->phase != cUIGameScreen::WaitingForRestart)
        frames(1);
    // As long as restart_requested stands, more frames change nothing. frames() steps the screen
    // and not the stage, so nothing clears the request here.
    frames(5);
    EXPECT_EQ(screen->phase, cUIGameScreen::WaitingForRestart);
    stage->restart_requested = false; // the stage restarted itself
    frames(1);
    EXPECT_EQ(screen->phase, cUIGameScreen::WaitingForRestart) << "one frame more";
    frames(1);
    EXPECT_EQ(screen->phase, cUIGameScreen::FadeIn) << "a checkpoint restart skips the blackout";
    EXPECT_EQ(fe.state.audio_pause_mask, 0u) << "the game runs and sounds again";
    EXPECT_EQ(application->post_color, float4(1, 1, 1, 1));
    EXPECT_FALSE(node("fade_texture")->is_visible());
}

// The hand-over by end kind.
TEST_F(HudTest, TheHandOverLeadsEachEndWhereItBelongs) {
    // One way to end a game: set_up alters a fresh session, end calls the screen, and the rest is
    // what the recorder must hold afterwards. states are the frontend states requested,
    // start_games the arguments given to start_game, and returns those given to
    // return_to_main_menu.
    struct row_t {
        const char* what;
        std::function<void(HudTest&)> set_up;
        std::function<void(cUIGameScreen&)> end;
        std::vector<int32_t> states;
        std::vector<bool> start_games;
        std::vector<int32_t> returns;
        bool credits;
    };
    // Route and current stage are what the first two completion rows turn on: route 1 with current
    // stage 8 leads to the credits, route 0 with the same stage to state 8.
    const auto story = [](HudTest& t, int32_t route, int32_t current) {
        t.globals->game_mode = 1;
        t.globals->story_stage = 3;
        t.globals->story_route = route;
        t.saved_run.current_stage = current;
    };
    // The lists are compared whole, so a row also fails when the screen asks for something besides
    // the expected step; an empty list means that the hook must not be called.
    const row_t rows[] = {
        {"campaign restart, arcade", [](HudTest& t) { t.globals->arcade_stage = 3; },
         [](cUIGameScreen& s) { s.RestartCampaign(); }, {}, {false}, {}, false},
        {"stage completed, credits", [&](HudTest& t) { story(t, 1, 8); }, [](cUIGameScreen& s) { s.OnStageCompleted(); },
         {}, {}, {}, true},
        {"stage completed, monologue", [&](HudTest& t) { story(t, 0, 8); },
         [](cUIGameScreen& s) { s.OnStageCompleted(); }, {8}, {}, {}, false},
        {"stage completed, prologue", [&](HudTest& t) {
             story(t, 0, 0);
             // story() has just set stage 3, and the prologue is stage 0, so this has to come
             // after it.
             t.globals->story_stage = 0;
             // Cleared so that the monologue does not come first, as it does in the row above that
             // expects state 8.
             t.globals->act_monologue_out.clear();
         },
         [](cUIGameScreen& s) { s.OnStageCompleted(); }, {}, {true}, {}, false},
        {"stage completed, challenge", [](HudTest& t) {
             t.globals->challenge_flag = true;
             t.globals->act_monologue_out.clear();
         },
         [](cUIGameScreen& s) { s.OnStageCompleted(); }, {10}, {}, {}, false},
        {"stage completed, arcade", [](HudTest& t) { t.globals->act_monologue_out.clear(); },
         [](cUIGameScreen& s) { s.OnStageCompleted(); }, {9}, {}, {}, false},
        {"game over, notices", [](HudTest& t) { t.notices.Add({1, 0}); },
         [](cUIGameScreen& s) { s.QuitAfterGameOver(); }, {11}, {}, {}, false},
        {"game over, challenge", [](HudTest& t) { t.globals->challenge_flag = true; },
         [](cUIGameScreen& s) { s.QuitAfterGameOver(); }, {}, {}, {0}, false},
        {"game over", [](HudTest&) {}, [](cUIGameScreen& s) { s.QuitAfterGameOver(); }, {3}, {}, {}, false},
        {"exit, versus", [](HudTest& t) { t.globals->multi_mode = 2; }, [](cUIGameScreen& s) { s.ExitToMainMenu(); },
         {}, {}, {1}, false},
        {"exit, challenge", [](HudTest& t) { t.globals->challenge_flag = true; },
         [](cUIGameScreen& s) { s.ExitToMainMenu(); }, {}, {}, {0}, false},
        {"exit", [](HudTest&) {}, [](cUIGameScreen& s) { s.ExitToMainMenu(); }, {3}, {}, {}, false},
    };
    open();
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.what);
        // Only the fields part is assigned, so the object stays where it is: globals and the
        // game's own pointer remain good while the fields go back to their defaults.
        static_cast<kdr_global_data_fields_t&>(*globals) = kdr_global_data_fields_t{};
        globals->game_mode = 0;
        globals->arcade_stage = 2;
        saved_run = cSavedRun{};
        notices.Clear();
        // Assigned in place, so the hooks and frontend_state still point into fe. It also drops
        // the attached HUD scene; the screen was opened on it before the loop and runs on without
        // it.
        fe = hud_frontend_t{};
        row.set_up(*this);
        screen->BeginStage();
        frames_in_phase();
        row.end(*screen);
        // The fade-out of such an end takes 120 frames, so 200 are enough; the cap keeps a screen
        // that fails to reach Idle from hanging the test.
        for (int i = 0; i < 200 && screen->phase != cUIGameScreen::Idle; ++i)
            frames(1);
        EXPECT_EQ(screen->phase, cUIGameScreen::Idle);
        EXPECT_EQ(fe.states, row.states);
        EXPECT_EQ(fe.start_games, row.start_games);
        EXPECT_EQ(fe.main_menu_returns, row.returns);
        EXPECT_EQ(fe.credits_from_game, row.credits);
        EXPECT_EQ(fe.pushed, row.credits ? std::vector<std::string>{"credits_screen"} : std::vector<std::string>{});
        EXPECT_EQ(application->post_color, float4(0, 0, 0, 1));
    }
    // The fields are reset at the top of the loop, so this sees what the last row, the plain exit,
    // left behind.
    EXPECT_EQ(globals->continues, -1) << "an exit to the menu spends the continues";
    skip_next_render = 0;
}

// The attract demo plays by itself: the players' own input, its record's end or the stage's end (game
// over, completion) fade it out back to the start screen; Esc opens no menu, and nothing is recorded.
TEST_F(HudTest, TheAttractDemoEndsAtAPressItsRecordsEndOrTheStagesEnd) {
    scratch_folder_t dir("hud_attract_demo");
    // The record's last entry is at 299, so the cursor value 300 used below is past its end.
    dir.write("demos/reef.pad", "0 a\n299 -\n");
    working_folder_t here(dir.path());
    // The scene scenes/reef takes its record from demos/reef.pad under the working folder, so the
    // scratch folder has to be made the working folder first.
    ASSERT_TRUE(load_attract_demo("scenes/reef"));
    open();
    // Plays a fresh demo up to Playing, lets it run five frames, applies the given end and waits
    // for the hand-over. A failed ASSERT leaves only this lambda, so the later ends are still
    // tried.
    const auto ends = [&](const char* what, const std::function<void()>& end) {
        SCOPED_TRACE(what);
        fe = hud_frontend_t{};
        start_attract_demo();
        // Put back before the stage begins: the cursor of 300 or the game over left by an earlier
        // call would end this demo too soon.
        stage->attract_cursor = 0;
        stage->game_over = 0;
        screen->BeginStage();
        frames_in_phase();
        ASSERT_EQ(screen->phase, cUIGameScreen::Playing);
        frames(5);
        EXPECT_EQ(screen->phase, cUIGameScreen::Playing) << "nothing ends it yet";
        end();
        for (int i = 0; i < 200 && screen->phase != cUIGameScreen::Idle; ++i)
            frames(1);
        EXPECT_EQ(screen->phase, cUIGameScreen::Idle);
        EXPECT_EQ(screen->end_kind, cUIGameScreen::EndAttractDemo);
        EXPECT_EQ(fe.states, std::vector<int32_t>{1});
        EXPECT_TRUE(fe.pushed.empty()) << "no in-game menu, no continue screen";
        EXPECT_FALSE(attract_demo_running());
    };
    esc_press_t esc;
    ends("a key", [&] { frames(1, esc.in); });
    ends("the record's end", [&] { stage->attract_cursor = 300; });
    ends("game over", [&] { stage->game_over = 1; });
    // Read before the last end, because completing a stage in a real run can set flags in the
    // progress record, which the demo must leave as they were.
    const uint32_t completed = progress_data().words[0];
    ends("the stage completed", [&] { screen->OnStageCompleted(); });
    EXPECT_EQ(progress_data().words[0], completed) << "the demo completes nothing";
    stage->game_over = 0;
    skip_next_render = 0;
}

TEST_F(HudTest, ACampaignRestartOnTheFirstStageIsAStageRestartWithTheContinuesBack) {
    open();
    globals->arcade_stage = 1;
    globals->arcade_round = 1;
    globals->continues_at_start = 5;
    globals->continues = 2;
    // Arcade stage 1 is the first, so there is no earlier stage to go back to: restart_campaign
    // stays unset, continues goes from 2 back to continues_at_start, 5, and the screen takes the
    // way of a stage restart.
    screen->RestartCampaign();
    EXPECT_FALSE(screen->restart_campaign);
    EXPECT_EQ(globals->continues, 5);
    EXPECT_EQ(globals->arcade_round, 0);
    // Either outcome stops the loop, so a wrong hand-over to Idle fails the check below instead of
    // looping for ever.
    while (screen->phase != cUIGameScreen::WaitingForRestart && screen->phase != cUIGameScreen::Idle)
        frames(1);
    EXPECT_EQ(screen->phase, cUIGameScreen::WaitingForRestart);
    EXPECT_TRUE(fe.start_games.empty());

    // A story run past its first stage starts again from it, captured into the saved run.
    globals->game_mode = 1;
    globals->story_stage = 4;
    saved_run.first_stage = 2;
    saved_run.current_stage = 4;
    stage->restart_requested = false;
    // With the request cleared, the wait lasts one frame more and the stage begins on the next;
    // three frames thus bring the screen out of WaitingForRestart before the new request.
    frames(3);
    screen->RestartCampaign();
    EXPECT_TRUE(screen->restart_campaign);
    while (screen->phase != cUIGameScreen::Idle)
        frames(1);
    EXPECT_EQ(globals->story_stage, 2);
    EXPECT_EQ(saved_run.current_stage, 2);
    EXPECT_EQ(fe.start_games, std::vector<bool>{false});
}

TEST_F(HudTest, AStageCompletedWithHalfASecondLeftSetsTheCloseCallFlagAndTheWorldRuns) {
    open();
    frames_in_phase();
    // The limit is inclusive: 0.5 is exact in float and sets the flag, 0.51 does not. The progress
    // is made new in each pass so that neither sees the other's flag.
    for (float t : {0.51f, 0.5f}) {
        SCOPED_TRACE(t);
        progress = kdr_progress_data_t{};
        stage->time_at_start = t;
        screen->OnStageCompleted();
        EXPECT_EQ(progress.test_flag(20), t <= 0.5f);
        EXPECT_EQ(screen->phase, cUIGameScreen::FadeOut);
        EXPECT_EQ(fe.state.audio_pause_mask, 0u) << "the world keeps running under the fade";
    }
    // Story mode with the alternative narration on the last stage captures nothing and skips the test.
    globals->game_mode = 1;
    globals->story_stage = 7;
    globals->story_route = 1;
    saved_run.current_stage = 8;
    // A marker that stays at 77 only if no capture writes over it. time_at_start is still 0.5 from
    // the loop, so flag 20 would be set if the close call were tested here.
    saved_run.score = 77;
    progress = kdr_progress_data_t{};
    screen->OnStageCompleted();
    EXPECT_FALSE(progress.test_flag(20));
    EXPECT_EQ(saved_run.score, 77u);
    EXPECT_EQ(saved_run.current_stage, 9);
}

TEST_F(HudTest, TheMenuShowsTheStageInfo) {
    open();
    // 10800 + 1500 + 7 = 12307 seconds, which the menu shows as 03:25:07.
    progress.words[kdr_progress_data_t::play_seconds_word] = 3 * 3600 + 25 * 60 + 7;
    globals->difficulty = 2;
    struct row_t {
        int32_t mode, multi, stage, boss;
        bool challenge;
        const char* label;
        const char* key;
    } rows[] = {
        {1, 0, 3, -1, false, "stageinfo:stage:label", "stage:iii:short"},
        {0, 0, 0, 4, false, "stageinfo:boss:label", "boss:tsuchigumo:name"},
        {0, 0, 3, -1, true, "stageinfo:stage:label", "challenge:evade_01:name"},
        {0, 2, 5, -1, false, "stageinfo:stage:label", "versus:versus_3:name"},
        {0, 0, 1, -1, false, "stageinfo:stage:label", "stage:moneta_point"},
        {0, 0, 99, -1, false, "stageinfo:stage:label", ""},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.key);
        globals->game_mode = r.mode;
        globals->multi_mode = r.multi;
        // Both stage fields take the row's number, so the row holds whichever of the two the
        // screen reads in that mode.
        globals->story_stage = globals->arcade_stage = r.stage;
        globals->boss_index = r.boss;
        globals->challenge_flag = r.challenge;
        // The recorded push marks the menu as open, and an open menu is not pushed again, so it is
        // closed before each row.
        fe.menu_open = false;
        screen->OpenIngameMenu();
        EXPECT_EQ(text_of(node("stage_label")), r.label);
        // The text is the key itself. Stage 99 has no name and gives an empty key, which still
        // differs from the "?" that text_of() returns for a missing node.
        EXPECT_EQ(text_of(node("stage")), r.key);
        EXPECT_EQ(text_of(node("difficulty")), "difficulty:hard");
        EXPECT_EQ(text_of(node("total_playtime")), "03:25:07");
    }
    EXPECT_EQ(fe.pushed.size(), std::size(rows));
    screen->OpenIngameMenu();
    EXPECT_EQ(fe.pushed.size(), std::size(rows)) << "never pushed while open";
    // The prologue hides the play time.
    fe.menu_open = false;
    globals->game_mode = 1;
    globals->story_stage = 0;
    screen->OpenIngameMenu();
    EXPECT_FALSE(node("total_playtime")->is_visible());
    EXPECT_FALSE(node("total_playtime_label")->is_visible());
}

TEST_F(HudTest, TheSlotsFollowTheSettingsTheFocusAndTheWidgets) {
    // Set before open(), which applies the settings: 2 in the filter field gives final_filter_mode
    // 1, and the shake bit turns on the camera's shake, set to false below so that the change
    // shows.
    settings.options = (settings.options & ~cProfileSettings::art_filter_mask) | (2u << 7) | cProfileSettings::screen_shake_bit;
    fe.state.focus_lost = true;
    auto camera = std::make_unique<kelodrav_camera_t>();
    set_current_camera(camera.get());
    camera->shake_enabled = false;
    open();
    EXPECT_EQ(application->final_filter_mode, 1);
    EXPECT_TRUE(camera->shake_enabled);
    EXPECT_EQ(fe.pushed.size(), 1u) << "opened at once on a lost focus";
    // The camera belongs to this test, so the global must let go of it before it is freed.
    set_current_camera(nullptr);

    // A signed-out user and a profile's pause request each open the menu by themselves; the fresh
    // fe carries neither the lost focus nor an open menu over from before.
    for (int c = 0; c < 2; ++c) {
        fe = hud_frontend_t{};
        if (c == 0)
            fe.signed_out = true;
        else
            fe.pause_request = true;
        screen->OnOpen();
        EXPECT_EQ(fe.pushed.size(), 1u) << c;
    }

    // The overlay opens the menu while the stage runs, not during a stage swap's switch.
    fe = hud_frontend_t{};
    screen->phase = cUIGameScreen::Playing;
    // A pending scene switch refuses the overlay although the phase is Playing. It is taken back
    // before the next two calls, so that those are refused for their own reasons: the overlay
    // going away, and the fade-out.
    application->pending_scene_index = 1;
    screen->OnSystemOverlay(true);
    application->pending_scene_index = application_t::no_switch;
    screen->OnSystemOverlay(false);
    screen->phase = cUIGameScreen::FadeOut;
    screen->OnSystemOverlay(true);
    EXPECT_TRUE(fe.pushed.empty());
    screen->phase = cUIGameScreen::FadeIn;
    screen->OnSystemOverlay(true);
    EXPECT_EQ(fe.pushed.size(), 1u);

    EXPECT_FALSE(screen->CountsAsActivity());
    screen->ShowPrologueRouteSelector(7);
    EXPECT_TRUE(screen->CountsAsActivity());
    // Closed before the instruction opens, so that each of the two panels is seen to count as
    // activity alone.
    screen->route_selector.Close();
    globals->story_route = 0;
    screen->ShowPrologueInstruction(0);
    EXPECT_TRUE(screen->CountsAsActivity());
    screen->instruction_panel.Close();

    gui_elem_t* root = node("game_screen");
    // A marker value: the screen's own SetAlpha(1) must not reach the root node.
    set_alpha(root, 0.25f);
    screen->SetAlpha(1.0f);
    EXPECT_EQ(alpha(root), 0.25f);
    screen->OnBeginClose();
    EXPECT_EQ(application->final_filter_mode, 0);
    screen->ReleaseGui();
    // Releasing drops the references down to those nested in the player panel; an id of 0 marks an
    // unbound one.
    EXPECT_EQ(screen->main_node.get(), nullptr);
    EXPECT_EQ(screen->black_fade_node.id(), 0u);
    EXPECT_EQ(screen->player_panel.score_text.id(), 0u);
    EXPECT_EQ(screen->player_panel.timeleft_fader.element.id(), 0u);
}
