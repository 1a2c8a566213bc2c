#pragma once
// Start-up and shut-down of the profile system and the leaderboards, called by the program entry.

// Creates the profile system and the leaderboards, starts them, configures the profile system with
// the game's clock, achievement count, profile name and callback, and initialises it. The argument
// is not read.
void startup_profile_services(int unused);
// When close_frontend is set the frontend closes its screens first; then the saves still waiting are
// written, and the leaderboards and the profile system go.
void shutdown_profile_services(bool close_frontend);
