#pragma once
// The counters of a case timed beside a baseline in the same iterations: "<name>_us" and
// "<baseline>_us" per iteration, "x_<baseline>" the case over the baseline, and "pct_of_frame" the
// case's share of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <string>

#include "bench_device.h"

inline void report_beside(benchmark::State& state, const std::string& name, double total, const std::string& baseline,
                          double baseline_total) {
    const double n = double(state.iterations());
    state.counters[name + "_us"] = total / n * 1e6;
    state.counters[baseline + "_us"] = baseline_total / n * 1e6;
    state.counters["x_" + baseline] = baseline_total > 0 ? total / baseline_total : 0.0;
    state.counters["pct_of_frame"] = total / n / bench_frame_seconds * 100.0;
}

// Processor time of the calling thread, in nanoseconds.
inline uint64_t thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}
