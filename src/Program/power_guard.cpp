/*
 * Switches the power and screen-saver time-outs off and puts them back. The array of saved values
 * doubles as the state: it exists only between a begin and the end that restores it.
 */
#include "Program/power_guard.h"

#include <cstdint>
#include <memory>

#include "Platform/System/power.h"

namespace {

// Saved value i belongs to entry i, so saving and restoring both rely on this order.
constexpr platform::power_timeout guarded_timeouts[platform::power_timeout_count] = {
    platform::power_timeout::low_power,
    platform::power_timeout::power_off,
    platform::power_timeout::screen_save,
};

std::unique_ptr<uint32_t[]> saved_power_settings;

} // namespace

void power_guard_begin() {
    // A second save would read the zeros written by the first and lose the user's values.
    if (!saved_power_settings) {
        saved_power_settings = std::make_unique<uint32_t[]>(platform::power_timeout_count);
        for (int i = 0; i < platform::power_timeout_count; ++i) {
            saved_power_settings[i] = platform::get_power_timeout(guarded_timeouts[i]);
            platform::set_power_timeout(guarded_timeouts[i], 0);
        }
    }
    namespace es = platform::execution_state;
    platform::set_thread_execution_state(es::continuous | es::away_mode_required | es::display_required |
                                         es::system_required);
}

void power_guard_end() {
    if (saved_power_settings) {
        for (int i = 0; i < platform::power_timeout_count; ++i)
            platform::set_power_timeout(guarded_timeouts[i], saved_power_settings[i]);
        // Dropped so that a later begin saves afresh and a repeated end restores nothing.
        saved_power_settings.reset();
    }
    platform::set_thread_execution_state(platform::execution_state::continuous);
}
