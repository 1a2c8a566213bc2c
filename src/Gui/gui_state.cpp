/*
 * Holds the global state pointer and clears it on destruction.
 */
#include "Gui/gui_state.h"

gui_state_t* gui_state = nullptr;

gui_state_t::~gui_state_t() {
    if (gui_state == this)
        gui_state = nullptr;
}
