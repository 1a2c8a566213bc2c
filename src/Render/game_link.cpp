/*
 * A destroyed clock or screen clears the global pointer only if it is the current one, so
 * temporary copies leave it alone.
 */
#include "Render/game_link.h"

const game_clock_t* game_clock = nullptr;
const virtual_screen_t* virtual_screen = nullptr;
stage_hooks_t stage_hooks;

game_clock_t::~game_clock_t() {
    if (game_clock == this)
        game_clock = nullptr;
}

virtual_screen_t::~virtual_screen_t() {
    if (virtual_screen == this)
        virtual_screen = nullptr;
}
