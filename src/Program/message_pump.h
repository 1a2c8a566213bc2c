#pragma once
// The message pump of the main thread.
#include <cstdint>

// Takes every queued message through the window procedure; a quit message sets quit_requested.
// While the application is inactive it sleeps in 100 ms steps and pumps again, until it is
// activated or told to quit. Returns quit_requested.
bool pump_messages();

// The 100 ms sleeps of an inactive application so far, and what is told after each (null: nothing).
extern uint64_t inactive_sleeps;
extern void (*after_inactive_sleep)();
