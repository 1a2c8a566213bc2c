#pragma once
// The game's answers to what the layers below it ask: the program calls it once at start-up.

// Sets the renderer's stage hooks (the particles' attractor and collision) and the application's
// settings hook (the active player's option word) to the game's.
void link_game();
