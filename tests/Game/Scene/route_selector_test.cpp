// The prologue's route selector on the HUD screen: opening and holding the game, the highlights, the
// keys, pad, stick and mouse, and the choice handed to the stage's script.
#include <angelscript.h>

#include "hud_fixture.h"

namespace {

using R = hud_route_selector_t;

class RouteSelector : public HudTest {
protected:
    // A selector with `count` highlights side by side, 90 wide; a stage script that records the choice.
    void make(int count = 3, bool with_function = true) {
        stage_fixture.reset();
        stage_fixture = std::make_unique<stage_fixture_t>(
            "", with_function ? "int got_index = -1; int got_owner = 0;\n"
                                "void prologue_route_selector_choice(int i, int o) { got_index = i; got_owner = o; }\n"
                              : "int got_index = -1; int got_owner = 0;\n");
        stage = stage_fixture->stage;
        std::string highlights;
        for (int i = 0; i < count; ++i)
            highlights += std::string(i ? ", " : "") + R"("gui_texture_t": {"name": "h)" + std::to_string(i) +
                          R"(", "pos": [)" + std::to_string(100 * i) + R"(, -10, 0], "width": 90, "height": 30})";
        std::string hud = full_hud();
        const std::string old = R"("gui_elem_t": {"name": "prologue_route_selector"})";
        hud.replace(hud.find(old), old.size(),
                    R"("gui_elem_t": {"name": "prologue_route_selector", "child": {"gui_elem_t": {"name": "menu_highlights", "child": {)" +
                        highlights + "}}}}");
        open(hud);
    }
    R& sel() { return screen->route_selector; }
    int32_t script_global(const char* name) {
        AngelScript::asIScriptModule* m = application->script_host.engine->GetModule(nullptr);
        return *static_cast<int32_t*>(m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName(name)));
    }
    // Opened and eased in.
    void open_selector(int32_t owner = 77) {
        sel().Open(owner);
        for (int i = 0; i < 20; ++i)
            sel().Update();
        ASSERT_EQ(sel().state, R::open);
    }
    // One frame of held or pressed input.
    void press(const ui_input_t& in) {
        sel().HandleInput(in);
        sel().Update();
    }
    pad_state_t pad;
    keyboard_state_t keys;
    mouse_state_t mouse;
};

TEST_F(RouteSelector, OpeningHoldsTheGameAndEasesIn) {
    make();
    ASSERT_EQ(sel().highlights.size(), 3u);
    EXPECT_FALSE(node("prologue_route_selector")->is_visible());
    sel().Open(5);
    EXPECT_EQ(sel().state, R::opening);
    EXPECT_NE(fe.state.audio_pause_mask & sel().pause_bit, 0u);
    EXPECT_TRUE(node("prologue_route_selector")->is_visible());
    for (int i = 0; i < 10; ++i)
        sel().Update();
    EXPECT_NEAR(alpha(node("prologue_route_selector")), 0.5f, 1e-4f);
    for (int i = 0; i < 10; ++i)
        sel().Update();
    EXPECT_EQ(sel().state, R::open);
    EXPECT_FLOAT_EQ(alpha(node("prologue_route_selector")), 1.0f);
    // The first choice's highlight eases in, 0.1 of the rest a frame.
    EXPECT_NEAR(alpha(node("h0")), 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(alpha(node("h1")), 0.0f);
    // The held stage gets its look from the selector.
    application->post_color = {0, 0, 0, 0};
    sel().Update();
    EXPECT_FLOAT_EQ(application->post_color.w, 1.0f);
    // Close from any state releases the game.
    sel().Close();
    EXPECT_EQ(sel().state, R::closed);
    EXPECT_EQ(fe.state.audio_pause_mask & sel().pause_bit, 0u);
    EXPECT_FALSE(node("prologue_route_selector")->is_visible());
}

TEST_F(RouteSelector, DirectionsWrapAndRepeat) {
    make();
    open_selector();
    ui_input_t in;
    in.keyboard = &keys;
    keys.keys[200] = 0x80; // Up held: from the first to the last at once
    press(in);
    EXPECT_EQ(sel().selection, 2);
    EXPECT_EQ(fe.sounds, (std::vector<int32_t>{2}));
    for (int i = 0; i < 30; ++i)
        press(in);
    EXPECT_EQ(sel().selection, 2);
    press(in); // 31 frames later
    EXPECT_EQ(sel().selection, 1);
    keys.keys[200] = 0;
    press(in);
    // The pad's down button and the stick.
    ui_input_t pad_in;
    pad_in.pad = &pad;
    pad.buttons = 1u << 1;
    press(pad_in);
    EXPECT_EQ(sel().selection, 2);
    pad.buttons = 0;
    press(pad_in);
    pad.axes[1] = 127; // stick up
    press(pad_in);
    EXPECT_EQ(sel().selection, 1);
    pad.axes[1] = 0;
    press(pad_in);
    // Nothing while the focus is lost.
    fe.state.focus_lost = true;
    pad.axes[1] = -127;
    press(pad_in);
    EXPECT_EQ(sel().selection, 1);
}

TEST_F(RouteSelector, ConfirmChoosesAndTheScriptGetsIndexAndOwner) {
    make();
    open_selector(77);
    ui_input_t in;
    in.keyboard = &keys;
    keys.keys[208] = 0x80;
    press(in);
    keys.keys[208] = 0;
    keys.keys[57] = 0x80; // Space
    fe.sounds.clear();
    press(in);
    EXPECT_EQ(fe.sounds, (std::vector<int32_t>{1}));
    EXPECT_EQ(sel().state, R::closing);
    EXPECT_EQ(stage_tracker().prologue_route, 1);
    EXPECT_EQ(script_global("got_index"), 1);
    EXPECT_EQ(script_global("got_owner"), 77);
    // A second choice while closing is ignored.
    sel().Choose(2);
    EXPECT_EQ(stage_tracker().prologue_route, 1);
    for (int i = 0; i < 20; ++i)
        sel().Update();
    EXPECT_EQ(sel().state, R::closed);
    EXPECT_EQ(fe.state.audio_pause_mask & sel().pause_bit, 0u);
    EXPECT_FALSE(node("prologue_route_selector")->is_visible());
    sel().Choose(0);
    EXPECT_EQ(script_global("got_index"), 1);
}

TEST_F(RouteSelector, TheMouseHoversAndClicks) {
    make();
    open_selector();
    ui_input_t in;
    in.mouse = &mouse;
    mouse.cursor_x = 150;
    mouse.current.x = 3; // moved
    press(in);
    EXPECT_EQ(sel().selection, 1);
    EXPECT_EQ(fe.sounds, (std::vector<int32_t>{2}));
    EXPECT_EQ(sel().state, R::open);
    mouse.current.x = 0;
    mouse.cursor_x = 250;
    mouse.current.buttons[0] = 1; // a click on the third
    fe.sounds.clear();
    press(in);
    EXPECT_EQ(fe.sounds, (std::vector<int32_t>{1}));
    EXPECT_EQ(stage_tracker().prologue_route, 2);
    EXPECT_EQ(script_global("got_index"), 2);
}

TEST_F(RouteSelector, WithoutHighlightsOrFunctionItStillCloses) {
    make(0, false);
    open_selector();
    ui_input_t in;
    in.keyboard = &keys;
    keys.keys[200] = 0x80;
    press(in);
    EXPECT_EQ(sel().selection, 0);
    keys.keys[200] = 0;
    keys.keys[28] = 0x80; // Enter
    press(in);
    EXPECT_EQ(stage_tracker().prologue_route, 0);
    EXPECT_EQ(script_global("got_index"), -1);
    EXPECT_EQ(sel().state, R::closing);
}

// The HUD lets its GUI go while the selector and the instruction panel show (a sign-out back to the
// start screen): both close and let the game go. The next stage's HUD finds them closed: a confirm
// there chooses no route and tells the script nothing, and the stage's look is not theirs to give.
TEST_F(RouteSelector, ReleasingTheHudClosesThePrologueWidgets) {
    make();
    open_selector(77);
    globals->game_mode = 1;
    globals->story_stage = 0;
    globals->story_route = 0;
    screen->ShowPrologueInstruction(0);
    hud_instruction_panel_t& panel = screen->instruction_panel;
    ASSERT_TRUE(panel.IsShowing());
    ASSERT_NE(fe.state.audio_pause_mask & (sel().pause_bit | panel.pause_bit), 0u);

    screen->ReleaseGui();
    EXPECT_EQ(sel().state, R::closed);
    EXPECT_EQ(panel.state, hud_instruction_panel_t::closed);
    EXPECT_FALSE(panel.IsShowing());
    EXPECT_EQ(fe.state.audio_pause_mask & (sel().pause_bit | panel.pause_bit), 0u);
    EXPECT_FALSE(screen->CountsAsActivity());

    // The next stage.
    open();
    stage_tracker().prologue_route = 2;
    application->blur_strength = 0.125f;
    ui_input_t in;
    in.keyboard = &keys;
    keys.keys[57] = 0x80; // Space
    frames(3, in);
    EXPECT_EQ(stage_tracker().prologue_route, 2);
    EXPECT_EQ(script_global("got_index"), -1);
    EXPECT_EQ(sel().state, R::closed);
    EXPECT_EQ(application->blur_strength, 0.125f) << "no slow-motion look is held";
    EXPECT_FALSE(node("prologue_route_selector")->is_visible());
}

} // namespace
