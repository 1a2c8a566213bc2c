#pragma once
// Start-up and shut-down of the profile system and the leaderboards, called by the program entry.

// Creates the profile system and the leaderboards, starts them, configures the profile system with
// the game's clock, achievement count, profile name and callback, and initialises it. The first
// argument is not read. The clock is the millisecond clock, or in a scripted run the application's
// updates at 60 a second.
void startup_profile_services(int unused, bool scripted = false);
// When close_frontend is set the frontend closes its screens first; then the saves still waiting are
// written, and the leaderboards and the profile system go.
void shutdown_profile_services(bool close_frontend);
