#pragma once
// The platform backends a run asked for (platform::backend_choice), started once before anything is
// loaded and stopped at the end of the run. Headless (KELODRAV_DISPLAY=none), the stand-ins run and
// nothing real is initialised. A window (the default) starts SDL's video, events and pads, paces the
// loop to 60 frames a second (software sync), and reads the real keyboard, mouse and pads unless a
// script plays the run; KELODRAV_TEST_VIRTUAL_PAD=1, a test aid, plugs a virtual pad into SDL
// through which the pad script plays.
#include <string>

// Reads the choice and starts what it names; false with the reason in one line when it cannot (the
// program then ends with status 2).
bool start_backends(std::string& error);
// Stops what start_backends started, in reverse order; safe to call when nothing started.
void stop_backends();
