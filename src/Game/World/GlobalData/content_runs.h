#pragma once
// Whether the content holds what a run would load: the stage of the list, the challenge, the boss's
// stage or the versus arena. The menus show a run the content lacks as locked, so nothing they offer
// as playable fails to load.
#include <cstdint>

// The document of versus arena 0-2 ("scenes/versus_1" ...); null for another number.
const char* versus_arena_scene(int32_t arena);

// Each true when the global game data names the document and the content has it to read.
bool content_holds_stage(int32_t stage);
bool content_holds_challenge(int32_t challenge);
bool content_holds_boss(int32_t boss);
bool content_holds_arena(int32_t arena);
