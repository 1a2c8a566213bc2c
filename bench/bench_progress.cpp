// Progress changes in one frame.
//
// BM_ProgressFrame: 20 changes of the active profile's progress block (counters that stay below their
// targets, so every change evaluates all twelve group rows and their rules), beside reading the same
// 20 counter words (the baseline). Every iteration starts from the same block, the profile holding no
// platform achievement. "pct_of_frame" is the changes' share of a 16.7 ms frame (budget: 0.02 ms, 0.1 %).
#include <benchmark/benchmark.h>

#include <chrono>

#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/global_data.h"
#include "support/bench_report.h"

namespace {

constexpr int changes_per_frame = 20;
// Counters far from their targets: enemies, ships, flying units, reflected bullets, power-ups.
constexpr uint32_t counters[] = {0, 6, 10, 13, 14};

void BM_ProgressFrame(benchmark::State& state) {
    kdr_global_data_t& g = ensure_global_data();
    g.game_mode = 0;
    ProfileSystem_Create();
    profile_system->config.achievement_count = 12;
    profile_system->AddUser();
    profile_system->SetActiveUser(0, -1)->SetData(new cPlayerProfileData);
    cPlayerProfileData& data = *GetActiveProfileData();
    const kdr_progress_data_t start = data.progress;

    double total = 0, baseline_total = 0;
    for (auto _ : state) {
        data.progress = start;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < changes_per_frame; ++i)
            progress_data().add_counter(counters[i % 5], 1);
        const auto t1 = std::chrono::steady_clock::now();
        uint32_t sum = 0;
        for (int i = 0; i < changes_per_frame; ++i)
            sum += progress_data().counter(counters[i % 5]);
        benchmark::DoNotOptimize(sum);
        const auto t2 = std::chrono::steady_clock::now();
        total += std::chrono::duration<double>(t1 - t0).count();
        baseline_total += std::chrono::duration<double>(t2 - t1).count();
    }
    report_beside(state, "changes", total, "reads", baseline_total);

    ProfileSystem_Destroy();
    delete kdr_global_data;
    kdr_global_data = nullptr;
}
BENCHMARK(BM_ProgressFrame);

} // namespace
