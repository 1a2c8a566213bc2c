#pragma once
// Start-up and shut-down of the profile system and the leaderboards, called by the program entry.

// Creates and starts the profile services. The argument is not read.
void startup_profile_services(int unused);
// When close_frontend is set the frontend closes its screens first; then the services go.
void shutdown_profile_services(bool close_frontend);
