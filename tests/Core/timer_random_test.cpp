/*
 * Checks the random generator, the millisecond timer and stopwatch, and two small utilities with
 * exact numbers. The generator's state is one global seed, so tests that set it first take a guard
 * that puts the old value back. The timer runs on a manual clock that moves only when the test
 * advances it, which makes elapsed times exact.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Core/random.h"
#include "Core/timer.h"
#include "Core/utility.h"
#include "Platform/System/clock.h"

namespace {

// Saves the seed when constructed and restores it on scope exit, so the order of tests does not
// change later draws.
struct seed_guard {
    uint32_t saved = random_seed.load();
    ~seed_guard() { random_seed.store(saved); }
};

} // namespace

TEST(Random, ParkMillerStates) {
    seed_guard g;
    random_seed = 1;
    const uint32_t expected[] = {16807, 282475249, 1622650073, 984943658, 1144108930};
    for (uint32_t e : expected)
        EXPECT_EQ(random_int(), e);
}

TEST(Random, StepMatchesThirtyTwoBitForm) {
    auto schrage = [](uint32_t state) {
        uint32_t hi = 16807 * (state >> 16);
        uint32_t lo = 16807 * (state & 0xFFFF);
        // The full product is hi * 65536 + lo. The low 15 bits of hi stay below bit 31; the rest
        // count multiples of 2^31, which equals 1 modulo 0x7FFFFFFF, so the next line adds them as
        // units.
        lo += (hi & 0x7FFF) << 16;
        lo += hi >> 15;
        if (lo > 0x7FFFFFFF)
            lo -= 0x7FFFFFFF;
        return lo;
    };
    for (uint32_t s : {1u, 2u, 16807u, 0x7FFFFFFEu, 0x40000000u, 123456789u})
        EXPECT_EQ(random_step(s), schrage(s)) << s;
}

TEST(Random, FloatUsesLowSixteenBits) {
    seed_guard g;
    random_seed = 1;
    EXPECT_FLOAT_EQ(random_float(0, 1), 16807.0f / 65535.0f);
    // The second state is 282475249, whose low 16 bits are 15089.
    EXPECT_FLOAT_EQ(random_float(0, 1), 15089.0f / 65535.0f);

    // A state whose low 16 bits are 0 after the step gives exactly min.
    uint32_t s = 1;
    // Stops one step early, so that the draw itself makes the step to the state with zero low
    // bits.
    while ((random_step(s) & 0xFFFF) != 0)
        s = random_step(s);
    random_seed = s;
    EXPECT_EQ(random_float(-3.5f, 10.0f), -3.5f);

    random_seed = 1;
    float v = random_float(5, 2); // min above max: between the two
    EXPECT_GE(v, 2.0f);
    EXPECT_LE(v, 5.0f);
}

TEST(Random, SavedStateRepeatsDraws) {
    seed_guard g;
    random_seed = 77;
    uint32_t saved = random_seed;
    float a = random_float(0, 10);
    uint32_t b = random_int();
    random_seed = saved;
    EXPECT_EQ(random_float(0, 10), a);
    EXPECT_EQ(random_int(), b);
}

TEST(Timer, MillisecondsAndStopwatchOnManualClock) {
    // 25,000,000 ticks at 10,000,000 a second are 2.5 seconds.
    platform::manual_clock clock(25'000'000);
    platform::scoped_clock use(clock);
    EXPECT_EQ(performance_frequency, 10'000'000);
    EXPECT_EQ(get_time_ms(), 2500);

    stopwatch_t w;
    w.reset();
    clock.advance(5'000'000);
    EXPECT_DOUBLE_EQ(w.elapsed_seconds(), 0.5);
    EXPECT_FLOAT_EQ(w.elapsed_seconds_f(), 0.5f);

    // stop twice without start adds the time since the last start twice
    w.stop();
    // No time passes between the stops, so each adds the same 0.5 seconds; the restart below then
    // adds just 0.1.
    w.stop();
    EXPECT_FLOAT_EQ(w.accumulated_seconds_f(), 1.0f);
    w.start();
    clock.advance(1'000'000);
    w.stop();
    EXPECT_FLOAT_EQ(w.accumulated_seconds_f(), 1.1f);
}

TEST(Utility, FormatToTempRotatesFourBuffers) {
    const char* r[5];
    for (int i = 0; i < 5; ++i)
        r[i] = format_to_temp("%d", i);
    EXPECT_STREQ(r[1], "1");
    EXPECT_STREQ(r[3], "3");
    EXPECT_EQ(r[0], r[4]); // the fifth overwrites the first
    EXPECT_STREQ(r[0], "4");
    EXPECT_NE(r[0], r[1]);
    EXPECT_NE(r[1], r[2]);
    EXPECT_NE(r[2], r[3]);
}

TEST(Utility, FormatToTempTruncates) {
    std::string big(3000, 'x');
    const char* r = format_to_temp("%s", big.c_str());
    // Leaves room for the terminating NUL in 1024 bytes.
    EXPECT_EQ(std::strlen(r), 1023u);
}

TEST(Utility, NextPowerOfTwo) {
    const uint32_t in[] = {0, 1, 2, 3, 1024, 1025, 0x80000000u, 0x80000001u, 0xFFFFFFFFu};
    // Zero gives 1, powers of two stay as they are, and above 0x80000000 the next power no longer
    // fits in 32 bits, so the result is 0.
    const uint32_t out[] = {1, 1, 2, 4, 1024, 2048, 0x80000000u, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(next_power_of_two(in[i]), out[i]) << in[i];
    EXPECT_FALSE(platform_query_false());
}
