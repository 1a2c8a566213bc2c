#pragma once
// A test aid for runs watched from outside while they play (KELODRAV_LIVE_REPORT=FILE; the window
// tests drive a real window by the display server and wait on it): the program rewrites FILE, whole
// and at once (a new file renamed over it), whenever a figure in it changed, after each pass of the
// main loop and each sleep of an inactive application. One line of names and values:
//
//   updates U inactive 0|1 sleeps S state N screen NAME input 0|1 cursor C stage 0|1 shots B x X y Y
//
// U the updates run, S the inactive sleeps so far, N the frontend's state, NAME its top screen ("-"
// for none), input whether the dialog or the focused top screen takes input, C that screen's menu
// cursor (-1 for none), stage whether a stage is being played, B the bullets the players fired, and X
// and Y the first player's ship in the flight plane (0 outside a stage). Nothing is written, nor
// anything allocated, unless FILE is named.
class application_t;

void live_report_start_from_environment();
// Writes the line when it changed; nothing without a report.
void live_report_update();
void live_report_stop();
bool live_report_requested();
