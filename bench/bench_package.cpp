// package_load of generated packages with loaders that do nothing, beside plain LZ4 decoding of the
// same blocks, both timed per iteration and averaged the same way. The "x_plain_lz4" counter is
// package_load's mean time over LZ4's mean time, the two measured in turn in the same iterations.
// BM_PackageLoadPeakMemory loads a 2 KiB package in a forked child of a process that has loaded
// nothing yet and reports how far the child's peak resident memory rose.
#include <benchmark/benchmark.h>

#include <lz4.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    size_t file_bytes = 0;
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
              ("kd_bench_package_" + std::to_string(getpid()) + "_" + std::to_string(entries) + "x" +
               std::to_string(entry_size) + ".bin"))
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
    p.file_bytes = file.size();
    FILE* f = std::fopen(p.path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return p;
}

// One plain decode of every block into one output buffer, as package_load decodes them.
struct plain_lz4_t {
    const generated_package& p;
    std::vector<char> out;
    explicit plain_lz4_t(const generated_package& package)
        : p(package), out(*std::max_element(package.raw_sizes.begin(), package.raw_sizes.end())) {}
    void run() {
        for (size_t i = 0; i < p.blocks.size(); ++i)
            benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(p.blocks[i].data()),
                                                         out.data(), int(p.blocks[i].size()), int(p.raw_sizes[i])));
        benchmark::ClobberMemory();
    }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

// With after_small, every timed load follows an untimed load of a 2 KiB package, so its reset has
// only that package's bytes to zero; otherwise it follows a load of itself.
void run_package_load(benchmark::State& state, bool sleeps, bool after_small = false) {
    const int entries = int(state.range(0));
    const size_t entry_size = size_t(state.range(1));
    generated_package p = make_package(entries, entry_size);
    generated_package small = make_package(4, 512);
    plain_lz4_t plain(p);

    package_loader_t saved[package_loader_count];
    std::copy(std::begin(package_loaders), std::end(package_loaders), saved);
    for (package_loader_t& row : package_loaders)
        row.load = take_nothing;
    yielding_clock clock;
    platform::clock_source* previous = sleeps ? nullptr : platform::set_clock(&clock);
    job_system_start();

    double package_total = 0, plain_total = 0;
    for (auto _ : state) {
        if (after_small)
            package_load(small.path.c_str(), 1, nullptr, nullptr, 0);
        auto start = std::chrono::steady_clock::now();
        package_load(p.path.c_str(), 1, nullptr, nullptr, 0);
        const double package_seconds = seconds_since(start);
        start = std::chrono::steady_clock::now();
        plain.run();
        plain_total += seconds_since(start);
        package_total += package_seconds;
        state.SetIterationTime(package_seconds);
    }

    job_system_shutdown();
    if (!sleeps)
        platform::set_clock(previous);
    std::copy(std::begin(saved), std::end(saved), package_loaders);
    std::filesystem::remove(p.path);
    std::filesystem::remove(small.path);

    const double per_load = package_total / double(state.iterations());
    const double per_plain = plain_total / double(state.iterations());
    state.counters["entries_per_s"] = double(entries) / per_load;
    state.counters["MB_per_s"] = double(p.raw_bytes) / per_load / 1e6;
    state.counters["plain_lz4_ms"] = per_plain * 1e3;
    state.counters["plain_lz4_MB_per_s"] = double(p.raw_bytes) / per_plain / 1e6;
    state.counters["x_plain_lz4"] = per_load / per_plain;
}

void BM_PackageLoad(benchmark::State& state) { run_package_load(state, true); }
void BM_PackageLoadWithoutDispatchSleeps(benchmark::State& state) { run_package_load(state, false); }
void BM_PackageLoadAfterSmallLoad(benchmark::State& state) { run_package_load(state, true, true); }

// The baseline alone, timed by the library as the loads are.
void BM_PlainLz4(benchmark::State& state) {
    generated_package p = make_package(int(state.range(0)), size_t(state.range(1)));
    plain_lz4_t plain(p);
    for (auto _ : state)
        plain.run();
    std::filesystem::remove(p.path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.raw_bytes));
}

// What a reset costs after a load that wrote the given bytes of each ring (a reset zeroes only those).
void BM_PackageRingReset(benchmark::State& state) {
    const int64_t percent = state.range(0);
    std::vector<uint8_t> first(package_read_ring_size), second(package_decode_ring_size);
    package_ring_t rings[2];
    rings[0].reset(first.data(), package_read_ring_size);
    rings[1].reset(second.data(), package_decode_ring_size);
    for (auto _ : state) {
        rings[0].written_end = int32_t(package_read_ring_size * percent / 100);
        rings[1].written_end = int32_t(package_decode_ring_size * percent / 100);
        rings[0].reset(first.data(), package_read_ring_size);
        rings[1].reset(second.data(), package_decode_ring_size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (package_read_ring_size + package_decode_ring_size) *
                            percent / 100);
}

// Kilobytes of a line such as "VmHWM:    1234 kB" in /proc/self/status; -1 when it is missing.
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// Kilobytes by which a forked child's peak resident memory rises over what it held at the start
// while it starts the job system, loads the package (when given) and stops the job system again;
// -1 when the child fails.
long child_peak_growth_kib(const char* package) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        // Writing 5 to clear_refs sets the peak to the current resident size.
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = status_kib("VmRSS");
        job_system_start();
        if (package)
            package_load(package, 1, nullptr, nullptr, 0);
        job_system_shutdown();
        const long growth = before > 0 ? status_kib("VmHWM") - before : -1;
        const bool sent = write(pipe_fds[1], &growth, sizeof growth) == ssize_t(sizeof growth);
        _exit(sent ? 0 : 1);
    }
    close(pipe_fds[1]);
    long growth = -1;
    if (child < 0 || read(pipe_fds[0], &growth, sizeof growth) != ssize_t(sizeof growth))
        growth = -1;
    close(pipe_fds[0]);
    int status = 0;
    if (child > 0 && (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
        growth = -1;
    return growth;
}

// A 2 KiB package loaded by a fresh child: how far its peak resident memory rises, beside a child
// that only starts and stops the job system (threads and their stacks).
void BM_PackageLoadPeakMemory(benchmark::State& state) {
    // A child inherits the rings: they must still be untouched here.
    if (package_rings[0].buffer || job_system_running()) {
        state.SkipWithError("needs a process that has loaded no package yet: run it first or alone");
        return;
    }
    generated_package p = make_package(4, 512);
    package_loader_t saved[package_loader_count];
    std::copy(std::begin(package_loaders), std::end(package_loaders), saved);
    for (package_loader_t& row : package_loaders)
        row.load = take_nothing;

    long with_load = 0, without_load = 0;
    for (auto _ : state) {
        const long loaded = child_peak_growth_kib(p.path.c_str());
        const long idle = child_peak_growth_kib(nullptr);
        if (loaded < 0 || idle < 0) {
            state.SkipWithError("the measuring child failed");
            break;
        }
        with_load = std::max(with_load, loaded);
        without_load = std::max(without_load, idle);
    }
    std::copy(std::begin(saved), std::end(saved), package_loaders);
    std::filesystem::remove(p.path);
    state.counters["package_bytes"] = double(p.file_bytes);
    state.counters["peak_growth_KiB"] = double(with_load);
    state.counters["jobs_only_peak_growth_KiB"] = double(without_load);
}

} // namespace

// First, while this process has loaded nothing.
BENCHMARK(BM_PackageLoadPeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLz4)->Args({10, 4 << 20})->Args({2000, 4 << 10})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackageLoad)->Args({10, 4 << 20})->Args({2000, 4 << 10})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PackageLoadAfterSmallLoad)->Args({10, 4 << 20})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PackageLoadWithoutDispatchSleeps)
    ->Args({10, 4 << 20})
    ->Args({2000, 4 << 10})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_PackageRingReset)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);
