#pragma once
// The game-mode predicates over the global game data's session values. Without the data (before
// start-up makes it) no mode holds.

// game_mode 1.
bool is_story_mode();
// game_mode 0.
bool is_not_story_mode();
// game_mode 0 and none of score attack, boss training, challenge and versus.
bool is_arcade_run();
// Story mode on story stage 0.
bool is_story_prologue();
bool is_not_story_prologue();
// game_mode 0 with the challenge flag.
bool is_challenge_mode();
// multi_mode 1.
bool is_coop_mode();
// multi_mode 2.
bool is_versus_mode();
