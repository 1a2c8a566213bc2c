/*
 * Wraps the platform's performance counter and builds stopwatches on it. Times stay in raw ticks
 * until read, then are divided by the frequency stored at start-up.
 */
#include "Core/timer.h"

#include "Platform/System/clock.h"

int64_t performance_frequency = platform::query_performance_frequency();
double performance_frequency_d = double(platform::query_performance_frequency());

// Multiplying first keeps the milliseconds: at 10,000,000 ticks a second, 25,000 ticks give 2,
// where dividing first would give 0.
int64_t get_time_ms() { return platform::query_performance_counter() * 1000 / performance_frequency; }
int64_t get_performance_counter() { return platform::query_performance_counter(); }
int64_t get_performance_frequency() { return platform::query_performance_frequency(); }

void stopwatch_t::reset() {
    accumulated = 0;
    started_at = get_performance_counter();
}

// Leaves accumulated alone, so repeated start and stop pairs add up.
void stopwatch_t::start() { started_at = get_performance_counter(); }

void stopwatch_t::stop() { accumulated += get_performance_counter() - started_at; }

// Counts from the last start or reset and ignores accumulated, even after stop.
double stopwatch_t::elapsed_seconds() const {
    return double(get_performance_counter() - started_at) / performance_frequency_d;
}

float stopwatch_t::elapsed_seconds_f() const { return float(elapsed_seconds()); }

float stopwatch_t::accumulated_seconds_f() const { return float(double(accumulated) / performance_frequency_d); }
