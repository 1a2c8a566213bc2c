#pragma once
// The frontend's answers to what the layers below it ask: the program calls it once at start-up.

// Points frontend_state at the frontend manager and sets the GUI's scene and menu-sound hooks and the
// application's update and scene-switch hooks to the frontend manager's, the profile system's and the
// leaderboards' work, and the game's hooks for broadcasts to the screens and for the active profile
// (its platform achievements, saves and profile data).
void link_frontend();
