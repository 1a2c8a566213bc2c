// package_load of generated packages with loaders that do nothing, beside plain LZ4 decoding of the
// same blocks in the same run. The "x_plain_lz4" counter is package_load's time over LZ4's.
#include <benchmark/benchmark.h>

#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/job_system.h"
#include "Core/memfile.h"
#include "Core/package.h"
#include "Core/package_entry.h"
#include "Platform/System/clock.h"

namespace {

struct generated_package {
    std::string path;
    std::vector<std::vector<uint8_t>> blocks; // stored blocks, for the baseline
    std::vector<uint32_t> raw_sizes;
    size_t raw_bytes = 0;
};

// Texture-like bytes: runs and noise, so LZ4 stores about half.
std::vector<uint8_t> entry_bytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i += 8) {
        x = x * 1664525u + 1013904223u;
        const uint8_t value = uint8_t(x >> 24);
        const size_t run = (x >> 8) & 1 ? 8 : 1;
        for (size_t k = 0; k < 8 && i + k < size; ++k)
            bytes[i + k] = run == 8 ? value : uint8_t(value + k * 37);
    }
    return bytes;
}

generated_package make_package(int entries, size_t entry_size) {
    generated_package p;
    p.path = (std::filesystem::temp_directory_path() /
              ("kd_bench_package_" + std::to_string(entries) + "x" + std::to_string(entry_size) + ".bin"))
                 .string();
    std::vector<uint8_t> file;
    for (int i = 0; i < entries; ++i) {
        std::vector<uint8_t> data = entry_bytes(entry_size, uint32_t(i));
        size_t at = file.size();
        package_entry_write(file, "textures/t" + std::to_string(i) + ".dds", data.data(), data.size());
        uint32_t stored;
        std::memcpy(&stored, &file[at + 16], 4);
        p.blocks.emplace_back(file.begin() + long(at + 20), file.begin() + long(at + 20 + stored));
        p.raw_sizes.push_back(uint32_t(entry_size));
        p.raw_bytes += entry_size;
    }
    FILE* f = std::fopen(p.path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return p;
}

// Seconds for one plain decode of every block (best of five).
double plain_lz4_seconds(const generated_package& p) {
    std::vector<char> out(*std::max_element(p.raw_sizes.begin(), p.raw_sizes.end()));
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < p.blocks.size(); ++i)
            benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(p.blocks[i].data()),
                                                         out.data(), int(p.blocks[i].size()), int(p.raw_sizes[i])));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void take_nothing(stringhash&, binary_stream_t&, uint32_t) {}

// The dispatch loop's 1 ms sleeps replaced by yields, to show what the sleeps cost.
class yielding_clock final : public platform::clock_source {
public:
    int64_t now() override { return ticks_.load(); }
    void sleep_ms(uint32_t ms) override {
        ticks_.fetch_add(int64_t(ms) * 10000);
        std::this_thread::yield();
    }
    void yield() override { std::this_thread::yield(); }

private:
    std::atomic<int64_t> ticks_{0};
};

void run_package_load(benchmark::State& state, bool sleeps) {
    const int entries = int(state.range(0));
    const size_t entry_size = size_t(state.range(1));
    generated_package p = make_package(entries, entry_size);
    const double baseline = plain_lz4_seconds(p);

    package_loader_t saved[package_loader_count];
    std::copy(std::begin(package_loaders), std::end(package_loaders), saved);
    for (package_loader_t& row : package_loaders)
        row.load = take_nothing;
    yielding_clock clock;
    platform::clock_source* previous = sleeps ? nullptr : platform::set_clock(&clock);
    job_system_start();

    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        package_load(p.path.c_str(), 1, nullptr, nullptr, 0);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    job_system_shutdown();
    if (!sleeps)
        platform::set_clock(previous);
    std::copy(std::begin(saved), std::end(saved), package_loaders);
    std::filesystem::remove(p.path);

    const double per_load = total / double(state.iterations());
    state.counters["entries_per_s"] = double(entries) / per_load;
    state.counters["MB_per_s"] = double(p.raw_bytes) / per_load / 1e6;
    state.counters["plain_lz4_entries_per_s"] = double(entries) / baseline;
    state.counters["x_plain_lz4"] = per_load / baseline;
}

void BM_PackageLoad(benchmark::State& state) { run_package_load(state, true); }
void BM_PackageLoadWithoutDispatchSleeps(benchmark::State& state) { run_package_load(state, false); }

// What every load pays before its first entry: zeroing both rings.
void BM_PackageRingReset(benchmark::State& state) {
    std::vector<uint8_t> first(package_read_ring_size), second(package_decode_ring_size);
    package_ring_t rings[2];
    for (auto _ : state) {
        rings[0].reset(first.data(), package_read_ring_size);
        rings[1].reset(second.data(), package_decode_ring_size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (package_read_ring_size + package_decode_ring_size));
}

} // namespace

BENCHMARK(BM_PackageLoad)->Args({10, 4 << 20})->Args({2000, 4 << 10})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageLoadWithoutDispatchSleeps)
    ->Args({10, 4 << 20})
    ->Args({2000, 4 << 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PackageRingReset)->Unit(benchmark::kMillisecond);
