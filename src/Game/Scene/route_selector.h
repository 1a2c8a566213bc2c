#pragma once
// The prologue's route selector: a list of choices a stage script opens; the choice goes back to the
// script. It holds the game through its own audio pause bit while it shows. Temporary: it opens and
// closes, holding and releasing the game; choosing comes with the selector's own work.
#include <cstdint>

#include "Core/entity.h"
#include "Gui/gui_elem.h"

struct ui_input_t;

class hud_route_selector_t {
public:
    enum state_t : int32_t { closed = 0, opening = 1, open = 2, closing = 3 };

    // Takes its own pause bit of the frontend's audio pause mask.
    hud_route_selector_t();

    // The root, hidden.
    void Bind(gui_elem_t* node);
    // Shows the choices for the script's owner handle and holds the game.
    void Open(int32_t owner_handle);
    void Update() {}
    void HandleInput(const ui_input_t&) {}
    // Closed at once, the game released.
    void Close();
    // The HUD lets its GUI go.
    void Release() { root = {}; }

    uint32_t pause_bit = 0;
    entity_ref_t<gui_elem_t> root;
    int32_t owner = 0;
    int32_t state = closed;
};
