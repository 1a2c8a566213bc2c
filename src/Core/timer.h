/*
 * Declares a tick clock and a stopwatch that keeps two separate measures: the time since its last
 * start and the sum of stopped spans.
 */
#pragma once
// The high-resolution clock: counter frequency, milliseconds and stopwatches.
#include <cstdint>

extern int64_t performance_frequency;
extern double performance_frequency_d;

int64_t get_time_ms();
int64_t get_performance_counter();
int64_t get_performance_frequency();

struct stopwatch_t {
    // In ticks; a span still running is not included until stop.
    int64_t accumulated = 0;
    int64_t started_at = 0;

    void reset();
    void start();
    void stop();
    double elapsed_seconds() const;
    float elapsed_seconds_f() const;
    float accumulated_seconds_f() const;
};
