/*
 * Drives the HUD screen through a shared test fixture and checks what ends up in the element tree,
 * the game globals, the stage and the progress counters. A test usually opens the screen, writes
 * game state directly, then steps frames, since texts, colours and fades are only brought up to
 * date by stepping. Values that blend are given enough frames to settle before they are compared,
 * while one-frame steps pin down exactly when a reaction starts. State set before opening matters
 * in the tests that need a missing stage or play not yet begun.
 */
#include <gtest/gtest.h>

#include "App/application.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "hud_fixture.h"

namespace {

// A missing element yields -1 in each channel, a value none of the colour checks accept, so a
// renamed node shows up as a failed comparison instead of a null dereference.
float4 colour_of(const gui_elem_t* e) { return e ? e->get_color() : float4(-1, -1, -1, -1); }

} // namespace

// Each row is one pick-up applied to freshly cleared state, so the expected counters are absolute
// and not running totals. The two kind 0 rows differ only in value: 500 counts one token, while
// 100000 counts the same token and a big one too. The kind 1 rows differ only in power level: 9
// sets flag 36, 8 does not.
TEST_F(HudTest, PickUpsCountFlashAndSetTheirFlags) {
    open();
    struct row_t {
        int32_t kind, value, power;
        uint32_t tokens, big_tokens, items;
        uint32_t flag; // 0 none
        bool sub_flash, gunner_flash;
    } rows[] = {
        {0, 500, 0, 1, 0, 0, 0, false, false},      {0, 100000, 0, 1, 1, 0, 0, false, false},
        {1, 1, 9, 0, 0, 1, 36, false, false},       {1, 1, 8, 0, 0, 1, 0, false, false},
        {2, 1, 0, 0, 0, 1, 0, true, false},         {3, 1, 0, 0, 0, 1, 0, false, true},
        {5, 1, 0, 0, 0, 1, 0, false, false},        {7, 1, 0, 0, 0, 1, 39, false, false},
        {9, 1, 0, 0, 0, 1, 0, false, false},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << " " << r.value);
        progress = kdr_progress_data_t{};
        stage_tracker().item_picked_up = 0;
        globals->power_level = int8_t(r.power);
        // A blink started by an earlier row would still read 1 here, so both blinkers are zeroed
        // before the next pick-up.
        screen->player_panel.sub_glow_blinker.blink_state = 0;
        screen->player_panel.gunner_glow_blinker.blink_state = 0;
        screen->OnPowerupCollected(r.kind, r.value);
        EXPECT_EQ(progress.counter(8), r.tokens);
        EXPECT_EQ(progress.counter(16), r.big_tokens);
        EXPECT_EQ(progress.counter(14), r.items);
        EXPECT_EQ(stage_tracker().item_picked_up, r.items);
        // Both flags are tested on every row, which also proves that a pick-up leaves the other
        // flag alone; a row with flag 0 expects both clear.
        for (uint32_t flag : {36u, 39u})
            EXPECT_EQ(progress.test_flag(flag), flag == r.flag) << flag;
        EXPECT_EQ(screen->player_panel.sub_glow_blinker.blink_state == 1, r.sub_flash);
        EXPECT_EQ(screen->player_panel.gunner_glow_blinker.blink_state == 1, r.gunner_flash);
    }
}

// Covers the real instructions, the indices and route that must show nothing, and the fake ones
// that only apply the switches.
TEST_F(HudTest, PrologueInstructionsShowTheirRowAndFakeOnesSwitchTheStageOn) {
    open();
    globals->game_mode = 1;
    globals->story_stage = 0;
    globals->story_route = 0;
    struct row_t {
        int32_t index, device;
        const char* first;
        const char* second;
        const char* text;
        hud_fader_t* animator;
        // Points at the stage switch belonging to the instruction. It is null for row 0, which has
        // nothing to turn on. Row 5 shares nodes, fader and switch with row 2 and differs only in
        // its text.
        bool kelodrav_scene_t::*flag_a;
    } rows[] = {
        {0, 1, "prologue_instructions_01", "prologue_instructions_01_second", "<k/prologue_instructions_01>",
         &screen->player_panel.timeleft_fader, nullptr},
        {1, 0, "prologue_instructions_02", "", "<k/prologue_instructions_02>", &screen->player_panel.subweapon_fader,
         &kelodrav_scene_t::secondary_panel_enabled},
        {2, 2, "prologue_instructions_03", "prologue_instructions_03_second", "<k/prologue_instructions_03>",
         &screen->player_panel.gunner_fader, &kelodrav_scene_t::gunner_panel_enabled},
        {3, 1, "prologue_instructions_04", "", "<k/prologue_instructions_04>", &screen->extra_fader,
         &kelodrav_scene_t::hud_panel_flag},
        {4, 2, "prologue_instructions_05", "", "<k/prologue_instructions_05>", &screen->player_panel.firepower_fader,
         &kelodrav_scene_t::primary_panel_enabled},
        {5, 1, "prologue_instructions_03", "prologue_instructions_03_second", "<k/prologue_instructions_03_novice>",
         &screen->player_panel.gunner_fader, &kelodrav_scene_t::gunner_panel_enabled},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.index);
        fe.state.last_input_device = r.device;
        screen->ShowPrologueInstruction(r.index);
        const hud_instruction_panel_t& p = screen->instruction_panel;
        EXPECT_EQ(p.first, r.first);
        EXPECT_EQ(p.second, r.second);
        EXPECT_EQ(p.text, r.text);
        EXPECT_EQ(p.hud_animator, r.animator);
        EXPECT_EQ(p.flag_a, r.flag_a);
        EXPECT_NE(fe.state.audio_pause_mask & p.pause_bit, 0u) << "the game is held";
        // Closing before the next row keeps one instruction's panel state from being mistaken for
        // the next one's.
        screen->instruction_panel.Close();
    }
    // Outside its table, and outside the normal narration, nothing shows.
    for (int32_t route_index : {-1, 6, 100}) {
        // The valid indices are 0 to 5, so this tries one below, one just past the end and one far
        // outside.
        screen->ShowPrologueInstruction(route_index);
        EXPECT_FALSE(screen->instruction_panel.IsShowing());
    }
    globals->story_route = 1;
    screen->ShowPrologueInstruction(0);
    EXPECT_FALSE(screen->instruction_panel.IsShowing());

    // Fake instructions switch on what the instructions up to them would have.
    struct fake_t {
        // The effect does not simply grow with the index. 5 is the other wording of 2 and stops at
        // the gunner, 3 adds the extra panel, 4 and 6 turn everything on, and 0 and 7 leave
        // everything off.
        int32_t index;
        bool secondary, gunner, extra, primary;
    } fakes[] = {{1, true, false, false, false}, {2, true, true, false, false}, {5, true, true, false, false},
                 {3, true, true, true, false},   {4, true, true, true, true},   {6, true, true, true, true},
                 {0, false, false, false, false}, {7, false, false, false, false}};
    for (int32_t route : {0, 1}) {
        globals->story_route = route;
        for (const fake_t& f : fakes) {
            SCOPED_TRACE(testing::Message() << route << " " << f.index);
            // Cleared for each index, because a switch left on by the previous one would hide a
            // call that did nothing.
            stage->secondary_panel_enabled = stage->secondary_weapon_enabled = stage->gunner_panel_enabled = false;
            stage->gunner_enabled = stage->hud_panel_flag = stage->primary_panel_enabled = false;
            screen->FakePrologueInstruction(f.index);
            // Only route 0 reacts; on route 1 each index must leave the switches off.
            const bool on = route == 0;
            EXPECT_EQ(stage->secondary_panel_enabled && stage->secondary_weapon_enabled, on && f.secondary);
            EXPECT_EQ(stage->gunner_panel_enabled && stage->gunner_enabled, on && f.gunner);
            EXPECT_EQ(stage->hud_panel_flag, on && f.extra);
            EXPECT_EQ(stage->primary_panel_enabled, on && f.primary);
        }
    }
    // The prologue's begin switches the panels off for its instructions.
    globals->story_route = 0;
    stage->primary_panel_enabled = true;
    screen->BeginStage();
    EXPECT_FALSE(stage->primary_panel_enabled);
    EXPECT_FALSE(stage->gunner_enabled);
}

TEST_F(HudTest, TheScoreShowsTheContinuesUsedInItsLastGroupAndTheClockTurnsRedOnlyWhileArmed) {
    open();
    // The last three digits give way to the continues used: 5 at the start less 3 left is 2, so
    // 890 is shown as 002.
    globals->score = 1234567890;
    globals->continues_at_start = 5;
    globals->continues = 3;
    stage->time_left = 5.75f;
    frames(1);
    EXPECT_EQ(text_of(panel_node("score", "text")), "1 234 567 002");
    EXPECT_EQ(text_of(panel_node("timeleft", "integerpart_text")), "05");
    EXPECT_EQ(text_of(panel_node("timeleft", "fractionalpart_text")), "75");
    frames(100);
    EXPECT_NEAR(colour_of(panel_node("timeleft", "integerpart_text")).y, 0.0f, 0.01f) << "red while armed";
    // The tally disarms it and shows white even at 0.
    stage->segment_tally_pending = true;
    // A negative time is shown as 00, not with a minus sign.
    stage->time_left = -1.0f;
    frames(100);
    EXPECT_EQ(text_of(panel_node("timeleft", "integerpart_text")), "00");
    EXPECT_NEAR(colour_of(panel_node("timeleft", "integerpart_text")).y, 1.0f, 0.01f);
    stage->segment_tally_pending = false;
    // 4.0 is lower than the 5.75 that turned red above, yet it stays white: the colour follows the
    // armed state and not the low time alone.
    stage->time_left = 4.0f;
    frames(100);
    EXPECT_NEAR(colour_of(panel_node("timeleft", "integerpart_text")).y, 1.0f, 0.01f) << "not armed again yet";
}

TEST_F(HudTest, TimeChangesShowTheNewestInGreenOrRed) {
    open();
    stage->add_time(4.5f);
    frames(1);
    EXPECT_EQ(text_of(panel_node("time_extend", "integerpart_text")), "+04");
    EXPECT_EQ(text_of(panel_node("time_extend", "fractionalpart_text")), "50");
    EXPECT_EQ(colour_of(node("time_extend")).y, 1.0f);
    // The green used for gained time is not pure; its red channel is 66 of 255.
    EXPECT_FLOAT_EQ(colour_of(node("time_extend")).x, 66.0f / 255.0f);
    EXPECT_EQ(screen->time_extend_fader.target, 1.0f);
    stage->add_time(-4.5f);
    frames(1);
    EXPECT_EQ(text_of(panel_node("time_extend", "integerpart_text")), "-04");
    EXPECT_EQ(text_of(panel_node("time_extend", "fractionalpart_text")), "00");
    EXPECT_EQ(colour_of(node("time_extend")).x, 1.0f);
    EXPECT_EQ(colour_of(node("time_extend")).y, 0.0f);
    // Below half a second left, the display goes; absurd amounts stay within their texts.
    for (auto& c : stage->time_changes)
        c.shown = 0.4f;
    // The changes sit in a ring of 64 and the end index is one past the newest, so the mask finds
    // the newest slot even when the end has wrapped to 0, giving 63.
    stage->time_changes[(stage->time_changes_end - 1) & 63].amount = 1e30f;
    frames(1);
    EXPECT_EQ(screen->time_extend_fader.target, 0.0f);
    // With the clock panel switched off, even a fresh change must not bring the display up.
    stage->timeleft_panel_enabled = false;
    stage->add_time(1.0f);
    frames(1);
    EXPECT_EQ(screen->time_extend_fader.target, 0.0f);
}

TEST_F(HudTest, TheMainPanelDimsAboveTheShipsWithHysteresisAndTheBossAreaBelow) {
    open();
    frames_in_phase();
    ASSERT_EQ(screen->phase, cUIGameScreen::Playing);
    kelodrav_player_t* ship = stage->players[0];
    // The second ship is parked in the middle, so the first alone decides whether a limit is
    // crossed.
    stage->players[1]->screen_pos.y = 0.0f;
    // The heights are the ships' places in the 21 x 9 playfield; their flight-plane values (within
    // about +-0.58) never reach the limits and play no part.
    const auto settle = [&](float y) {
        // The flight-plane height is given the opposite sign to the screen height, so reading the
        // wrong one of the two would not dim the expected panel.
        ship->screen_pos.y = y;
        ship->playfield_pos.y = y > 0.0f ? -0.58f : 0.58f;
        frames(40);
    };
    // Dimming starts somewhere above 2.5 and ends only at 2.4, so 2.5 on the way down stays dim.
    // The lower edge mirrors this: dim at -3.01, still dim at -2.9, bright at -2.8.
    settle(2.61f);
    EXPECT_NEAR(alpha(node("gui_main")), 0.2f, 1e-5f);
    settle(2.5f);
    EXPECT_NEAR(alpha(node("gui_main")), 0.2f, 1e-5f) << "comes back only at 2.4";
    settle(2.4f);
    EXPECT_NEAR(alpha(node("gui_main")), 1.0f, 1e-5f);
    settle(-3.01f);
    EXPECT_NEAR(alpha(node("boss")), 0.2f, 1e-5f);
    settle(-2.9f);
    EXPECT_NEAR(alpha(node("boss")), 0.2f, 1e-5f);
    settle(-2.8f);
    EXPECT_NEAR(alpha(node("boss")), 1.0f, 1e-5f);

    // The ships' markers: half the dimmer panel; in co-op the second is always 1; in versus 0.
    for (int i = 0; i < 2; ++i)
        stage->players[i]->material_overrides.add(0, float4(0, 0, 0, 0));
    frames(1);
    // Both panels are back at full brightness after the last settle, so half of the dimmer one is
    // 0.5.
    EXPECT_NEAR(stage->players[0]->material_overrides.value(0)->y, 0.5f, 1e-5f);
    globals->multi_mode = 1;
    frames(1);
    EXPECT_EQ(stage->players[1]->material_overrides.value(0)->y, 1.0f);
    globals->multi_mode = 2;
    // Versus gets 40 frames instead of one so that the main panel's fade to 0 can finish.
    frames(40);
    EXPECT_EQ(stage->players[0]->material_overrides.value(0)->y, 0.0f);
    EXPECT_EQ(alpha(node("gui_main")), 0.0f) << "versus shows no main panel";
}

TEST_F(HudTest, ThePulseRunsWhenPlayStartsAndEndsBright) {
    globals->gamescreen_gui_blink_time = 1.0f;
    globals->gamescreen_gui_blink_count = 2;
    stage->play_active = false;
    open();
    frames_in_phase();
    frames(5);
    EXPECT_EQ(alpha(node("gui_main")), 0.0f);
    stage->play_active = true;
    float low = 1.0f;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        // The panel starts from 0, so the early frames are skipped; otherwise that first rise
        // would count as a pulse.
        if (i > 25)
            low = std::min(low, alpha(node("gui_main")));
    }
    EXPECT_LT(low, 0.2f) << "it pulses";
    frames(5);
    EXPECT_EQ(screen->pulse_timer, -1.0f);
    EXPECT_EQ(alpha(node("gui_main")), 1.0f);
}

TEST_F(HudTest, PoolsLightByLevelAndUsedSubWeaponPoolsFlash) {
    open();
    globals->power_level = 0;
    globals->secondary_pool = 3;
    screen->SetupPlayerPanel();
    // The panel was set up with 3 pools and now 1 is left, so pools 1 and 2 are the ones used up
    // and flash. Pool 0 is still held and pool 3 was already empty.
    globals->secondary_pool = 1;
    frames(1);
    EXPECT_EQ(screen->player_panel.sub_pool_blinkers[0].blink_state, 0);
    EXPECT_EQ(screen->player_panel.sub_pool_blinkers[1].blink_state, 1);
    EXPECT_EQ(screen->player_panel.sub_pool_blinkers[2].blink_state, 1);
    EXPECT_EQ(screen->player_panel.sub_pool_blinkers[3].blink_state, 0);
    frames(300);
    int lit = 0;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "pool_" + std::to_string(i);
        gui_elem_t* pool = as_gui_elem(panel_node("firepower", name.c_str())->find_by_name("texture"));
        // An alpha above 0.7 counts as lit, and the comparison adds 1 or 0 to the total.
        lit += colour_of(pool).w > 0.7f;
    }
    EXPECT_EQ(lit, 1) << "level 0 lights pool 0 only";
    globals->power_level_changed = true;
    frames(1);
    // The frame consumes the change request, so it is handled once.
    EXPECT_FALSE(globals->power_level_changed);
}

TEST_F(HudTest, TheFastForwardHintFlashesThreeTimesAfterThreeFramesButNotInAChallenge) {
    open();
    application->fast_forward_allowed = true;
    // Two frames must pass without a reaction; the flash begins on the third.
    frames(2);
    EXPECT_EQ(screen->cutscene_blinker.blink_state, 0);
    frames(1);
    EXPECT_EQ(screen->cutscene_blinker.blink_state, 1);
    EXPECT_EQ(screen->cutscene_blinker.blink_count, 3);
    application->fast_forward_allowed = false;
    frames(1);
    EXPECT_EQ(screen->cutscene_blinker.blink_count, 1);

    globals->challenge_flag = true;
    // A fresh blinker removes what the first half left running, so a blink seen afterwards could
    // only come from the challenge case.
    screen->cutscene_blinker = hud_blinker_t{};
    application->fast_forward_allowed = true;
    frames(10);
    EXPECT_EQ(screen->cutscene_blinker.blink_state, 0);
}

TEST_F(HudTest, TheStageTrackerStepsOnlyWhilePlayingAndNotHeld) {
    open();
    const float before = stage_tracker().play_time_accumulator;
    // This frame runs before the Playing phase is reached, so the tracker must not move at all,
    // hence the exact comparison.
    frames(1); // fading in
    EXPECT_EQ(stage_tracker().play_time_accumulator, before);
    frames_in_phase();
    ASSERT_EQ(screen->phase, cUIGameScreen::Playing);
    const float playing = stage_tracker().play_time_accumulator;
    frames(1);
    EXPECT_NE(stage_tracker().play_time_accumulator, playing);
    const float held = stage_tracker().play_time_accumulator;
    fe.state.audio_pause_mask = 0x1000;
    frames(3);
    EXPECT_EQ(stage_tracker().play_time_accumulator, held);
}

TEST_F(HudTest, WithoutAStageThePanelsShowTheirDefaultsAndMissingNodesDisableTheirParts) {
    // Cleared before opening, so the screen is also set up without a stage and not merely stepped
    // without one.
    current_stage = nullptr;
    open();
    frames(200);
    EXPECT_EQ(alpha(node("gui_main")), 1.0f);
    EXPECT_EQ(text_of(panel_node("timeleft", "integerpart_text")), "08");
    EXPECT_NEAR(colour_of(panel_node("timeleft", "integerpart_text")).x, 0.7f, 0.01f);
    EXPECT_EQ(alpha(node("fade_white_texture")), 0.0f);
    screen->ExitToMainMenu();
    frames(200);
    EXPECT_EQ(screen->phase, cUIGameScreen::Idle);
    current_stage = stage;
    skip_next_render = 0;

    // A HUD with none of the nodes: everything runs on nothing.
    fe = hud_frontend_t{};
    // The old element tree is released first, so the second open works only with the unrelated
    // node and finds nothing from the full HUD.
    screen->ReleaseGui();
    open(R"("gui_elem_t": {"name": "unrelated"})");
    frames(10);
    // The phase changes must still complete when there are no fade elements to animate.
    screen->RestartStage(false);
    frames(100);
    EXPECT_EQ(screen->phase, cUIGameScreen::WaitingForRestart);
}
