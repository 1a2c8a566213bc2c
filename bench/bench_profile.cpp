// The profile image's writer and reader.
//
// BM_ProfileSerialiseParse: Serialise of fully set profile data into a kept buffer, then Parse of that
// image into a second object, in batches of 64 pairs so that the clock's own cost stays out of the
// figure. In the same iterations the baseline copies the 509 image bytes into fresh memory 64 times.
// "pair_us" and "memcpy_us" per pair and copy, "x_memcpy" the ratio, "pct_of_frame" the pair's share of
// a 16.7 ms frame (budget: 2 us, 0.01 %).
//
// BM_ProfileSystemUpdate: ProfileSystem_Update of the platform's system with its one user active and a
// deferred save pending (not signed in, so no platform pump), in batches of 64; in the same iterations
// the baseline updates a system without users. "update_us", "empty_us", "x_empty" and "pct_of_frame"
// (budget: 2 us, 0.01 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "Frontend/player_profile_win32.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "Frontend/profile_system_win32.h"
#include "Platform/System/wall_clock.h"
#include "support/bench_report.h"

namespace {

constexpr int batch = 64;

void BM_ProfileSerialiseParse(benchmark::State& state) {
    platform::scoped_wall_clock clock(0x01DA'0000'0000'0000ull);
    cPlayerProfileData source;
    source.settings.music_volume = 80;
    for (uint32_t i = 0; i < kdr_progress_data_t::word_count; ++i)
        source.progress.words[i] = i * 2654435761u;
    source.saved_run.valid = 1;
    source.saved_run.current_stage = 4;
    source.saved_run.score = 987654;
    source.unlock_state.UnlockBoss(3);
    source.unlock_state.credits = 120;
    for (size_t i = 0; i < sizeof source.tail; ++i)
        source.tail[i] = uint8_t(i);
    cPlayerProfileData target;
    cDataBuffer buffer;
    source.Serialise(buffer);

    double pair_total = 0, copy_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < batch; ++k) {
            source.Serialise(buffer);
            benchmark::DoNotOptimize(target.Parse(buffer));
        }
        const double pairs = seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (int k = 0; k < batch; ++k) {
            auto copy = std::make_unique_for_overwrite<uint8_t[]>(509);
            std::memcpy(copy.get(), buffer.bytes(), 509);
            benchmark::DoNotOptimize(copy.get());
            benchmark::ClobberMemory();
        }
        const double copies = seconds_since(start);
        pair_total += pairs / batch;
        copy_total += copies / batch;
        state.SetIterationTime(pairs / batch);
    }
    if (target.saved_run.score != 987654)
        state.SkipWithError("the image did not parse back");
    report_beside(state, "pair", pair_total, "memcpy", copy_total);
}
BENCHMARK(BM_ProfileSerialiseParse)->UseManualTime()->Unit(benchmark::kMicrosecond);

int64_t fixed_clock_ms() { return 1000; }

void BM_ProfileSystemUpdate(benchmark::State& state) {
    cProfileSystemCallback callback; // no events leave
    cProfileSystemConfig config;
    config.flags = cProfileSystemConfig::achievements | cProfileSystemConfig::callback_bit;
    config.clock = fixed_clock_ms; // the deferred save stays pending
    config.achievement_count = 12;
    config.callback = &callback;
    ProfileSystem_Create();
    profile_system->Configure(config);
    profile_system->AddUser(std::make_unique<cPlayerProfile_Win32>())->SetData(new cPlayerProfileData);
    profile_system->SetActiveUser(0, 0);
    ProfileSystem_Update(); // the activation's pass over the progress
    cProfileSystem empty;
    empty.Configure(config);

    double update_total = 0, empty_total = 0;
    for (auto _ : state) {
        profile_system->GetUser(0)->RequestSave(false);
        auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < batch; ++k)
            ProfileSystem_Update();
        const double updates = seconds_since(start);
        start = std::chrono::steady_clock::now();
        for (int k = 0; k < batch; ++k)
            empty.Update();
        const double empties = seconds_since(start);
        update_total += updates / batch;
        empty_total += empties / batch;
        state.SetIterationTime(updates / batch);
    }
    if (profile_system->GetUser(0)->save_timer < 0.0f)
        state.SkipWithError("the deferred save ran");
    report_beside(state, "update", update_total, "empty", empty_total);
    ProfileSystem_Destroy();
}
BENCHMARK(BM_ProfileSystemUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
