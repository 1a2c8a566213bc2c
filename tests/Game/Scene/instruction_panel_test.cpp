// The prologue's instruction panel on the HUD screen: the group and preset of the device in use, the
// pages, the text, what it switches on once read, and closing.
#include "hud_fixture.h"

namespace {

using P = hud_instruction_panel_t;

// One instruction node per group: pictures for the group's three presets, a generic one, the pad marker.
std::string page(const char* name, const char* presets) {
    std::string s = std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {)";
    for (const char* suffix : {"_a", "_b", "_c"})
        s += std::string(R"("gui_texture_t": {"name": ")") + presets + suffix + R"("}, )";
    return s + R"("gui_texture_t": {"name": "controller"}, "gui_texture_t": {"name": "other"}}})";
}
std::string group(const char* name, const char* presets) {
    return std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {)" +
           page("prologue_instructions_01", presets) + ", " + page("prologue_instructions_03", presets) + ", " +
           page("prologue_instructions_03_second", presets) + R"(, "gui_texture_t": {"name": "controller"},
           "gui_texture_t": {"name": "unrelated"}}})";
}

class InstructionPanel : public HudTest {
protected:
    void make() {
        std::string hud = full_hud();
        const std::string old = R"("gui_elem_t": {"name": "prologue_instructions"})";
        hud.replace(hud.find(old), old.size(),
                    R"("gui_elem_t": {"name": "prologue_instructions", "child": {)" + group("controller_group", "type") +
                        ", " + group("mouse_group", "mouse") + ", " + group("keyboard_group", "keyboard") +
                        R"(, "gui_elem_t": {"name": "text_group", "child": {"gui_textformatter_t": {"name": "text"}}}}})");
        open(hud);
        globals->story_route = 0;
        stage->gunner_panel_enabled = stage->gunner_enabled = false;
        stage->secondary_panel_enabled = stage->secondary_weapon_enabled = false;
    }
    P& panel() { return screen->instruction_panel; }
    gui_elem_t* in_group(const char* group_name, const char* node_name, const char* child) {
        gui_elem_t* g = node(group_name);
        gui_elem_t* n = g ? as_gui_elem(g->find_by_name(node_name)) : nullptr;
        return n && child ? as_gui_elem(n->find_by_name(child)) : n;
    }
    void step(int n) {
        for (int i = 0; i < n; ++i)
            panel().Update();
    }
    void confirm() {
        ui_input_t in;
        keyboard_state_t keys;
        keys.keys[28] = 0x80; // Enter
        in.keyboard = &keys;
        panel().HandleInput(in);
        step(1);
    }
};

TEST_F(InstructionPanel, ThePadShowsItsPresetOnOnePageThenTheText) {
    make();
    settings.SetField(cProfileSettings::gamepad_preset_mask, 1);
    fe.state.last_input_device = 0;
    screen->ShowPrologueInstruction(2); // the gunner: its second page is left out with the pad
    EXPECT_TRUE(node("controller_group")->is_visible());
    EXPECT_FALSE(node("mouse_group")->is_visible());
    EXPECT_FALSE(node("keyboard_group")->is_visible());
    EXPECT_TRUE(in_group("controller_group", "prologue_instructions_03", nullptr)->is_visible());
    EXPECT_FALSE(in_group("controller_group", "prologue_instructions_01", nullptr)->is_visible());
    EXPECT_FALSE(in_group("controller_group", "prologue_instructions_03_second", nullptr)->is_visible());
    EXPECT_TRUE(in_group("controller_group", "prologue_instructions_03", "type_b")->is_visible());
    EXPECT_FALSE(in_group("controller_group", "prologue_instructions_03", "type_a")->is_visible());
    EXPECT_FALSE(in_group("controller_group", "prologue_instructions_03", "other")->is_visible());
    EXPECT_EQ(panel().first_fader.element.get(), in_group("controller_group", "prologue_instructions_03", "type_b"));
    EXPECT_EQ(panel().first_pad_marker.get(), in_group("controller_group", "prologue_instructions_03", "controller"));
    EXPECT_EQ(panel().second_node.get(), nullptr);
    EXPECT_NE(fe.state.audio_pause_mask & panel().pause_bit, 0u);

    step(20);
    ASSERT_EQ(panel().state, P::instruction);
    EXPECT_EQ(panel().first_fader.blink_state, 1);
    step(5);
    // The picture shines between half and full brightness.
    const hud_fader_t& f = panel().first_fader;
    EXPECT_NEAR(alpha(f.element.get()), (hud_smooth(f.blink_value) * 0.5f + 0.5f) * f.current, 1e-6f);
    EXPECT_LT(f.blink_value, 1.0f);

    confirm();
    EXPECT_EQ(fe.sounds, (std::vector<int32_t>{1}));
    EXPECT_EQ(panel().state, P::turning);
    EXPECT_EQ(panel().first_fader.blink_count, 1);
    EXPECT_FALSE(stage->gunner_panel_enabled);
    step(20);
    ASSERT_EQ(panel().state, P::text_shown);
    EXPECT_FLOAT_EQ(alpha(node("text_group")), 1.0f);
    EXPECT_FLOAT_EQ(alpha(node("controller_group")), 0.0f);
    // Read: the switches are on and the gunner panel blinks until the text is dismissed.
    EXPECT_TRUE(stage->gunner_panel_enabled);
    EXPECT_TRUE(stage->gunner_enabled);
    EXPECT_EQ(screen->player_panel.gunner_fader.blink_count, 0);
    EXPECT_NE(screen->player_panel.gunner_fader.blink_state, 0);
    confirm();
    EXPECT_EQ(panel().state, P::closing);
    EXPECT_EQ(screen->player_panel.gunner_fader.blink_count, 1);
    step(20);
    EXPECT_EQ(panel().state, P::closed);
    EXPECT_FALSE(node("prologue_instructions")->is_visible());
    EXPECT_EQ(fe.state.audio_pause_mask & panel().pause_bit, 0u);
    EXPECT_EQ(panel().hud_animator, nullptr);
    EXPECT_EQ(panel().first_fader.element.get(), nullptr);
}

TEST_F(InstructionPanel, TheMouseTurnsTwoPagesWithTheMarkersCrossing) {
    make();
    settings.SetField(cProfileSettings::mouse_preset_mask, 2);
    fe.state.last_input_device = 1;
    screen->ShowPrologueInstruction(2);
    EXPECT_TRUE(node("mouse_group")->is_visible());
    EXPECT_FALSE(node("controller_group")->is_visible());
    EXPECT_EQ(panel().first_fader.element.get(), in_group("mouse_group", "prologue_instructions_03", "mouse_c"));
    EXPECT_EQ(panel().second_fader.element.get(), in_group("mouse_group", "prologue_instructions_03_second", "mouse_c"));
    gui_elem_t* marker1 = panel().first_pad_marker.get();
    gui_elem_t* marker2 = panel().second_pad_marker.get();
    EXPECT_FLOAT_EQ(alpha(marker1), 1.0f);
    EXPECT_FLOAT_EQ(alpha(marker2), 0.0f);
    step(20);
    // A click turns to the second page.
    ui_input_t in;
    mouse_state_t mouse;
    mouse.current.buttons[0] = 1;
    in.mouse = &mouse;
    panel().HandleInput(in);
    step(1);
    EXPECT_EQ(panel().state, P::instruction);
    EXPECT_EQ(panel().first_fader.target, 0.0f);
    EXPECT_NE(panel().second_fader.blink_state, 0);
    step(1);
    EXPECT_NEAR(alpha(marker1), 0.9f, 1e-5f);
    EXPECT_NEAR(alpha(marker2), 0.1f, 1e-5f);
    confirm();
    EXPECT_EQ(panel().state, P::turning);
    EXPECT_EQ(panel().second_fader.blink_count, 1);
}

TEST_F(InstructionPanel, WithoutItsNodeTheTextIsReadAtOnceAndCloseSetsNothing) {
    make();
    fe.state.last_input_device = 2;
    screen->ShowPrologueInstruction(1); // no "prologue_instructions_02" in any group
    EXPECT_EQ(panel().first_node.get(), nullptr);
    EXPECT_FLOAT_EQ(alpha(node("keyboard_group")), 0.0f);
    EXPECT_FLOAT_EQ(alpha(node("text_group")), 1.0f);
    step(20);
    EXPECT_EQ(panel().state, P::text_shown);
    EXPECT_TRUE(stage->secondary_panel_enabled);
    EXPECT_TRUE(stage->secondary_weapon_enabled);

    // Closed early, nothing is switched on and nothing remembered.
    stage->gunner_panel_enabled = false;
    screen->ShowPrologueInstruction(2);
    step(5);
    panel().Close();
    EXPECT_FALSE(panel().IsShowing());
    EXPECT_EQ(panel().flag_a, nullptr);
    EXPECT_EQ(panel().hud_animator, nullptr);
    step(40);
    EXPECT_FALSE(stage->gunner_panel_enabled);
    // A touch confirms too; a panel that does not show ignores input.
    ui_input_t in;
    touch_panel_t touch;
    touch.touches.resize(1);
    touch.touches[0].active = true;
    in.touch = &touch;
    panel().HandleInput(in);
    EXPECT_FALSE(panel().confirmed);
    screen->ShowPrologueInstruction(0);
    panel().HandleInput(in);
    EXPECT_TRUE(panel().confirmed);
}

// The in-game menu opened over an instruction: while it holds the game the instruction is not drawn
// (its card and its "go on" would show around and beside the menu's), and it comes back as it was,
// still waiting to be read, once the menu has gone. The route selector does the same.
TEST_F(InstructionPanel, TheInGameMenuHidesThePrologueWidgetsWhileItHoldsTheGame) {
    make();
    fe.state.last_input_device = 2;
    screen->ShowPrologueInstruction(0);
    frames(25);
    ASSERT_EQ(panel().state, P::instruction);
    gui_elem_t* instructions = node("prologue_instructions");
    ASSERT_TRUE(instructions->is_visible());

    fe.state.audio_pause_mask |= fe.menu_bit; // the menu is bound
    frames(30);
    EXPECT_FALSE(instructions->is_visible());
    EXPECT_EQ(panel().state, P::instruction);
    fe.state.audio_pause_mask &= ~fe.menu_bit; // and gone
    frames(1);
    EXPECT_TRUE(instructions->is_visible());
    EXPECT_EQ(panel().state, P::instruction);

    panel().Close();
    screen->ShowPrologueRouteSelector(5);
    frames(25);
    gui_elem_t* routes = node("prologue_route_selector");
    ASSERT_TRUE(routes->is_visible());
    fe.state.audio_pause_mask |= fe.menu_bit;
    frames(1);
    EXPECT_FALSE(routes->is_visible());
    EXPECT_FALSE(instructions->is_visible()) << "a closed panel stays hidden";
    fe.state.audio_pause_mask &= ~fe.menu_bit;
    frames(1);
    EXPECT_TRUE(routes->is_visible());
    EXPECT_EQ(screen->route_selector.state, hud_route_selector_t::open);
}

} // namespace
