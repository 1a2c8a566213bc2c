#include "App/cursor.h"

#include "App/application.h"

uint8_t cursor_setup_done = 0;

void forget_cursor() { cursor_setup_done = 0; }

// Temporary: there are no cursor textures to look up yet.
void application_t::setup_cursor() {
    if (cursor_setup_done)
        return;
    cursor_setup_done = 1;
}
