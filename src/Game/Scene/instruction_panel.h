#pragma once
// The prologue's instruction panel: the picture of the controls in use, an optional second page, then a
// text; once read it switches on what it introduced (two stage switches) and blinks the HUD element
// that shows it. It holds the game through its own audio pause bit while it shows. Temporary: it keeps
// what it is shown and holds the game; the pages and the reading come with the panel's own work.
#include <cstdint>
#include <string>

#include "Core/entity.h"
#include "Gui/gui_elem.h"

struct ui_input_t;
struct hud_fader_t;
class kelodrav_scene_t;

class hud_instruction_panel_t {
public:
    enum state_t : int32_t { closed = 0, opening = 1, instruction = 2, turning = 3, text_shown = 4, closing = 5 };
    // A switch of the stage being played, set on the current stage when the instruction has been read
    // (the stage is looked up then: it may have gone).
    using stage_flag_t = bool kelodrav_scene_t::*;

    // Takes its own pause bit of the frontend's audio pause mask.
    hud_instruction_panel_t();

    // The root, hidden.
    void Bind(gui_elem_t* node);
    // Opens the instruction (first and second picture names, the second possibly empty; the text
    // markup), the HUD animator to blink and the stage switches to set once read (each may be null);
    // holds the game.
    void Show(const char* first_name, const char* second_name, const char* text, hud_fader_t* animator,
              stage_flag_t flag_a, stage_flag_t flag_b);
    void Update() {}
    void HandleInput(const ui_input_t&) {}
    // Closed at once, the game released, what it was shown forgotten (the switches are not set).
    void Close();
    bool IsShowing() const { return state >= opening && state <= text_shown; }
    // The HUD lets its GUI go.
    void Release() { root = {}; }

    uint32_t pause_bit = 0;
    entity_ref_t<gui_elem_t> root;
    int32_t state = closed;
    std::string first, second, text;
    hud_fader_t* hud_animator = nullptr; // the HUD screen's own, which outlives the panel's use
    stage_flag_t flag_a = nullptr;
    stage_flag_t flag_b = nullptr;
};
