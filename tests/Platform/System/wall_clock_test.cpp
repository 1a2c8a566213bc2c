#include <gtest/gtest.h>

#include <ctime>

#include "Platform/System/wall_clock.h"

TEST(WallClock, IsTheUnixTimeInHundredNanosecondsFrom1601) {
    const int64_t before = int64_t(std::time(nullptr));
    const uint64_t filetime = platform::system_time_as_filetime();
    const int64_t after = int64_t(std::time(nullptr));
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
        EXPECT_EQ(platform::system_time_as_filetime(), 116444736000000000ull);
    }
    EXPECT_GT(platform::system_time_as_filetime(), platform::filetime_of_unix_epoch); // the real clock again
}
