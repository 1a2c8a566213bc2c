#pragma once
// The prologue's route selector: a list of highlighted choices a stage script opens; the choice goes to
// the stage tracker and back to the script's "prologue_route_selector_choice" (index, owner). It holds
// the game through its own audio pause bit while it shows, and gives the held stage its slow-motion look.
#include <cstdint>
#include <vector>

#include "Core/entity.h"
#include "Gui/Widgets/key_repeat.h"
#include "Gui/gui_elem.h"

struct ui_input_t;

class hud_route_selector_t {
public:
    enum state_t : int32_t { closed = 0, opening = 1, open = 2, closing = 3 };

    // Takes its own pause bit of the frontend's audio pause mask.
    hud_route_selector_t();

    // The root, hidden, and the children of its "menu_highlights".
    void Bind(gui_elem_t* node);
    // Shows the choices for the script's owner handle, from the first, and holds the game.
    void Open(int32_t owner_handle);
    // The transitions, the highlights easing to the selection, the stage's look.
    void Update();
    // While open: a confirm, the mouse over or clicking a choice, or a held direction (repeated).
    void HandleInput(const ui_input_t& in);
    // The choice: recorded as the route and handed to the script; the selector closes. Ignored while
    // closed or closing.
    void Choose(int32_t index);
    // Closed at once, the game released.
    void Close();
    // Not drawn while another screen lies over the HUD (the in-game menu); drawn again as it was.
    void StepAside(bool aside);
    // The HUD lets its GUI go: closed (the game released), its nodes forgotten.
    void Release();

    uint32_t pause_bit = 0;
    entity_ref_t<gui_elem_t> root;
    std::vector<entity_ref_t<gui_elem_t>> highlights;
    int32_t owner = 0;
    int32_t state = closed;
    float timer = 0.0f;
    int32_t selection = 0;
    cKeyRepeat repeat{30, 6, 4, 16};
};
