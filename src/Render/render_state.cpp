/*
 * Defines the renderer's globals; a dying record clears render_state only if it is the current
 * one.
 */
#include "Render/render_state.h"

render_state_t* render_state = nullptr;
uint8_t loading_tick_active = 0;

render_state_t::~render_state_t() {
    if (render_state == this)
        render_state = nullptr;
}
