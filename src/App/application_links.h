#pragma once
// The application's answers to what the GUI asks of it: the program calls it once at start-up.

// Sets the GUI's script hook: a GUI element's script runs on the application's script host (nothing
// while there is no application).
void link_application();
