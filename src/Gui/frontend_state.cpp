/*
 * Holds the shared frontend_state pointer and clears it when its record dies.
 */
#include "Gui/frontend_state.h"

const frontend_state_t* frontend_state = nullptr;

frontend_state_t::~frontend_state_t() {
    // Destroying a copy must leave the pointer alone.
    if (frontend_state == this)
        frontend_state = nullptr;
}
