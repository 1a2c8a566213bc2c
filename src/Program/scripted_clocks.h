#pragma once
// A run played from an input or pad script plays the same game however fast the machine runs it:
// what the game times by the clock (the profile's saves, the mouse's idle time, the sound channels
// that play to their end, the leaderboards' waits for an answer) counts the script's updates instead,
// 60 a second.
#include <cstdint>

// The application's updates as milliseconds, 60 a second (0 before the application exists).
int64_t updates_clock_ms();
// The frontend's mouse idle time and the audio system's channels follow the updates.
void use_update_clocks();
// The audio system's channels alone follow the updates: a run that writes its sound to a file writes
// the game's time, 800 frames an update, however fast the machine runs it.
void use_update_clock_for_sound();
