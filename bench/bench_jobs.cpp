// Submit-and-wait latency of an empty job: one queue round trip through a worker and back.
#include <benchmark/benchmark.h>

#include "Core/job_system.h"

static void empty_job(uintptr_t, uintptr_t) {}

static void BM_JobSubmitAndWait(benchmark::State& state) {
    job_system_start();
    uint32_t slot = job_group_slot("ocean");
    for (auto _ : state) {
        job_submit({empty_job, slot, 0, 0}, 0);
        job_group_wait(slot);
    }
    job_system_shutdown();
}
BENCHMARK(BM_JobSubmitAndWait)->UseRealTime();

// Three jobs in one group, the shape of a frame that fans work out to every worker.
static void BM_JobFanOutThreeAndWait(benchmark::State& state) {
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
