// Models: animation, transforms and reading the model file.
//
// BM_AnimateAndTransform50: 50 instances of a model of 100 nodes (a spine of 10 with 9 children
// each), every node with a mesh (every fifth skinned by four bones); each frame every instance blends
// two looping animations that drive all 100 nodes (60 keys per channel) at weight 0.4, then
// recomputes its world matrices and bounds. "pct_of_frame" is one frame's work over a 16.7 ms
// frame (budget: under 10).
//
// BM_ReadModel5MB: a model file of about 5 MB (24 nodes with meshes of two parts of 2,000 vertices
// of 48 bytes and 6,000 indices, and one animation) read by model_data_t::read into managed device
// buffers on the headless device, beside a memcpy of the same bytes in the same iterations into a
// buffer allocated anew in each iteration, as the read's device buffers are (and not written before
// the copy); the two alternate which goes first, so each finds the file's bytes in the caches as often
// as the other.
// "MB_per_s" is the file's size over the read's time and "x_memcpy" the read's time over the copy's.
// Freeing the model and the copy between iterations is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/binary_stream.h"
#include "Render/model_data.h"
#include "Render/model_file.h"
#include "support/bench_device.h"

namespace {

float4 about_y(float radians) { return {0, std::sin(radians / 2), 0, std::cos(radians / 2)}; }

model_file_part_t part_of(uint32_t vertices, uint32_t indices, vertex_format_t format, uint32_t stride,
                          std::vector<uint32_t> bones) {
    model_file_part_t p;
    p.vertex_count = vertices;
    p.format = format;
    p.vertex_data.assign(size_t(vertices) * stride, 0);
    for (uint32_t v = 0; v < vertices; ++v)
        p.vertex_data[size_t(v) * stride + 8] = uint8_t(1 + v % 200); // a weight where skinning looks
    for (uint32_t i = 0; i < indices; ++i)
        p.indices.push_back(uint16_t(i % vertices));
    p.material = "bench.mtl";
    for (uint32_t node : bones) {
        qor3d::mesh_bone_t b;
        b.offset = float4x4::identity_matrix();
        b.node = node;
        p.bones.push_back(b);
    }
    return p;
}

// FLOAT3 position, UBYTE4N weights, FLOAT3 normal, FLOAT2 texture coordinate: 32 bytes.
constexpr vertex_format_t skinned_format = 0x03 | 0x19 << 8 | 0x33 << 16 | 0x42 << 24;

model_file_animation_t animation_of(const char* name, uint32_t nodes, uint32_t keys, float phase) {
    model_file_animation_t a;
    a.name = name;
    a.rate = 30;
    a.length = float(keys - 1) / a.rate;
    for (uint32_t n = 0; n < nodes; ++n) {
        model_file_track_t t;
        t.node = n;
        for (uint32_t k = 0; k < keys; ++k) {
            const float s = phase + 0.1f * float(k) + 0.01f * float(n);
            t.positions.push_back({std::sin(s), 1.0f + std::cos(s), 0.5f * float(n % 10)});
            t.rotations.push_back(about_y(s));
            t.scales.push_back({1, 1, 1});
        }
        a.tracks.push_back(std::move(t));
    }
    return a;
}

model_file_t hundred_nodes() {
    model_file_t f;
    for (uint32_t spine = 0; spine < 10; ++spine) {
        const uint32_t at = uint32_t(f.nodes.size());
        model_file_node_t s;
        s.name = "spine" + std::to_string(spine);
        s.parent = spine == 0 ? 0xFFFFFFFF : at - 10;
        s.subtree = 100 - at;
        f.nodes.push_back(s);
        for (uint32_t c = 0; c < 9; ++c) {
            model_file_node_t n;
            n.name = "limb" + std::to_string(at + 1 + c);
            n.parent = at;
            f.nodes.push_back(n);
        }
    }
    for (uint32_t i = 0; i < f.nodes.size(); ++i) {
        model_file_mesh_t& m = f.nodes[i].mesh.emplace();
        m.bounds.min = {-1, -1, -1};
        m.bounds.max = {1, 1, 1};
        std::vector<uint32_t> bones;
        if (i % 5 == 0)
            bones = {i, (i + 1) % 100, (i + 2) % 100, (i + 3) % 100};
        m.parts.push_back(part_of(3, 3, skinned_format, 32, bones));
    }
    f.animations.push_back(animation_of("walk", 100, 60, 0));
    f.animations.push_back(animation_of("run", 100, 60, 1));
    return f;
}

bool read_into(model_data_t& model, const std::vector<uint8_t>& bytes) {
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    return model.read(stream);
}

void BM_AnimateAndTransform50(benchmark::State& state) {
    bench_device_t device(true);
    model_data_t loaded;
    if (!device.ok || !read_into(loaded, model_file_write(hundred_nodes()))) {
        state.SkipWithError("the model did not load");
        return;
    }
    std::vector<model_data_t> instances(50, loaded);
    float time = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        time += 1.0f / 60.0f;
        for (size_t i = 0; i < instances.size(); ++i) {
            model_data_t& m = instances[i];
            m.animate("walk", time + 0.1f * float(i), true, "run", time, 0.4f, true);
            m.update_transforms(false);
        }
        benchmark::DoNotOptimize(instances.back().bounds);
    }
    const double per_frame = seconds_since(start) / double(state.iterations());
    state.counters["us_per_model"] = per_frame / double(instances.size()) * 1e6;
    state.counters["pct_of_frame"] = per_frame / bench_frame_seconds * 100.0;
}

model_file_t five_megabytes() {
    model_file_t f;
    constexpr uint32_t nodes = 24;
    // FLOAT3 position, UBYTE4N weights, FLOAT3 normal, FLOAT3 tangent, FLOAT2 texture coordinate,
    // D3DCOLOR colour, FLOAT1: 48 bytes.
    constexpr vertex_format_t format =
        0x03 | 0x19 << 8 | 0x33 << 16 | 0x53 << 24 | uint64_t(0x42) << 32 | uint64_t(0x75) << 40 | uint64_t(0x41) << 48;
    for (uint32_t i = 0; i < nodes; ++i) {
        model_file_node_t n;
        n.name = "node" + std::to_string(i);
        n.parent = i == 0 ? 0xFFFFFFFF : 0;
        n.subtree = i == 0 ? nodes : 1;
        model_file_mesh_t& m = n.mesh.emplace();
        m.bounds.min = {-1, -1, -1};
        m.bounds.max = {1, 1, 1};
        m.parts.push_back(part_of(2000, 6000, format, 48, {}));
        m.parts.push_back(part_of(2000, 6000, format, 48, {i, 0}));
        f.nodes.push_back(std::move(n));
    }
    f.animations.push_back(animation_of("idle", nodes, 120, 0));
    return f;
}

void BM_ReadModel5MB(benchmark::State& state) {
    bench_device_t device(true);
    const std::vector<uint8_t> bytes = model_file_write(five_megabytes());
    double read_total = 0, copy_total = 0;
    bool read_first = true;
    for (auto _ : state) {
        model_data_t model;
        auto copy = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
        bool whole = false;
        double read_seconds = 0;
        for (int side = 0; side < 2; ++side) {
            const auto start = std::chrono::steady_clock::now();
            if ((side == 0) == read_first) {
                whole = read_into(model, bytes);
                read_seconds = seconds_since(start);
            } else {
                std::memcpy(copy.get(), bytes.data(), bytes.size());
                benchmark::DoNotOptimize(copy.get());
                benchmark::ClobberMemory();
                copy_total += seconds_since(start);
            }
        }
        read_first = !read_first;
        read_total += read_seconds;
        state.SetIterationTime(read_seconds);

        state.PauseTiming();
        if (!device.ok || !whole || model.nodes.size() != 24)
            state.SkipWithError("the model did not read");
        model.clear();
        copy.reset();
        state.ResumeTiming();
    }
    const double per_read = read_total / double(state.iterations());
    const double per_copy = copy_total / double(state.iterations());
    state.SetBytesProcessed(int64_t(bytes.size()) * state.iterations());
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    state.counters["read_ms"] = per_read * 1e3;
    state.counters["MB_per_s"] = double(bytes.size()) / 1e6 / per_read;
    state.counters["memcpy_ms"] = per_copy * 1e3;
    state.counters["x_memcpy"] = per_read / per_copy;
}

} // namespace

BENCHMARK(BM_AnimateAndTransform50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadModel5MB)->UseManualTime()->Unit(benchmark::kMillisecond);
