/*
 * Derives clocks from the application's count of updates and hands them to the frontend and the
 * sound system.
 */
#include "Program/scripted_clocks.h"

#include "App/application.h"
#include "Frontend/frontend_manager.h"
#include "Platform/System/clock.h"
#include "Sound/sound.h"

namespace {

int64_t updates_clock_ticks() {
    return application ? int64_t(application->updates_run) * platform::ticks_per_second / 60 : 0;
}

} // namespace

// Multiplying before dividing avoids drift: 1 update gives 16, 3 give 50.
int64_t updates_clock_ms() { return application ? int64_t(application->updates_run) * 1000 / 60 : 0; }

void use_update_clocks() {
    frontend_manager.clock_ms = updates_clock_ms;
    use_update_clock_for_sound();
}

void use_update_clock_for_sound() { sound_set_clock(updates_clock_ticks); }
