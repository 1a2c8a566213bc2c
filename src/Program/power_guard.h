#pragma once
// Keeps the display and the machine awake while the program runs: the three power and
// screen-saver time-outs are saved and switched off, and restored at the end.

// Saves and zeroes the time-outs once (a second call keeps the first saved values), then asks
// for the display and the system to stay on.
void power_guard_begin();
// Restores the saved time-outs, if any, and drops the stay-awake request.
void power_guard_end();
