/*
 * Drives the frontend manager one update at a time over a scene built from text and checks its
 * screens, dialog, covers, sounds, pause mask and scene handling. A test usually calls start(),
 * which activates a scene, starts the manager and runs one update, and then swaps probes in for
 * registered screens to record what they are told. Probes can go in only after the screens exist,
 * as they take the place of registry entries. Input, clock and manager fields are often written
 * directly, and the next Update() then acts on them. The manager, input and sound groups are
 * globals which the fixture sets up and clears around each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Frontend/Screens/game_continue_screen.h"
#include "Frontend/Screens/ingame_menu_screen.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound_entity.h"
#include "frontend_fixture.h"
#include "support/wav_capture.h"

namespace {

// Its start() hides the fixture's method of that name and does not override it, so the base
// version has to be called by its qualified name. Tests here that need the first state's start
// screen push it themselves.
class Frontend : public FrontendTest {
protected:
    // The manager's own tests start from an empty stack: the start screen of the first state goes.
    gui_scene_t* start(bool nodes = true) {
        // The base call has already run one update, so a test begins with current_state at
        // StartScreen and, where the scene has the music node, one step of the music fade done.
        gui_scene_t* s = FrontendTest::start(nodes);
        frontend_manager.CloseAllScreens(true);
        return s;
    }
};

// ---- the registry

TEST_F(Frontend, TheRegistryHoldsTheFortyTwoScreensInOrderAfterTheDialog) {
    // The rows are compared by position, so moving a screen within the registry fails here even if
    // its name and flags stay the same. The dialog is not among the 42 rows: it is held apart, in
    // frontend_manager.dialog.
    const struct {
        const char* name;
        uint32_t flags;
    } rows[] = {
        {"start_screen", 0x121}, {"challenge_menu", 0x324}, {"versus_menu", 0x324}, {"main_menu", 0x724},
        {"play_menu", 0x724}, {"story_menu", 0x724}, {"chapters_menu", 0x324}, {"boss_menu", 0x324},
        {"plane_menu", 0x324}, {"character_menu", 0x324}, {"gunner_menu", 0x324}, {"story_difficulty_menu", 0x724},
        {"arcade_difficulty_menu", 0x724}, {"scoreattack_difficulty_menu", 0x724}, {"boss_difficulty_menu", 0x724},
        {"story_narration_menu", 0x724}, {"boss_setup_screen", 0x324}, {"help_menu", 0x3A4},
        {"control_options_menu", 0x624}, {"achievements_screen", 0x3A4}, {"achievement_details_screen", 0x3A4},
        {"achievement_unlocked_screen", 0x181}, {"unlock_screen", 0xA3}, {"attracttext_screen", 0x123},
        {"missiontext_screen", 0xA3}, {"evaluation_screen", 0xA1}, {"challenge_complete_screen", 0xA1},
        {"leaderboard_screen", 0x3A0}, {"game_screen", 0xA3}, {"game_continue_screen", 0xA1},
        {"ingame_menu", 0x4A0}, {"settings_menu", 0x3A4}, {"controller_screen", 0x3A4}, {"mouse_screen", 0x3A4},
        {"keyboard_screen", 0x3A4}, {"credits_screen", 0x3A1}, {"encyclopedia_screen", 0x7A4},
        {"encyclopedia_details_screen", 0x3A4}, {"howtoplay_screen", 0x7A4}, {"howtoplay_details_screen", 0x3A4},
        {"saving_screen", 0x181}, {"chronome_screen", 0x324},
    };
    // The scene is activated first, so that the screens find their roots while they are made and
    // the parked positions can be read from the scene. CreateScreens() is called directly because
    // Start() would also reset the record of pause bits handed out, and the next free bit below
    // would then be 1 and not 64.
    gui_scene_t* s = make_scene();
    s->activate(false);
    frontend_manager.CreateScreens();
    ASSERT_NE(frontend_manager.dialog, nullptr);
    EXPECT_EQ(frontend_manager.dialog->flags, 0x3A0u);
    ASSERT_EQ(frontend_manager.registry.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(frontend_manager.registry[i]->name, rows[i].name) << i;
        EXPECT_EQ(frontend_manager.registry[i]->flags, rows[i].flags) << rows[i].name;
        EXPECT_EQ(frontend_manager.FindScreen(rows[i].name), frontend_manager.registry[i].get());
    }
    // The HUD is its own class, reachable while the screens exist.
    EXPECT_EQ(game_screen, frontend_manager.FindScreen("game_screen"));

    // Parked: slide roots at 1280, fade roots transparent.
    EXPECT_EQ(as_gui_elem(s->find_by_name("main_menu"))->position.x, 1280.0f);
    // The dialog is parked like a sliding menu, one screen width (1280) to the right. The start
    // screen below stays at x 0 and is hidden by its alpha alone.
    EXPECT_EQ(as_gui_elem(s->find_by_name("dialog_box"))->position.x, 1280.0f);
    EXPECT_EQ(as_gui_elem(s->find_by_name("start_screen"))->get_color().w, 0.0f);
    EXPECT_EQ(as_gui_elem(s->find_by_name("start_screen"))->position.x, 0.0f);

    // The HUD's two prologue widgets, the HUD, the continue screen and the in-game menu take their bits
    // while the screens are made and parked (the last three also pausing the music); the manager's
    // comes after theirs.
    EXPECT_EQ(game_screen->route_selector.pause_bit, 1u);
    EXPECT_EQ(game_screen->instruction_panel.pause_bit, 2u);
    EXPECT_EQ(game_screen->pause_bit, 4u);
    EXPECT_EQ(static_cast<cUIGameContinueScreen*>(frontend_manager.FindScreen("game_continue_screen"))->pause_bit, 8u);
    EXPECT_EQ(ingame_menu_screen->pause_bit, 16u);
    // The sum of the three bits that also pause the music: 4 + 8 + 16 = 28. The widgets' bits 1
    // and 2 are left out, and so is the manager's own 32.
    EXPECT_EQ(frontend_manager.music_pause_bits, 28u);
    EXPECT_EQ(frontend_manager.own_pause_bit, 32u);
    EXPECT_EQ(frontend_manager.AllocAudioPauseBit(false), 64u);

    // An unknown name is harmless: the lookup gives null, and pushing or closing by that name
    // leaves both the stack and the overlays empty.
    EXPECT_EQ(frontend_manager.FindScreen("no_such_screen"), nullptr);
    frontend_manager.PushScreen("no_such_screen", false);
    frontend_manager.CloseScreenByName("no_such_screen");
    EXPECT_TRUE(frontend_manager.stack.empty());
    EXPECT_TRUE(frontend_manager.overlays.empty());

    // Made again, the first set goes.
    frontend_manager.CreateScreens();
    EXPECT_EQ(frontend_manager.registry.size(), std::size(rows));
    frontend_manager.DestroyScreens();
    EXPECT_TRUE(frontend_manager.registry.empty());
    EXPECT_EQ(frontend_manager.dialog, nullptr);
    EXPECT_EQ(game_screen, nullptr);
    // The manager's bit goes back to 0 with the screens, and game_screen to null, so neither
    // outlives the set it belonged to.
    EXPECT_EQ(frontend_manager.own_pause_bit, 0u);
}

TEST_F(Frontend, BroadcastReachesEveryScreenInOrder) {
    start();
    // The first and the last row of the registry, so the broadcast has to run from one end to the
    // other.
    probe_screen_t* a = probe("start_screen");
    probe_screen_t* b = probe("chronome_screen");
    frontend_manager.BroadcastEvent(stringhash("progress"), "p", 2);
    // The probe stores the id's hash plus the value as a single number, so one comparison covers
    // both arguments.
    EXPECT_EQ(a->events, std::vector<uint32_t>{stringhash("progress").value + 2});
    EXPECT_EQ(b->events, a->events);
}

// ---- the stack

TEST_F(Frontend, MenusCascadeFromTheLeftCoverAndBackUncoversThem) {
    // The left cover is 200 wide, so the first menu opens at 200 and each further one 40 to the
    // right of the one below: 200, 240, 280.
    start();
    probe_screen_t* main = probe("main_menu");
    probe_screen_t* play = probe("play_menu");
    frontend_manager.PushScreen("main_menu", false);
    EXPECT_EQ(main->open_x, 200);
    frontend_manager.PushScreen("play_menu", false);
    EXPECT_EQ(play->open_x, 240);
    EXPECT_FALSE(main->HasFocus());
    EXPECT_TRUE(play->HasFocus());
    // The depth tells a screen how far below the new one it lies, counted from 0. main_menu hears
    // 0 for play_menu right above it and 1 for story_menu, while play_menu hears 0 for story_menu.
    EXPECT_EQ(main->pushed, std::vector<int32_t>{0});
    frontend_manager.PushScreen("story_menu", false);
    EXPECT_EQ(screen("story_menu")->open_x, 280);
    EXPECT_EQ(main->pushed, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(play->pushed, std::vector<int32_t>{0});
    // Thirty updates are enough for a slide to end; until then a root's x lies somewhere between
    // its parked place and open_x.
    updates(30);
    EXPECT_EQ(x_of(main), 200.0f);
    EXPECT_EQ(x_of(play), 240.0f);
    EXPECT_EQ(x_of(screen("story_menu")), 280.0f);

    // Popping moves the focus at once, but story_menu keeps its root until its slide out has
    // ended, so IsBound() is read only after the updates.
    frontend_manager.PopScreen();
    EXPECT_TRUE(play->HasFocus());
    EXPECT_FALSE(screen("story_menu")->HasFocus());
    updates(30);
    EXPECT_EQ(x_of(play), 240.0f);
    EXPECT_FALSE(screen("story_menu")->IsBound());

    // A fade screen, or one without given_x, opens at 0 / its own x.
    frontend_manager.PushScreen("evaluation_screen", false);
    EXPECT_EQ(screen("evaluation_screen")->open_x, 0);
    frontend_manager.PushScreen("leaderboard_screen", false);
    EXPECT_EQ(screen("leaderboard_screen")->open_x, 136); // its own x
    // In the place of the top: the top closes, its x not chained.
    frontend_manager.PushScreen("chapters_menu", true);
    // Four screens before and after: main_menu, play_menu, evaluation_screen, and chapters_menu in
    // the place of leaderboard_screen. Chained from the replaced screen's 136, the new one would
    // have opened at 176.
    EXPECT_EQ(frontend_manager.stack.size(), 4u);
    EXPECT_FALSE(screen("leaderboard_screen")->IsOpen());
    EXPECT_EQ(screen("chapters_menu")->open_x, 0);
}

TEST_F(Frontend, BackFromTheMainMenuOverTheStartScreenAsksForTheStartScreen) {
    start();
    frontend_manager.PushScreen("start_screen", false);
    frontend_manager.PushScreen("main_menu", false);
    // Both state fields are set by hand and no update runs, so the test sees just what PopScreen()
    // does. In the main menu state with the start screen below, it leaves the stack of two alone
    // and only requests StartScreen.
    frontend_manager.current_state = cUI::MainMenu;
    frontend_manager.requested_state = cUI::MainMenu;
    frontend_manager.PopScreen();
    EXPECT_EQ(frontend_manager.stack.size(), 2u);
    EXPECT_EQ(frontend_manager.requested_state, cUI::StartScreen);
    // With the state already at StartScreen the same call is an ordinary pop, and the stack goes
    // from 2 to 1.
    frontend_manager.current_state = cUI::StartScreen;
    frontend_manager.PopScreen();
    EXPECT_EQ(frontend_manager.stack.size(), 1u);
    frontend_manager.PopScreen();
    frontend_manager.PopScreen(); // empty: nothing
    EXPECT_TRUE(frontend_manager.stack.empty());
}

TEST_F(Frontend, OverlaysNeverTakeTheFocusOrTheInput) {
    start();
    probe_screen_t* main = probe("main_menu");
    // The probe takes over the flags of the screen it replaces, so PushScreen() still sends it to
    // the overlays and not to the stack.
    probe_screen_t* overlay = probe("saving_screen");
    frontend_manager.PushScreen("main_menu", false);
    frontend_manager.PushScreen("saving_screen", false);
    EXPECT_EQ(frontend_manager.overlays, std::vector<cUIScreen*>{overlay});
    EXPECT_TRUE(overlay->IsOpen());
    EXPECT_FALSE(overlay->HasFocus());
    EXPECT_TRUE(main->HasFocus());
    // Three updates give the top screen exactly three PreInput() and three HandleInput() calls,
    // although the overlay was opened after it.
    updates(3);
    EXPECT_EQ(main->inputs, 3);
    EXPECT_EQ(main->pre_inputs, 3);
    EXPECT_EQ(overlay->inputs, 0);
    frontend_manager.CloseScreen(overlay);
    EXPECT_TRUE(frontend_manager.overlays.empty());
    EXPECT_FALSE(overlay->IsOpen());
    frontend_manager.CloseScreen(overlay); // not in the list: nothing
}

// Closing a screen below the top closes it where it stands; the top keeps the focus.
TEST_F(Frontend, CloseScreenAnywhereOnTheStack) {
    start();
    probe_screen_t* main = probe("main_menu");
    probe_screen_t* play = probe("play_menu");
    frontend_manager.PushScreen("main_menu", false);
    frontend_manager.PushScreen("play_menu", false);
    frontend_manager.PushScreen("story_menu", false);
    // play_menu lies between the two others here, so closing it must take it out of the middle of
    // the stack without touching story_menu's focus.
    frontend_manager.CloseScreen(play);
    EXPECT_EQ(frontend_manager.stack, (std::vector<cUIScreen*>{main, screen("story_menu")}));
    EXPECT_TRUE(screen("story_menu")->HasFocus());
    EXPECT_FALSE(play->IsOpen());
    // main_menu, below the closed screen, is told of the pop, with a depth of 1 while story_menu
    // still stands above it.
    EXPECT_EQ(main->popped, std::vector<int32_t>{1});
    // Closing the top by name acts like a pop: the screen below it gets the focus.
    frontend_manager.CloseScreenByName("story_menu");
    EXPECT_TRUE(main->HasFocus());
    frontend_manager.CloseScreen(play); // no longer on the stack
    EXPECT_EQ(frontend_manager.stack.size(), 1u);
}

TEST_F(Frontend, PopToRootTrimAndCloseAll) {
    start();
    for (const char* name : {"main_menu", "play_menu", "story_menu"})
        frontend_manager.PushScreen(name, false);
    // An open overlay, so that CloseAllScreens() at the end is checked with more than stack
    // screens to close.
    frontend_manager.PushScreen("saving_screen", false);
    frontend_manager.PopToRoot();
    EXPECT_EQ(frontend_manager.stack, std::vector<cUIScreen*>{screen("main_menu")});
    EXPECT_TRUE(screen("main_menu")->HasFocus());
    EXPECT_FALSE(screen("story_menu")->HasFocus());
    EXPECT_FALSE(screen("play_menu")->IsOpen());
    EXPECT_TRUE(screen("play_menu")->IsBound()); // still sliding out

    frontend_manager.PushScreen("play_menu", false);
    // Unlike PopToRoot(), which lets the removed screens slide out while still bound, this one
    // lets their roots go at once: play_menu is unbound with no update in between.
    frontend_manager.TrimStackToRoot();
    EXPECT_EQ(frontend_manager.stack.size(), 1u);
    EXPECT_FALSE(screen("play_menu")->IsBound());

    frontend_manager.ShowDialog(1, "l", "t", "id", 0);
    // Passing true ends everything at once. The checks run without an update, so no screen, nor
    // the dialog, may still be bound for a closing slide.
    frontend_manager.CloseAllScreens(true);
    EXPECT_TRUE(frontend_manager.stack.empty());
    EXPECT_TRUE(frontend_manager.overlays.empty());
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_FALSE(frontend_manager.DialogHasFocus());
    for (const auto& s : frontend_manager.registry)
        EXPECT_FALSE(s->IsBound()) << s->name;
    EXPECT_FALSE(frontend_manager.dialog->IsBound());
}

// ---- the dialog

TEST_F(Frontend, TheDialogTakesTheFocusAndHandsItsAnswerToTheTopScreen) {
    start();
    probe_screen_t* main = probe("main_menu");
    frontend_manager.PushScreen("main_menu", false);
    frontend_manager.ShowDialog(2, "dialog:q:label", "<k/dialog:q:text>", "Q", 5);
    cUIDialog* d = frontend_manager.dialog.get();
    EXPECT_TRUE(d->IsOpen());
    EXPECT_TRUE(d->HasFocus());
    EXPECT_FALSE(main->HasFocus());
    // The dialog cascades like one more menu: main_menu stands at 200, so it opens at 200 + 40 =
    // 240.
    EXPECT_EQ(d->open_x, 240);
    updates(30);
    EXPECT_EQ(x_of(d), 240.0f);
    // The 30 updates above brought main_menu no input, because the focused dialog takes it.
    EXPECT_EQ(main->inputs, 0);

    // A push under the dialog changes no focus.
    frontend_manager.PushScreen("play_menu", false);
    EXPECT_FALSE(screen("play_menu")->HasFocus());
    EXPECT_TRUE(d->HasFocus());
    frontend_manager.PopScreen();
    EXPECT_TRUE(d->HasFocus());
    EXPECT_FALSE(main->HasFocus());

    // A replacement: the top screen hears "Broken" with the old id and value; the dialog stays where it is.
    frontend_manager.ShowDialog(3, "dialog:r:label", "<k/dialog:r:text>", "R", 6);
    ASSERT_EQ(main->answers.size(), 1u);
    EXPECT_EQ(main->answers[0], (dialog_answer_t{ui_dialog_result::broken, "Q", 5}));
    EXPECT_TRUE(d->HasFocus());
    EXPECT_EQ(d->type, 3);
    EXPECT_EQ(d->id, "R");
    // The first dialog's slide had ended in the 30 updates before. The replacement swaps the
    // contents and starts no new slide, so x stays at 240.
    EXPECT_FALSE(d->transition_running);
    EXPECT_EQ(x_of(d), 240.0f);

    // Esc answers Continue: the dialog closes and the menu takes the focus and the answer.
    input->keyboard.keys[1] = 0x80;
    frontend_manager.Update();
    ASSERT_EQ(main->answers.size(), 2u);
    EXPECT_EQ(main->answers[1], (dialog_answer_t{ui_dialog_result::cont, "R", 6}));
    EXPECT_FALSE(d->IsOpen());
    EXPECT_FALSE(d->HasFocus());
    EXPECT_TRUE(main->HasFocus());
    // Esc is released and the previous keys are brought into line, so that the 30 updates below do
    // not pass a press on to main_menu, which has the focus now.
    input->keyboard.keys[1] = 0;
    next_input();
    updates(30);
    // Closing only starts the slide out; the dialog gives up its root when that has ended.
    EXPECT_FALSE(d->IsBound());
}

TEST_F(Frontend, CloseAndDismissTheDialog) {
    start();
    probe_screen_t* main = probe("main_menu");
    frontend_manager.PushScreen("main_menu", false);
    frontend_manager.ShowDialog(4, "dialog:wait:label", "<k/dialog:wait:text>", "W", 1);
    updates(5);
    // CloseDialog() and DismissDialog() both close the dialog and return the focus to main_menu.
    // They differ in the answer: the first sends "broken" with the dialog's id and value, the
    // second sends nothing, so the count of answers stays at 1 below.
    frontend_manager.CloseDialog();
    EXPECT_EQ(main->answers, (std::vector<dialog_answer_t>{{ui_dialog_result::broken, "W", 1}}));
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_TRUE(main->HasFocus());
    frontend_manager.CloseDialog(); // closed: nothing
    EXPECT_EQ(main->answers.size(), 1u);

    frontend_manager.ShowDialog(1, "a", "b", "D", 0);
    frontend_manager.DismissDialog();
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_TRUE(main->HasFocus());
    EXPECT_EQ(main->answers.size(), 1u);

    // With nobody on the stack: dismissed, the dialog closes and focuses nothing; an answer keeps it up.
    frontend_manager.PopToRoot();
    // Clearing the list directly goes past the manager, so main_menu would remain open and
    // focused. The two calls that follow undo that by hand.
    frontend_manager.stack.clear();
    main->LoseFocus();
    main->Close();
    frontend_manager.ShowDialog(1, "a", "b", "E", 0);
    // With no top screen there is nobody to take the answer, so the dialog stays open rather than
    // lose it.
    frontend_manager.OnDialogResult(ui_dialog_result::ok, "E", 0);
    EXPECT_TRUE(frontend_manager.IsDialogOpen());
    frontend_manager.DismissDialog();
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_FALSE(frontend_manager.DialogHasFocus());
}

// ---- the update

TEST_F(Frontend, NothingHappensBeforeAStateIsRequested) {
    // The screens are made without Start(), so requested_state is still None and Update() has to
    // return before it touches anything.
    gui_scene_t* s = make_scene();
    s->activate(false);
    frontend_manager.CreateScreens();
    // A value between the ends: a running fade would move it up or down, so an unchanged 0.5
    // proves that the update did nothing.
    frontend_manager.left_cover_fade = 0.5f;
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.left_cover_fade, 0.5f);
    EXPECT_EQ(frontend_manager.last_input_device, 2);
}

TEST_F(Frontend, CoversFadeInUnderACoversScreenAndOnlyTheRightOneInGame) {
    gui_scene_t* s = start();
    gui_elem_t* left = as_gui_elem(s->find_by_name("left_cover"));
    gui_elem_t* right = as_gui_elem(s->find_by_name("right_cover"));
    EXPECT_EQ(left->get_color().w, 0.0f);
    frontend_manager.PushScreen("main_menu", false);
    // The fade itself is linear, 1/15 an update, and the alpha is its smoothstep f * f * (3 - 2f).
    // After three updates f is 0.2 and the alpha 0.04 * 2.6 = 0.104. The 16th update checks that f
    // stops at 1.
    for (int i = 1; i <= 16; ++i) {
        frontend_manager.Update();
        const float f = std::min(1.0f, float(i) / 15.0f);
        EXPECT_NEAR(frontend_manager.left_cover_fade, f, 1e-5f) << i;
        EXPECT_NEAR(left->get_color().w, f * f * (3 - 2 * f), 1e-5f) << i;
        EXPECT_NEAR(right->get_color().w, f * f * (3 - 2 * f), 1e-5f) << i;
    }
    // The start screen has no covers.
    frontend_manager.PushScreen("start_screen", false);
    updates(15);
    EXPECT_NEAR(left->get_color().w, 0.0f, 1e-5f);

    // Current and requested state are set together, so the update sees no pending change and does
    // not run the entry into the game state, which could alter the stack.
    frontend_manager.current_state = frontend_manager.requested_state = cUI::InGame;
    frontend_manager.PushScreen("leaderboard_screen", false);
    // The same 15 updates now bring the right cover in while the left one stays at 0: in the game
    // a covers screen asks for the right cover alone.
    updates(15);
    EXPECT_NEAR(frontend_manager.right_cover_fade, 1.0f, 1e-5f);
    EXPECT_NEAR(frontend_manager.left_cover_fade, 0.0f, 1e-5f);
    EXPECT_NEAR(right->get_color().w, 1.0f, 1e-5f);
}

TEST_F(Frontend, MusicFadesInToHalfWithTheNodeAtTwiceThat) {
    gui_scene_t* s = start();
    auto* node = static_cast<sound_entity_t*>(s->find_by_name("menu_music"));
    // start() has already run one fade step. The restart puts the volume back to 0, so that update
    // i below gives exactly i / 120.
    frontend_manager.RestartMenuMusic();
    ASSERT_TRUE(node->channels[0]);
    platform::audio_channel_info_t info;
    // The volume reaches 0.5 at update 60; the 61st checks that it goes no further.
    for (int i = 1; i <= 61; ++i) {
        frontend_manager.Update();
        EXPECT_NEAR(frontend_manager.music_volume, std::min(0.5f, float(i) / 120.0f), 1e-5f) << i;
    }
    ASSERT_TRUE(sound_audio_system()->channel_info(node->channels[0], info));
    // The node is set to twice the fade's volume and the sound system plays at half of what is
    // asked: 2 * 0.5 * 0.5 = 0.5.
    EXPECT_NEAR(info.volume, 2.0f * 0.5f * 0.5f, 1e-5f);
    frontend_manager.SetMenuMusicWanted(false);
    // Down at the same rate: 30 updates take off 30 / 120 = 0.25. The channel follows with 2 *
    // 0.25 * 0.5 = 0.25.
    updates(30);
    EXPECT_NEAR(frontend_manager.music_volume, 0.25f, 1e-4f);
    ASSERT_TRUE(sound_audio_system()->channel_info(node->channels[0], info));
    EXPECT_NEAR(info.volume, 0.25f, 1e-4f);
    // More than the 30 updates still needed, so the volume has to stop at 0 and not go below.
    updates(100);
    EXPECT_EQ(frontend_manager.music_volume, 0.0f);
}

// The same fade heard through the run's output (a WAV file read back): the menu music, a known tone,
// comes in over a second to the level its node's doubled half volume gives and goes out again, each
// update's frames moving the level from the last update's to this one's.
TEST_F(Frontend, TheMenuMusicsFadesAreHeard) {
    // The fixture has already opened the sound system on its 5.1 output, so it is closed and
    // opened again. The capture is made in between, before the new system starts, and the music
    // has to be loaded again into that system.
    sound_system_shutdown();
    platform::audio_output_config().drivers.clear();
    wav_capture_t capture("menu_music_fade");
    ASSERT_TRUE(capture.opened());
    ASSERT_TRUE(sound_system_init(nullptr));
    // 600 Hz: an update's 800 frames hold ten whole periods, so each update's level reads exactly.
    const std::vector<uint8_t> tone = tone_mp3(600, 1.0, 0.5f);
    binary_stream_t stream;
    stream.open_memory(tone.data(), uint32_t(tone.size()));
    sound_load_from_package(stringhash("sounds/music"), stream, 1);
    const int64_t base = clock_.peek();
    int update = 0;
    // One output step of 1/60 second. The time is worked out from the base for each step and not
    // added up, so the rounding of the integer division does not build up. The manager's update
    // comes before each call, so that the step plays the volume just set.
    const auto sound_update = [&] {
        clock_.set(base + ++update * platform::ticks_per_second / 60);
        sound_system_update();
    };
    start(); // the first update starts the music at the fade's first step
    sound_update();
    // With the update inside start() this makes 80: 60 of rising volume and 20 at the full 0.5.
    for (int i = 0; i < 79; ++i) {
        frontend_manager.Update();
        sound_update();
    }
    frontend_manager.SetMenuMusicWanted(false);
    // The fade out takes 60 of these updates and ends at update 140. The last ten, up to 150, are
    // silent.
    for (int i = 0; i < 70; ++i) {
        frontend_manager.Update();
        sound_update();
    }
    sound_system_shutdown();

    const std::vector<int16_t> wav = capture.frames();
    // The frames hold two interleaved samples each, hence the factor 2. The exact size shows that
    // no update's output was lost or written twice, which the offsets below depend on.
    ASSERT_EQ(wav.size(), size_t(update) * platform::audio_frames_per_update * 2);
    // The channel's volume after update k: the fade's volume (1/120 a step up to 0.5, then down after
    // update 80), as the node's volume is twice it and the entity plays at half.
    const auto volume = [](int k) {
        // For example volume(30) is 0.25 on the way up, volume(80) is 0.5, volume(110) is 0.25 on
        // the way down and volume(140) is 0.
        return k <= 0 ? 0.0 : k <= 80 ? std::min(0.5, k / 120.0) : std::max(0.0, 0.5 - (k - 80) / 120.0);
    };
    // The RMS of a sine is its amplitude over the square root of 2, here with an amplitude of 0.5.
    const double tone_rms = 0.5 / std::sqrt(2.0);
    for (int k = 2; k <= update; k += 3) {
        // Within update k the level moves straight from update k-1's to k's.
        const double a = volume(k - 1), b = volume(k);
        // The mean square of a level that moves straight from a to b is (a * a + a * b + b * b) /
        // 3. For k = 2, a is 1/120 and b is 2/120, which gives about 0.01273 of the tone's RMS. On
        // the plateau a and b are both 0.5 and so is the result.
        const double expected = tone_rms * std::sqrt((a * a + a * b + b * b) / 3);
        const size_t from = size_t(k - 1) * platform::audio_frames_per_update;
        EXPECT_NEAR(wav_rms(wav, 0, from, platform::audio_frames_per_update), expected, tone_rms * 0.003) << k;
    }
    // The first 141 updates are skipped, which leaves updates 142 to 150. The fade ended at 140,
    // so the second channel has to be exactly 0 here and not merely quiet.
    EXPECT_EQ(wav_rms(wav, 1, size_t(141) * platform::audio_frames_per_update, 9 * platform::audio_frames_per_update), 0.0);
}

TEST_F(Frontend, TheLastInputDeviceFollowsPadsKeysMouseInThatOrder) {
    start();
    struct {
        bool pads, key, mouse;
        int32_t device, kind;
    } rows[] = {
        {true, false, false, 0, 0},
        {true, true, false, 2, 3},
        {true, true, true, 1, 3},
        {false, false, true, 1, 3},
        {false, false, false, 1, 3}, // nothing: unchanged
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pads << row.key << row.mouse);
        for (int p = 0; p < 2; ++p) {
            input->pads[p].connected = true;
            input->pads[p].buttons = row.pads ? 1 : 0;
        }
        input->keyboard.keys[30] = row.key ? 0x80 : 0;
        // The previous mouse position stays at 0 throughout, as next_input() is not called, so an
        // x of 3 counts as movement in each row that sets it.
        input->mouse.current.x = row.mouse ? 3 : 0;
        frontend_manager.Update();
        EXPECT_EQ(frontend_manager.last_input_device, row.device);
        EXPECT_EQ(global->last_input_device, row.kind);
    }
}

TEST_F(Frontend, PadsStopVibratingOutsideThePlayingGame) {
    start();
    platform::pad_source(0).connected = true;
    input->poll();
    ASSERT_TRUE(input->pads[0].connected);
    input->pads[0].rumble(1.0f);
    // Full strength, 1.0, reaches the device as the largest 16-bit motor value, 65535.
    EXPECT_EQ(platform::pad_source(0).vibration.left_motor, 65535);
    frontend_manager.Update();
    EXPECT_EQ(platform::pad_source(0).vibration.left_motor, 0);

    frontend_manager.current_state = frontend_manager.requested_state = cUI::InGame;
    // In the game state the update leaves the vibration running; it is stopped only once a pause
    // bit is set as well.
    input->pads[0].rumble(1.0f);
    frontend_manager.Update();
    EXPECT_EQ(platform::pad_source(0).vibration.left_motor, 65535);
    frontend_manager.SetAudioPause(frontend_manager.own_pause_bit, true);
    frontend_manager.Update();
    EXPECT_EQ(platform::pad_source(0).vibration.left_motor, 0);
}

// The cursor shows while a screen takes input and the mouse moved within the idle time; keys do not count.
TEST_F(Frontend, TheUserIsActiveUntilTheMouseRestsForTheIdleTime) {
    start();
    EXPECT_FALSE(frontend_manager.IsUserActive()); // no screen takes input
    frontend_manager.PushScreen("main_menu", false);
    EXPECT_TRUE(frontend_manager.IsUserActive());
    global->mouse_idle_time_msec = 1000;
    input->keyboard.keys[30] = 0x80;
    // One millisecond short of the limit the user still counts as active. The next step makes it
    // exactly 1000, and that is already idle. The key held down the whole time does not put it
    // off.
    clock_.advance(999 * platform::ticks_per_second / 1000);
    frontend_manager.Update();
    EXPECT_TRUE(frontend_manager.IsUserActive());
    clock_.advance(platform::ticks_per_second / 1000);
    frontend_manager.Update();
    EXPECT_FALSE(frontend_manager.IsUserActive());
    // The previous y is 0, so this is a movement, and one update is enough to make the user active
    // again.
    input->mouse.current.y = 1;
    frontend_manager.Update();
    EXPECT_TRUE(frontend_manager.IsUserActive());
    EXPECT_TRUE(frontend_manager.IsInputAccepted());
}

TEST_F(Frontend, FocusChangesReachTheFocusedTopScreen) {
    // The argument is true when the focus is lost. Before the first state the call is ignored, and
    // focus_lost stays false.
    frontend_manager.OnFocusChanged(true); // no state yet
    EXPECT_FALSE(frontend_manager.focus_lost);
    start();
    probe_screen_t* main = probe("main_menu");
    frontend_manager.PushScreen("main_menu", false);
    frontend_manager.OnFocusChanged(true);
    EXPECT_TRUE(frontend_manager.focus_lost);
    EXPECT_EQ(main->overlays, std::vector<bool>{true});
    // The dialog takes the focus from main_menu, so the return of the window's focus clears
    // focus_lost but does not reach the screen: its record still holds the single true.
    frontend_manager.ShowDialog(1, "a", "b", "c", 0);
    frontend_manager.OnFocusChanged(false);
    EXPECT_FALSE(frontend_manager.focus_lost);
    EXPECT_EQ(main->overlays, std::vector<bool>{true});
}

// In the game, a lost focus or a pending save error opens the in-game menu over the held stage.
TEST_F(Frontend, TheGameIsHeldUnderTheInGameMenu) {
    start();
    frontend_manager.current_state = frontend_manager.requested_state = cUI::InGame;
    cUIScreen* menu = screen("ingame_menu");
    ASSERT_NE(menu, nullptr);
    // A control update: in the game with nothing wrong, the menu has to stay closed.
    frontend_manager.Update();
    EXPECT_FALSE(menu->IsOpen());
    frontend_manager.focus_lost = true;
    frontend_manager.Update();
    EXPECT_TRUE(menu->IsOpen());
    frontend_manager.CloseScreen(menu);
    // focus_lost is still set here, yet with the game's audio already paused the update does not
    // open the menu again. The save error below opens it in spite of the pause; user 0 is a valid
    // index and counts as pending.
    frontend_manager.PauseGameAudio(true);
    frontend_manager.Update();
    EXPECT_FALSE(menu->IsOpen());
    frontend_manager.save_error_user = 0;
    frontend_manager.Update();
    EXPECT_TRUE(menu->IsOpen());
}

// Notices wait for the start screen, menu redirects for the main menu; a signed-out user gets the
// resign dialog once.
TEST_F(Frontend, NoticesRedirectsAndTheResignDialogOpenInTheirStates) {
    start();
    frontend_manager.PushScreen("start_screen", false);
    // Both are set at once to show that each waits for its own state: the update in the start
    // screen state uses up the notice and leaves the redirect.
    frontend_manager.main_menu_redirect = 1;
    frontend_manager.pending_notice = 2;
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.dialog->id, "UI::OnlineStateChanged");
    EXPECT_EQ(frontend_manager.dialog->type, 1);
    EXPECT_EQ(frontend_manager.pending_notice, cUI::no_notice);
    EXPECT_EQ(frontend_manager.main_menu_redirect, 1); // not in the main menu yet
    frontend_manager.DismissDialog();

    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    // Notice 0 is a real notice, as no_notice is a different value. It has to survive the update
    // that enters the main menu.
    frontend_manager.pending_notice = 0;
    frontend_manager.Update();
    EXPECT_EQ(frontend_manager.main_menu_redirect, cUI::no_redirect);
    // One update both enters the main menu and follows the redirect: value 1 pushes play_menu and
    // then versus_menu on top of main_menu.
    EXPECT_EQ(frontend_manager.stack, (std::vector<cUIScreen*>{screen("start_screen"), screen("main_menu"),
                                                              screen("play_menu"), screen("versus_menu")}));
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.pending_notice, 0); // waits for the start screen

    frontend_manager.signed_out_pending = true;
    frontend_manager.Update();
    EXPECT_TRUE(frontend_manager.resign_dialog_shown);
    EXPECT_EQ(frontend_manager.dialog->id, "UI::Game/Resign");
    EXPECT_EQ(frontend_manager.dialog->type, 2);
    // After the dismissal another update must not bring the dialog back, although nothing in the
    // test has reset the sign-out; resign_dialog_shown stays behind as the mark.
    frontend_manager.DismissDialog();
    frontend_manager.Update();
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
}

// ---- sounds

TEST_F(Frontend, MenuSoundsPlayTheNodesElseTheSounds) {
    // Without the nodes (and covers), so that PlayMenuSound() has to fall back on the loaded
    // sounds.
    gui_scene_t* s = start(false);
    platform::audio_system_t& audio = *sound_audio_system();
    // Channels are counted from what start() may have left playing. The tests below rely on new
    // channels being added at the end of the list.
    const size_t before = audio.live_channels().size();
    frontend_manager.PlayMenuSound(1);
    std::vector<platform::audio_channel_t> live = audio.live_channels();
    ASSERT_EQ(live.size(), before + 1);
    platform::audio_channel_info_t info;
    ASSERT_TRUE(audio.channel_info(live.back(), info));
    EXPECT_EQ(info.sound, sound_find("sounds/menu_click_2"));
    EXPECT_EQ(info.group, sound_groups.menusound);
    EXPECT_EQ(info.priority, 128);
    EXPECT_NEAR(info.volume, 0.5f, 1e-6f); // the sound system plays at half the volume asked
    // Kinds outside 1 to 4 play nothing, so the count has to stay where the first sound left it.
    for (int kind : {0, 5, -1}) {
        frontend_manager.PlayMenuSound(kind);
        EXPECT_EQ(audio.live_channels().size(), before + 1) << kind;
    }
    frontend_manager.PlayMenuSound(2);
    frontend_manager.PlayMenuSound(3);
    live = audio.live_channels();
    ASSERT_EQ(live.size(), before + 3);
    ASSERT_TRUE(audio.channel_info(live[before + 1], info));
    EXPECT_EQ(info.sound, sound_find("sounds/menu_click"));
    ASSERT_TRUE(audio.channel_info(live[before + 2], info));
    EXPECT_EQ(info.sound, sound_find("sounds/menu_access_denied"));

    // Kind 4: c, l, lfe, ls, r, rs, each on its own speaker.
    frontend_manager.PlayMenuSound(4);
    live = audio.live_channels();
    ASSERT_EQ(live.size(), before + 9);
    const char* suffix[6] = {"c", "l", "lfe", "ls", "r", "rs"};
    // Output speaker by suffix: l is 0, r is 1, c is 2, lfe is 3, ls is 4 and rs is 5. The sounds
    // start in the order of the suffix list, so the channel at before + 3 + i belongs to suffix i.
    const int speaker[6] = {2, 0, 3, 4, 1, 5};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(suffix[i]);
        ASSERT_TRUE(audio.channel_info(live[before + 3 + size_t(i)], info));
        EXPECT_EQ(info.sound, sound_find((std::string("sounds/menu_start_game_surround_") + suffix[i]).c_str()));
        platform::audio_gains_t g;
        // The gains show where a channel is heard: above zero at its own speaker and at none of
        // the other five. The fixture's 5.1 output is what gives the six sounds a speaker each.
        ASSERT_TRUE(audio.channel_gains(live[before + 3 + size_t(i)], g));
        for (int sp = 0; sp < 6; ++sp)
            EXPECT_EQ(g.gain[sp][0] > 0.0f, sp == speaker[i]) << sp;
    }
    (void)s;
}

TEST_F(Frontend, MenuSoundNodesPlayWhenTheSceneHasThem) {
    gui_scene_t* s = start();
    auto* confirm = static_cast<sound_entity_t*>(s->find_by_name("menu_click_2"));
    auto* refused = static_cast<sound_entity_t*>(s->find_by_name("menu_failure"));
    // A node's first channel is set once it plays, which shows that the scene's node was used and
    // that kind 1 left the node of kind 3 alone.
    frontend_manager.PlayMenuSound(1);
    EXPECT_TRUE(confirm->channels[0]);
    EXPECT_FALSE(refused->channels[0]);
    frontend_manager.PlayMenuSound(3);
    EXPECT_TRUE(refused->channels[0]);
}

// ---- the audio pause mask

TEST_F(Frontend, TheAudioPauseMask) {
    start();
    EXPECT_EQ(frontend_manager.own_pause_bit, 32u); // after the screens' five
    // The start forgets which bits were handed out while the screens were made; they stay with
    // their holders, and the next ones start from the lowest again.
    const uint32_t plain = frontend_manager.AllocAudioPauseBit(false);
    const uint32_t music = frontend_manager.AllocAudioPauseBit(true);
    EXPECT_EQ(plain, 1u);
    EXPECT_EQ(music, 2u);
    // Each row works on the mask the row before left. A non-zero mask pauses effects and voices;
    // the local music pauses only while the music bit is in it, so mask 1 leaves the music running
    // and masks 2 and 3 stop it. touched tells whether the call went on to the groups: setting
    // bits already set, or clearing bits already clear, does not, while setting 0 does although
    // the mask stays 0.
    struct {
        uint32_t bits;
        bool on;
        uint32_t mask;
        bool local_music, effects, touched;
    } rows[] = {
        {plain, true, 1, false, true, true},         {music, true, 3, true, true, true},
        {plain, false, 2, true, true, true},         {music, false, 0, false, false, true},
        {0, true, 0, false, false, true},            {music | plain, true, 3, true, true, true},
        {music | plain, true, 3, true, true, false}, {plain, false, 2, true, true, true},
        {plain, false, 2, true, true, false},        {music, false, 0, false, false, true},
        {music, false, 0, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.bits << " " << row.on);
        // Put out of order on purpose before each call: a call that reaches the groups sets the
        // pitch back to 1 and lifts the mute, and one that changes nothing leaves 0.5 and the mute
        // as they are.
        sound_groups.effect->set_pitch(0.5f);
        sound_groups.voice->set_mute(true);
        frontend_manager.SetAudioPause(row.bits, row.on);
        EXPECT_EQ(frontend_manager.audio_pause_mask, row.mask);
        EXPECT_EQ(sound_groups.local_music->paused(), row.local_music);
        EXPECT_EQ(sound_groups.effect->paused(), row.effects);
        EXPECT_EQ(sound_groups.voice->paused(), row.effects);
        EXPECT_FALSE(sound_groups.local_music->muted());
        EXPECT_EQ(sound_groups.voice->muted(), !row.touched);
        EXPECT_EQ(sound_groups.effect->pitch(), row.touched ? 1.0f : 0.5f);
        EXPECT_EQ(sound_groups.voice->pitch(), 1.0f);
    }
    frontend_manager.ToggleAudioPause(plain);
    EXPECT_EQ(frontend_manager.audio_pause_mask, plain);
    frontend_manager.ToggleAudioPause(plain);
    EXPECT_EQ(frontend_manager.audio_pause_mask, 0u);

    // Lowest bit first, none after 32.
    for (uint32_t i = 2; i < 32; ++i)
        EXPECT_EQ(frontend_manager.AllocAudioPauseBit(false), 1u << i);
    EXPECT_EQ(frontend_manager.AllocAudioPauseBit(true), 0u);
    // Freeing also drops the music marks. Otherwise the bit given out again below, asked for
    // without music, would still pause the music.
    frontend_manager.FreeAudioPauseBit(plain | music);
    EXPECT_EQ(frontend_manager.music_pause_bits & (plain | music), 0u);
    EXPECT_EQ(frontend_manager.AllocAudioPauseBit(false), plain);
}

// ---- scenes

TEST_F(Frontend, StartWaitsForAUsableSceneAndRequestsTheFirstState) {
    // With no scene attached Start() makes no screens, so it can be called again later.
    frontend_manager.Start();
    EXPECT_TRUE(frontend_manager.registry.empty());
    // A scene with its GUI disabled does not attach on activation, and for Start() that is the
    // same as having no scene.
    gui_scene_t* off = make_scene(true, R"("disable_gui": true)");
    off->activate(false);
    EXPECT_EQ(frontend_manager.attached_scene.get(), nullptr);
    frontend_manager.Start();
    EXPECT_TRUE(frontend_manager.registry.empty());
    EXPECT_EQ(frontend_manager.requested_state, cUI::None);

    gui_scene_t* s = make_scene();
    s->activate(false);
    // Set to another value first, so that the 0.2 below can only come from Start().
    sound_groups.menusound->set_volume(1.0f);
    frontend_manager.Start();
    EXPECT_EQ(frontend_manager.registry.size(), 42u);
    EXPECT_EQ(frontend_manager.requested_state, cUI::StartScreen);
    EXPECT_EQ(frontend_manager.pending_notice, cUI::no_notice);
    EXPECT_EQ(frontend_manager.main_menu_redirect, cUI::no_redirect);
    EXPECT_FLOAT_EQ(sound_groups.menusound->volume(), 0.2f);
    EXPECT_EQ(frontend_manager.left_cover_width, 200.0f);
    EXPECT_EQ(frontend_manager.right_cover_width, 100.0f);
    // Once only.
    cUIScreen* first = frontend_manager.registry[0].get();
    // The update takes the requested first state. A Start() after that must not make the screens
    // again, as pointers to them would dangle; the unchanged first entry shows it.
    frontend_manager.Update();
    frontend_manager.Start();
    EXPECT_EQ(frontend_manager.registry[0].get(), first);
}

TEST_F(Frontend, AnInGameSceneStartsTheGameStateAndArcadeClearsTheStageTexts) {
    // The same scene under both game modes: mode 0 empties the three stage texts and mode 1 keeps
    // them. Each round begins with a fresh manager, since Start() works only once.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        frontend_manager.Shutdown();
        frontend_manager = cUI{};
        global->game_mode = mode;
        global->chapter_text = "chapter";
        global->act_monologue_in = "in";
        global->monologue_out_head = "head";
        gui_scene_t* s = make_scene(true, R"("ingame": true)");
        s->activate(false);
        frontend_manager.Start();
        EXPECT_EQ(frontend_manager.requested_state, cUI::InGame);
        EXPECT_EQ(global->chapter_text.empty(), mode == 0);
        EXPECT_EQ(global->act_monologue_in.empty(), mode == 0);
        EXPECT_EQ(global->monologue_out_head.empty(), mode == 0);
        // Lets this round's scene go before the next round activates its own.
        s->deactivate();
    }
}

TEST_F(Frontend, ScenesAttachOnceAndOnlyTheStagesHud) {
    gui_scene_t* s = start();
    // Never activated, so it has not attached itself and can be offered to the manager by hand.
    gui_scene_t* other = make_scene();
    frontend_manager.OnSceneLoaded(s); // again: nothing
    EXPECT_EQ(frontend_manager.attached_scene.get(), s);
    gui_scene_t* off = make_scene(true, R"("disable_gui": true)");
    frontend_manager.OnSceneLoaded(off);
    EXPECT_EQ(frontend_manager.attached_scene.get(), s);
    frontend_manager.OnSceneUnloaded(other); // not attached: nothing
    EXPECT_EQ(frontend_manager.attached_scene.get(), s);

    // Under a stage only its HUD scene attaches.
    app = std::make_unique<application_t>();
    application = app.get();
    entity_t* stage = create_from_text(R"({"kelodrav_scene_t": {}})");
    trees.push_back(stage);
    application->root_scene = stage;
    // The attached scene goes first, so that the place is free and the refusal of the other scene
    // can only come from the stage.
    frontend_manager.OnSceneUnloaded(s);
    frontend_manager.OnSceneLoaded(other);
    EXPECT_EQ(frontend_manager.attached_scene.get(), nullptr);
    gui_scene_t* hud = make_scene();
    // make_scene() put the HUD scene last in trees. It goes to the stage's hud_scene on the next
    // line, so it is taken off the list; TearDown would otherwise destroy it a second time.
    trees.pop_back();
    static_cast<kelodrav_scene_t*>(stage)->hud_scene.reset(hud);
    frontend_manager.OnSceneLoaded(hud);
    EXPECT_EQ(frontend_manager.attached_scene.get(), hud);
    // TearDown destroys the stage along with the other trees while application is still set, so
    // the pointer to it is cleared here.
    application->root_scene = nullptr;
}

// A GUI scene inside a screen's root is part of the frontend's scene: opening the screen does not
// attach it, and closing the screen (which lets it go) does not unload the frontend's scene.
TEST_F(Frontend, ASceneInsideAScreenIsPartOfTheFrontendsScene) {
    // Has to be set before start(), which builds the scene's text from this map.
    root_children["play_menu"] = R"("gui_scene_t": {"name": "inner"})";
    gui_scene_t* s = start();
    frontend_manager.PushScreen("main_menu", false);
    frontend_manager.PushScreen("play_menu", false);
    updates(10);
    EXPECT_TRUE(s->find_by_name("inner")->is_active());
    EXPECT_EQ(frontend_manager.attached_scene.get(), s);
    frontend_manager.PopScreen();
    // Enough updates for the slide out to end and play_menu's root to be let go with the inner
    // scene in it, the moment at which the attached scene could be lost by mistake.
    updates(40);
    EXPECT_FALSE(screen("play_menu")->IsOpen());
    EXPECT_EQ(frontend_manager.attached_scene.get(), s);
    EXPECT_TRUE(screen("main_menu")->IsBound());
}

// A scene switch: the old scene lets the open screens go, the new one binds them again where they were,
// and the closed ones wait out of the draw in both.
TEST_F(Frontend, OpenScreensRebindToTheNextScene) {
    gui_scene_t* first = start();
    EXPECT_FALSE(as_gui_elem(first->find_by_name("play_menu"))->is_active());
    frontend_manager.PushScreen("main_menu", false);
    frontend_manager.PushScreen("play_menu", false);
    // Only part of the slide, so that play_menu is still in motion when its scene goes.
    updates(10);
    frontend_manager.ShowDialog(1, "dialog:x:label", "<k/x>", "X", 0);
    first->deactivate();
    EXPECT_EQ(frontend_manager.attached_scene.get(), nullptr);
    EXPECT_FALSE(screen("main_menu")->IsBound());
    EXPECT_FALSE(frontend_manager.dialog->IsBound());
    EXPECT_EQ(frontend_manager.left_cover.get(), nullptr);
    updates(40); // unbound: nothing moves, nothing ends
    // Forty updates would have ended a bound slide. It is still marked as running, so the next
    // scene can pick it up.
    EXPECT_TRUE(screen("play_menu")->transition_running);

    gui_scene_t* second = make_scene();
    second->activate(false);
    EXPECT_EQ(frontend_manager.attached_scene.get(), second);
    // Found by name in the new scene, so a screen opened in the first scene now moves the second
    // one's element.
    EXPECT_EQ(screen("main_menu")->gui_root.get(), second->find_by_name("main_menu"));
    EXPECT_EQ(frontend_manager.dialog->gui_root.get(), second->find_by_name("dialog_box"));
    EXPECT_EQ(frontend_manager.left_cover.get(), second->find_by_name("left_cover"));
    EXPECT_FALSE(screen("start_screen")->IsBound());
    EXPECT_FALSE(as_gui_elem(second->find_by_name("start_screen"))->is_active());
    EXPECT_TRUE(as_gui_elem(second->find_by_name("main_menu"))->is_active());
    // The interrupted slide runs on in the new scene and ends at the old target of 240.
    updates(30);
    EXPECT_EQ(x_of(screen("play_menu")), 240.0f);
}

// The frontend scene deleted while screens are bound to it: nothing dangles.
TEST_F(Frontend, ASceneDeletedUnderBoundScreensLeavesNothingDangling) {
    gui_scene_t* s = start();
    frontend_manager.PushScreen("main_menu", false);
    frontend_manager.PushScreen("saving_screen", false);
    frontend_manager.ShowDialog(2, "a", "b", "c", 0);
    frontend_manager.RestartMenuMusic();
    updates(5);
    // Taken off the list first, because TearDown destroys whatever is still in it.
    trees.erase(std::find(trees.begin(), trees.end(), s));
    destroy_tree(s);
    EXPECT_EQ(frontend_manager.attached_scene.get(), nullptr);
    EXPECT_EQ(frontend_manager.FindGuiNode("main_menu"), nullptr);
    mouse_state_t& m = input->mouse;
    // A button and a key are held down, so that the updates below also run the input handling of
    // the dialog and screens after their elements are gone.
    m.current.buttons[0] = 1;
    input->keyboard.keys[28] = 0x80;
    updates(40);
    // The four kinds again, now that the sound nodes went with the scene. Nothing is expected of
    // them but to return.
    for (int k = 1; k <= 4; ++k)
        frontend_manager.PlayMenuSound(k);
    frontend_manager.PopScreen();
    frontend_manager.CloseAllScreens(true);
    frontend_manager.Shutdown();
    EXPECT_TRUE(frontend_manager.registry.empty());
}

TEST_F(Frontend, ShutdownReleasesEverything) {
    gui_scene_t* s = start();
    frontend_manager.PushScreen("main_menu", false);
    // This screen has the same flags as saving_screen, so it opens as an overlay, and the shutdown
    // finds one to clear.
    frontend_manager.PushScreen("achievement_unlocked_screen", false);
    frontend_manager.ShowDialog(1, "a", "b", "c", 0);
    frontend_manager.RestartMenuMusic();
    updates(3);
    frontend_manager.Shutdown();
    EXPECT_EQ(frontend_manager.current_state, cUI::None);
    EXPECT_EQ(frontend_manager.requested_state, cUI::None);
    EXPECT_TRUE(frontend_manager.registry.empty());
    EXPECT_TRUE(frontend_manager.stack.empty());
    EXPECT_TRUE(frontend_manager.overlays.empty());
    EXPECT_EQ(frontend_manager.left_cover.get(), nullptr);
    EXPECT_EQ(frontend_manager.menu_music.get(), nullptr);
    EXPECT_EQ(frontend_manager.music_volume, 0.0f);
    // The scene itself outlives the shutdown, as the test owns it. The elements are still there to
    // be read, but they are switched off like those of closed screens.
    EXPECT_FALSE(as_gui_elem(s->find_by_name("main_menu"))->is_active());
    EXPECT_FALSE(as_gui_elem(s->find_by_name("dialog_box"))->is_active());
    frontend_manager.Shutdown(); // state 0: nothing
}

} // namespace
