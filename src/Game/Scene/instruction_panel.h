#pragma once
// The prologue's instruction panel: the picture of the controls in use (pad, mouse or keyboard, in the
// player's button preset), an optional second page, then a text; once read it switches on what it
// introduced (two stage switches) and blinks the HUD element that shows it until the text is dismissed.
// It holds the game through its own audio pause bit while it shows, and gives the held stage its
// slow-motion look.
#include <cstdint>
#include <string>

#include "Core/entity.h"
#include "Game/Scene/hud_animators.h"
#include "Gui/gui_elem.h"

struct ui_input_t;
class gui_textformatter_t;
class kelodrav_scene_t;

class hud_instruction_panel_t {
public:
    enum state_t : int32_t { closed = 0, opening = 1, instruction = 2, turning = 3, text_shown = 4, closing = 5 };
    // A switch of the stage being played, set on the current stage when the instruction has been read
    // (the stage is looked up then: it may have gone).
    using stage_flag_t = bool kelodrav_scene_t::*;

    // Takes its own pause bit of the frontend's audio pause mask.
    hud_instruction_panel_t();

    // The root, hidden; its three device groups and the text.
    void Bind(gui_elem_t* node);
    // Opens the instruction (first and second picture names, the second possibly empty; the text
    // markup), the HUD animator to blink and the stage switches to set once read (each may be null);
    // holds the game.
    void Show(const char* first_name, const char* second_name, const char* text, hud_fader_t* animator,
              stage_flag_t flag_a, stage_flag_t flag_b);
    // The pages, the text and the closing; the pictures' shine; the stage's look.
    void Update();
    // While showing: a confirm (pad, Enter, Space, a click or a new touch) for the next update.
    void HandleInput(const ui_input_t& in);
    // Closed at once, the game released, what it was shown forgotten (the switches are not set).
    void Close();
    // Not drawn while another screen lies over the HUD (the in-game menu); drawn again as it was.
    void StepAside(bool aside);
    bool IsShowing() const { return state >= opening && state <= text_shown; }
    // The HUD lets its GUI go: closed (the game released, the switches not set), its nodes forgotten.
    void Release();

    uint32_t pause_bit = 0;
    entity_ref_t<gui_elem_t> root;
    entity_ref_t<gui_elem_t> controller_group, mouse_group, keyboard_group;
    entity_ref_t<gui_elem_t> group; // the one in use
    entity_ref_t<gui_elem_t> first_node, second_node;
    hud_fader_t first_fader, second_fader; // on the pictures
    entity_ref_t<gui_elem_t> first_pad_marker, second_pad_marker;
    entity_ref_t<gui_elem_t> text_group;
    entity_ref_t<gui_textformatter_t> text_element;
    int32_t state = closed;
    float timer = 0.0f;
    bool confirmed = false;
    std::string first, second, text; // what was shown
    hud_fader_t* hud_animator = nullptr; // the HUD screen's own, which outlives the panel's use
    stage_flag_t flag_a = nullptr;
    stage_flag_t flag_b = nullptr;

private:
    void Read();
    void Forget();
};
