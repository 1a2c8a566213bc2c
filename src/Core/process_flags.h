#pragma once
// Process-wide flags that the shell writes and that worker jobs read while a package streams in.
#include <atomic>

// Set when the program has been told to end (window closed, failed update); never cleared.
extern std::atomic<bool> quit_requested;
// Set while the application has lost activation (minimised); the package rings back off gently then.
extern std::atomic<bool> app_inactive;
