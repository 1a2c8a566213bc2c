#pragma once
#include <cstdint>

// What every choice that starts a run at once does last: the campaign's run tracker starts afresh,
// the active profile saves a second later, and the frontend starts the game.
void start_chosen_run();

// The choice a carousel opens on: with a stored choice (the active profile's selection), that one,
// first set to last_unlocked while it is none (-1); without one, fallback.
int32_t remembered_choice(int32_t* stored, int32_t last_unlocked, int32_t fallback);
