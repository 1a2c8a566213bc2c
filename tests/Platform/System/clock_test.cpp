/*
 * Checks the real performance counter and the manual clock that scoped_clock puts in its place,
 * with time counted in ticks of 100 ns.
 */
#include <gtest/gtest.h>

#include "Platform/System/clock.h"

TEST(Clock, RealCounterIsMonotonicAtTenMegahertz) {
    EXPECT_EQ(platform::query_performance_frequency(), 10'000'000);
    int64_t a = platform::query_performance_counter();
    int64_t b = platform::query_performance_counter();
    EXPECT_LE(a, b);
}

TEST(Clock, ManualClockSleepsAdvanceAndAreRecorded) {
    platform::manual_clock clock(100);
    {
        platform::scoped_clock use(clock);
        platform::sleep_ms(3);
        platform::sleep_ms(0);
        platform::yield_thread();
        // 3 ms at 10,000 ticks each; the zero sleep and the yield add nothing.
        EXPECT_EQ(platform::query_performance_counter(), 100 + 30'000);
    }
    EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(clock.yields(), 1);
    // restored: the real clock is far past the manual one's value
    EXPECT_GT(platform::query_performance_counter(), 0);
}

TEST(Clock, StepPerReadLetsBusyWaitsEnd) {
    platform::manual_clock clock(0, 1000);
    platform::scoped_clock use(clock);
    int reads = 0;
    while (platform::query_performance_counter() < 10'000)
        ++reads;
    // The reads give 0, 1000 and so on to 9000, then 10,000 ends the loop: a read returns the time
    // before its step is added.
    EXPECT_EQ(reads, 10);
}
