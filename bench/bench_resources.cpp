// Render resources and the camera state.
//
// BM_FrustumTestFlat: 10,000 boxes scattered around the view of a perspective camera (about half
// of them visible, the rest outside or crossing a plane), each tested against every plane. BM_FrustumTestHierarchical:
// the same 10,000 boxes in 1,000 groups of ten under the box that encloses them: a group is tested
// first and its boxes only when it is not culled, with its result, so they skip the planes it lies
// inside. "ns_per_box" is the time over the 10,000 boxes; "pct_of_frame" the share of a 16.7 ms
// frame (budget: under 2).
//
// BM_LoadTexture200: 200 DDS entries of 256 x 256 A8R8G8B8 with their nine levels through
// qor3d::load_texture straight from memory on the headless device (the package path's 1 ms polls
// would hide the cost), beside a memcpy of the same bytes in the same iterations; "x_memcpy" is the
// loads' time over the copies'. Releasing the textures between iterations is not timed, but the
// memory of every new texture is fresh: the allocator hands blocks this large back to the system
// when they are freed, so most of the time goes to first touches of new pages. With the allocator
// keeping its memory (MALLOC_MMAP_THRESHOLD_=1000000000 MALLOC_TRIM_THRESHOLD_=4000000000) the same
// loads measure the copies themselves.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/startup_values.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Window/window.h"
#include "Render/camera_state.h"
#include "Render/device.h"
#include "Render/resources.h"
#include "support/bench_device.h"

namespace {

constexpr int box_count = 10000;
constexpr int group_size = 10;

// The frame's camera: an 80 degree view, near 5, far 50000, looking along +Z from the origin.
qor3d::frustum_t bench_frustum() {
    const float near_z = 5, far_z = 50000, q = far_z / (far_z - near_z);
    const float y_scale = 1.0f / std::tan(0.5f * 1.3962634f), x_scale = y_scale * 9.0f / 16.0f;
    float4x4 projection;
    projection.m[0][0] = x_scale;
    projection.m[1][1] = y_scale;
    projection.m[2][2] = q;
    projection.m[2][3] = 1;
    projection.m[3][2] = -near_z * q;
    return qor3d::frustum_from_matrix(projection);
}

// Groups of ten boxes of up to 40 units within 300 units of a centre, the centres scattered up to
// 4000 units deep over a region wider and taller than the view at their depth.
struct box_field_t {
    std::vector<aabb_t> groups;
    std::vector<aabb_t> boxes;

    box_field_t() {
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int g = 0; g < box_count / group_size; ++g) {
            const float z = 2000.0f * (unit(random) + 1.0f);
            const float3 centre{2.0f * z * unit(random), 1.2f * z * unit(random), z};
            aabb_t group;
            for (int i = 0; i < group_size; ++i) {
                const float3 at = centre + float3{300 * unit(random), 300 * unit(random), 300 * unit(random)};
                const float3 half{20 + 20 * unit(random), 20 + 20 * unit(random), 20 + 20 * unit(random)};
                aabb_t b;
                b.min = at - half;
                b.max = at + half;
                boxes.push_back(b);
                group.merge(b);
            }
            groups.push_back(group);
        }
    }
};

void report_boxes(benchmark::State& state, double seconds) {
    const double per_pass = seconds / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * box_count);
    state.counters["ns_per_box"] = per_pass / box_count * 1e9;
    state.counters["pct_of_frame"] = per_pass / bench_frame_seconds * 100.0;
}

void BM_FrustumTestFlat(benchmark::State& state) {
    const box_field_t field;
    const qor3d::frustum_t frustum = bench_frustum();
    uint32_t visible = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        visible = 0;
        for (const aabb_t& b : field.boxes)
            visible += qor3d::frustum_test(b, 0xFFFFFFFF, frustum) != 0;
        benchmark::DoNotOptimize(visible);
    }
    report_boxes(state, seconds_since(start));
    state.counters["visible"] = visible;
}

void BM_FrustumTestHierarchical(benchmark::State& state) {
    const box_field_t field;
    const qor3d::frustum_t frustum = bench_frustum();
    uint32_t visible = 0, tested = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        visible = tested = 0;
        for (size_t g = 0; g < field.groups.size(); ++g) {
            ++tested;
            const uint32_t group_mask = qor3d::frustum_test(field.groups[g], 0xFFFFFFFF, frustum);
            if (!group_mask)
                continue;
            for (int i = 0; i < group_size; ++i) {
                ++tested;
                visible += qor3d::frustum_test(field.boxes[g * group_size + i], group_mask, frustum) != 0;
            }
        }
        benchmark::DoNotOptimize(visible);
    }
    report_boxes(state, seconds_since(start));
    state.counters["visible"] = visible;
    state.counters["boxes_tested"] = tested;
}

void BM_LoadTexture200(benchmark::State& state) {
    bench_device_t device(true);
    if (!device.ok) {
        state.SkipWithError("the device did not start");
        return;
    }
    constexpr int entries = 200;
    std::vector<std::vector<uint8_t>> files;
    std::vector<stringhash> names;
    size_t total = 0;
    for (int i = 0; i < entries; ++i) {
        platform::dds_image_t image;
        image.width = image.height = 256;
        image.levels = 9;
        image.format = 21; // A8R8G8B8
        image.data.assign(size_t(platform::dds_data_size(image)), uint8_t(i));
        files.push_back(platform::dds_write(image));
        names.push_back(stringhash(("textures/bench_" + std::to_string(i)).c_str()));
        total += files.back().size();
    }
    std::vector<uint8_t> copy(total);

    double load_total = 0, copy_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < entries; ++i) {
            binary_stream_t stream;
            stream.open_memory(files[i].data(), uint32_t(files[i].size()));
            qor3d::load_texture(names[i], stream, 1);
        }
        const double load_seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        size_t at = 0;
        for (const std::vector<uint8_t>& f : files) {
            std::memcpy(copy.data() + at, f.data(), f.size());
            at += f.size();
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        copy_total += seconds_since(start);
        load_total += load_seconds;
        state.SetIterationTime(load_seconds);

        state.PauseTiming();
        if (!qor3d::find_texture(names.back()) || !qor3d::find_texture(names.back())->texture)
            state.SkipWithError("a texture did not load");
        qor3d::release_resources(1);
        state.ResumeTiming();
    }
    const double per_load = load_total / double(state.iterations());
    const double per_copy = copy_total / double(state.iterations());
    state.SetBytesProcessed(int64_t(total) * state.iterations());
    state.counters["load_ms"] = per_load * 1e3;
    state.counters["memcpy_ms"] = per_copy * 1e3;
    state.counters["x_memcpy"] = per_load / per_copy;
}

} // namespace

BENCHMARK(BM_FrustumTestFlat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrustumTestHierarchical)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTexture200)->UseManualTime()->Unit(benchmark::kMillisecond);
