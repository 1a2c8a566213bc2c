// The profile image's writer and reader.
//
// BM_ProfileSerialiseParse: Serialise of fully set profile data into a kept buffer, then Parse of that
// image into a second object, in batches of 64 pairs so that the clock's own cost stays out of the
// figure. In the same iterations the baseline copies the 509 image bytes into fresh memory 64 times.
// "pair_us" and "memcpy_us" per pair and copy, "x_memcpy" the ratio, "pct_of_frame" the pair's share of
// a 16.7 ms frame (budget: 2 us, 0.01 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "Frontend/profile_data.h"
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

} // namespace
