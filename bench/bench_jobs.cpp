// Job dispatch.
//
// BM_JobSubmitAndWait: submit-and-wait latency of an empty job handed to a sleeping worker: one queue
// round trip through a worker and back (the worker's wake-up included).
//
// BM_JobFanOutThreeAndWait: three jobs in one group, the shape of a frame that fans work out to every
// worker.
//
// BM_JobDispatchBesideDirectCall: what the main thread spends on a job the frame submits for its own
// later wait (the ocean's step): job_submit_for_wait and job_group_wait of an empty job ("dispatch_us",
// the time reported; no sleeping worker is woken, so the wait runs it), beside a direct call of the same
// function in the same iterations ("direct_us"); "overhead_us" is the difference, the cost of going
// through the job system (budget: under 5 us).
#include <benchmark/benchmark.h>

#include <chrono>

#include "Core/job_system.h"

namespace {

void empty_job(uintptr_t, uintptr_t) { benchmark::ClobberMemory(); }

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_JobSubmitAndWait(benchmark::State& state) {
    job_system_start();
    uint32_t slot = job_group_slot("ocean");
    for (auto _ : state) {
        job_submit({empty_job, slot, 0, 0}, 0);
        job_group_wait(slot);
    }
    job_system_shutdown();
}
BENCHMARK(BM_JobSubmitAndWait)->UseRealTime();

void BM_JobFanOutThreeAndWait(benchmark::State& state) {
    job_system_start();
    uint32_t slot = job_group_slot("ocean");
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            job_submit({empty_job, slot, 0, 0}, 0);
        job_group_wait(slot);
    }
    job_system_shutdown();
}
BENCHMARK(BM_JobFanOutThreeAndWait)->UseRealTime();

void BM_JobDispatchBesideDirectCall(benchmark::State& state) {
    job_system_start();
    const uint32_t slot = job_group_slot("ocean");
    double dispatch = 0, direct = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        job_submit_for_wait({empty_job, slot, 0, 0});
        job_group_wait(slot);
        const double seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        empty_job(0, 0);
        direct += seconds_since(start);
        dispatch += seconds;
        state.SetIterationTime(seconds);
    }
    job_system_shutdown();
    const double n = double(state.iterations());
    state.counters["dispatch_us"] = dispatch / n * 1e6;
    state.counters["direct_us"] = direct / n * 1e6;
    state.counters["overhead_us"] = (dispatch - direct) / n * 1e6;
}
BENCHMARK(BM_JobDispatchBesideDirectCall)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
