#pragma once
// Stand-in for the system's power and screen-saver settings and the thread execution state. The
// values are recorded so that a test can see what a real system would have been told; nothing on the
// machine changes, except that with a real display (the window backend) asking for the display keeps
// the screen saver off until the display is no longer required.
#include <cstdint>

namespace platform {

enum class power_timeout : int { low_power, power_off, screen_save };
constexpr int power_timeout_count = 3;

// Seconds; 0 switches the time-out off.
uint32_t get_power_timeout(power_timeout which);
// Sets a time-out for this session only (not written to the user's profile).
void set_power_timeout(power_timeout which, uint32_t seconds);
// How many times set_power_timeout has run since the last reset.
int power_timeout_sets();

namespace execution_state {
constexpr uint32_t continuous = 1u << 0;
constexpr uint32_t system_required = 1u << 1;
constexpr uint32_t display_required = 1u << 2;
constexpr uint32_t away_mode_required = 1u << 3;
} // namespace execution_state

// Returns the previous flags.
uint32_t set_thread_execution_state(uint32_t flags);
uint32_t thread_execution_state();

// Back to a fresh system: every time-out `seconds`, no execution flags, no sets counted.
void reset_power_settings(uint32_t seconds = 0);

} // namespace platform
