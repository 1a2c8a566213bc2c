/*
 * Checks that the power guard saves three timeouts, sets them to zero while it is active and puts
 * them back at the end, together with the thread's execution state. The settings are process-wide,
 * so the test resets them first and last.
 */
#include <gtest/gtest.h>

#include "Platform/System/power.h"
#include "Program/power_guard.h"

namespace {

using platform::power_timeout;

TEST(PowerGuard, SavesZeroesAndRestoresOnce) {
    platform::reset_power_settings();
    // Three different values, so a timeout restored into the wrong slot would show.
    platform::set_power_timeout(power_timeout::low_power, 300);
    platform::set_power_timeout(power_timeout::power_off, 900);
    platform::set_power_timeout(power_timeout::screen_save, 600);
    namespace es = platform::execution_state;

    power_guard_begin();
    for (power_timeout t : {power_timeout::low_power, power_timeout::power_off, power_timeout::screen_save})
        EXPECT_EQ(platform::get_power_timeout(t), 0u);
    EXPECT_EQ(platform::thread_execution_state(),
              es::continuous | es::away_mode_required | es::display_required | es::system_required);

    // The timeouts now read zero; saving them again would make the end restore zeroes in place of
    // 300, 900 and 600.
    power_guard_begin(); // the saved values stay the first ones
    power_guard_end();
    EXPECT_EQ(platform::get_power_timeout(power_timeout::low_power), 300u);
    EXPECT_EQ(platform::get_power_timeout(power_timeout::power_off), 900u);
    EXPECT_EQ(platform::get_power_timeout(power_timeout::screen_save), 600u);
    EXPECT_EQ(platform::thread_execution_state(), es::continuous);

    // Counting the writes shows that a second end leaves the timeouts alone, which comparing their
    // values could not.
    int sets = platform::power_timeout_sets();
    power_guard_end(); // nothing saved any more: only the execution state
    EXPECT_EQ(platform::power_timeout_sets(), sets);
    EXPECT_EQ(platform::thread_execution_state(), es::continuous);
    platform::reset_power_settings();
}

} // namespace
