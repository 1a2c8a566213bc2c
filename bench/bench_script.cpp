// One frame's worth of script calls (1,000) of an empty function through the script host, by a
// function resolved once and by name, against the 16.7 ms frame budget. "budget%" is the share of
// one 60 Hz frame that the 1,000 calls take.
#include <benchmark/benchmark.h>

#include "App/script_host.h"

namespace {

constexpr int calls_per_frame = 1000;
constexpr double frame_seconds = 1.0 / 60.0;

script_host_t& host() {
    static script_host_t h;
    static const bool ready = h.init() && h.build_module_from({{"bench", "void empty() {}"}});
    (void)ready;
    return h;
}

void report(benchmark::State& state) {
    // seconds / (iterations x frame / 100) = percent of one frame per iteration.
    state.counters["budget%"] =
        benchmark::Counter(frame_seconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["calls"] = calls_per_frame;
}

} // namespace

static void BM_ScriptCallResolved(benchmark::State& state) {
    script_host_t& h = host();
    AngelScript::asIScriptFunction* f = h.find_function("empty");
    for (auto _ : state)
        for (int i = 0; i < calls_per_frame; ++i)
            benchmark::DoNotOptimize(h.call_function(f));
    report(state);
}
BENCHMARK(BM_ScriptCallResolved);

static void BM_ScriptCallByName(benchmark::State& state) {
    script_host_t& h = host();
    for (auto _ : state)
        for (int i = 0; i < calls_per_frame; ++i)
            benchmark::DoNotOptimize(h.call_function("empty"));
    report(state);
}
BENCHMARK(BM_ScriptCallByName);
