// The render device's per-frame paths on the headless device.
//
// BM_DynamicLocksPerFrame: one frame bracket around 10,000 dynamic-buffer locks of 192 written bytes
// each (immediate geometry of a busy frame), timed per iteration beside a plain memcpy of the same
// 10,000 x 192 bytes into memory of the same size, measured in turn in the same iterations (each
// copy reading its source, as each lock's writer does).
// "x_memcpy" is the frame's mean time over the memcpy's; "pct_of_frame" is the frame's share of a
// 16.7 ms frame (budget: under 5).
//
// BM_DeclarationSelection: the vertex-declaration selection of a cached layout key for 2,000 draws;
// BM_StreamsAndDeclarationPerDraw the same with each draw resetting and binding its stream first.
// "pct_of_frame" as above (budget: under 1).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Core/startup_values.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/dynamic_vertexbuffer.h"
#include "Render/vertex_streams.h"
#include "Render/vertexbuffer.h"
#include "support/bench_device.h"

namespace {

constexpr int locks_per_frame = 10000;
constexpr uint32_t bytes_per_lock = 192; // eight 24-byte vertices: two GUI quads
constexpr int draws_per_frame = 2000;

void BM_DynamicLocksPerFrame(benchmark::State& state) {
    bench_device_t device;
    if (!device.ok) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<uint8_t> vertices(bytes_per_lock);
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = uint8_t(i * 7);
    std::vector<uint8_t> plain(size_t(locks_per_frame) * bytes_per_lock);

    double frame_total = 0, memcpy_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        qorrender::begin_frame();
        uint32_t offset = 0, generation = 0;
        for (int i = 0; i < locks_per_frame; ++i) {
            void* p = qorrender::dynamic_vb_lock(bytes_per_lock, &offset, &generation);
            if (p) {
                std::memcpy(p, vertices.data(), bytes_per_lock);
                qorrender::dynamic_vb_unlock();
            }
        }
        qorrender::end_frame(true);
        const double frame = seconds_since(start);

        start = std::chrono::steady_clock::now();
        uint8_t* out = plain.data();
        for (int i = 0; i < locks_per_frame; ++i, out += bytes_per_lock) {
            // Each copy reads its bytes, as each batch written through a lock does: without this the
            // compiler keeps the 192 bytes in registers and the baseline only stores.
            const uint8_t* from = vertices.data();
            benchmark::DoNotOptimize(from);
            std::memcpy(out, from, bytes_per_lock);
        }
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        memcpy_total += seconds_since(start);
        frame_total += frame;
        state.SetIterationTime(frame);
    }
    const double per_frame = frame_total / double(state.iterations());
    const double per_memcpy = memcpy_total / double(state.iterations());
    state.counters["memcpy_us"] = per_memcpy * 1e6;
    state.counters["x_memcpy"] = per_frame / per_memcpy;
    state.counters["pct_of_frame"] = per_frame / bench_frame_seconds * 100.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * locks_per_frame * bytes_per_lock);
}
BENCHMARK(BM_DynamicLocksPerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void run_declaration_selection(benchmark::State& state, bool bind_streams) {
    bench_device_t device;
    if (!device.ok) {
        state.SkipWithError("no device");
        return;
    }
    const uint64_t reads_position_and_texcoord = 1u | uint64_t(1) << 20;
    vertexbuffer_t vb(4, 0x423303);
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(vb);
    qorrender::commit_vertex_declaration(reads_position_and_texcoord); // built once, then cached

    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < draws_per_frame; ++i) {
            if (bind_streams) {
                qorrender::reset_vertex_streams();
                qorrender::set_vertex_stream(vb);
            }
            qorrender::commit_vertex_declaration(reads_position_and_texcoord);
        }
        const double t = seconds_since(start);
        total += t;
        state.SetIterationTime(t);
    }
    state.counters["pct_of_frame"] = total / double(state.iterations()) / bench_frame_seconds * 100.0;
    state.counters["ns_per_draw"] = total / double(state.iterations()) / draws_per_frame * 1e9;
}

void BM_DeclarationSelection(benchmark::State& state) { run_declaration_selection(state, false); }
void BM_StreamsAndDeclarationPerDraw(benchmark::State& state) { run_declaration_selection(state, true); }
BENCHMARK(BM_DeclarationSelection)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamsAndDeclarationPerDraw)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
