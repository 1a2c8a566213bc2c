#pragma once
// The frontend's answers to what the layers below it ask: the program calls it once at start-up.

// Points frontend_state at the frontend manager and sets the GUI's scene, menu-sound and dialog hooks,
// the game's screen, audio-pause, state and profile-save hooks and the application's update,
// scene-switch and cursor hooks to the frontend manager's, the profile system's and the leaderboards'
// work.
void link_frontend();
