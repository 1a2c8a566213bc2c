#include "Platform/System/power.h"

#include <SDL.h>

namespace platform {
namespace {
uint32_t timeouts[power_timeout_count] = {};
int sets = 0;
uint32_t execution_flags = 0;
} // namespace

uint32_t get_power_timeout(power_timeout which) { return timeouts[int(which)]; }

void set_power_timeout(power_timeout which, uint32_t seconds) {
    timeouts[int(which)] = seconds;
    ++sets;
}

int power_timeout_sets() { return sets; }

uint32_t set_thread_execution_state(uint32_t flags) {
    uint32_t previous = execution_flags;
    execution_flags = flags;
    // With a real display (the window backend), the display is kept awake for real: SDL's screen-saver
    // switch. Headless, SDL was never started and nothing on the machine changes.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (flags & execution_state::display_required)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
    return previous;
}

uint32_t thread_execution_state() { return execution_flags; }

void reset_power_settings(uint32_t seconds) {
    for (uint32_t& t : timeouts)
        t = seconds;
    sets = 0;
    execution_flags = 0;
}

} // namespace platform
