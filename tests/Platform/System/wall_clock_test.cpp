/*
 * Brackets the wall clock between two readings of the system's real-time clock, then shows that
 * scoped fixed values replace it and give back what they covered when they end.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "Platform/System/wall_clock.h"

// The bounds come from the same fine clock: time() may read a coarser one that lags it by a tick.
namespace {
int64_t unix_seconds_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec);
}
} // namespace

TEST(WallClock, IsTheUnixTimeInHundredNanosecondsFrom1601) {
    const int64_t before = unix_seconds_now();
    const uint64_t filetime = platform::system_time_as_filetime();
    const int64_t after = unix_seconds_now();
    // Checked first, as the unsigned subtraction below would wrap for a time before the epoch. The
    // division then drops the fraction as tv_sec does, so equal seconds must pass.
    ASSERT_GT(filetime, platform::filetime_of_unix_epoch);
    const int64_t seconds = int64_t((filetime - platform::filetime_of_unix_epoch) / platform::filetime_ticks_per_second);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(WallClock, AFixedValueHoldsForItsScopeAndNests) {
    {
        platform::scoped_wall_clock outer(platform::filetime_of_unix_epoch);
        EXPECT_EQ(platform::system_time_as_filetime(), 116444736000000000ull);
        {
            platform::scoped_wall_clock inner(42);
            EXPECT_EQ(platform::system_time_as_filetime(), 42u);
            inner.set(43);
            EXPECT_EQ(platform::system_time_as_filetime(), 43u);
        }
        // The end of the inner scope brings back the outer value, not the real clock.
        EXPECT_EQ(platform::system_time_as_filetime(), 116444736000000000ull);
    }
    EXPECT_GT(platform::system_time_as_filetime(), platform::filetime_of_unix_epoch); // the real clock again
}
