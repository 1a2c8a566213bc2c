// The main camera's share of a frame.
//
// BM_Camera: a camera riding a 200-key track. Each iteration times one camera update, 10,000
// world_to_playfield projections, 1,000 is_world_point_visible tests and 20 walk-backs of 100 units
// along the track ("camera_us" in all, budget 0.5 ms, 3 % of a 16.7 ms frame: "pct_of_frame"), and, in
// the same iterations, the plain row-vector transform of the same 10,000 points by the camera's
// world-to-virtual3d matrix ("transform_us"); "x_transform" is the 10,000 projections over that
// baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "App/application.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "support/bench_device.h"

namespace {

constexpr int point_count = 10000;
constexpr int visible_tests = 1000;
constexpr int walk_backs = 20;
constexpr float walk_distance = 100.0f;
constexpr uint32_t track_keys = 200;

class bench_camera_t {
public:
    bench_camera_t() {
        current_stage = nullptr;
        current_camera = nullptr;
        app = std::make_unique<application_t>();
        application = app.get();
        camera = std::make_unique<kelodrav_camera_t>();

        // A winding track, 50 units between keys, one key per time unit.
        std::vector<float3> positions(track_keys), rotations(track_keys);
        std::vector<float> times(track_keys);
        for (uint32_t k = 0; k < track_keys; ++k) {
            const float t = float(k);
            times[k] = t;
            positions[k] = {50.0f * t, 20.0f * std::sin(t * 0.3f), 30.0f * std::cos(t * 0.2f)};
            rotations[k] = {10.0f * std::sin(t), 0, 0};
        }
        camera->path.set_keys(track_keys, positions.data(), rotations.data(), times.data(), false);
        camera->on_activated();
        camera->state.path_time = start_time;
        camera->update_view();

        // Points around the visible playfield and beyond, at depths in front of and behind the focus plane.
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        points.resize(point_count);
        for (float3& p : points)
            p = camera->virtual3d_to_world({(next() - 0.5f) * 30.0f, (next() - 0.5f) * 14.0f, (next() - 0.3f) * 10.0f});
        projected.resize(point_count);
        transformed.resize(point_count);
    }
    ~bench_camera_t() {
        camera.reset();
        app.reset();
        application = nullptr;
    }

    static constexpr float start_time = 60.0f;
    std::unique_ptr<application_t> app;
    std::unique_ptr<kelodrav_camera_t> camera;
    std::vector<float3> points;
    std::vector<float2> projected;
    std::vector<float3> transformed;
};

void BM_Camera(benchmark::State& state) {
    bench_camera_t b;
    kelodrav_camera_t& c = *b.camera;
    double camera_total = 0, project_total = 0, transform_total = 0;
    int visible = 0;
    float walked = 0;
    for (auto _ : state) {
        c.state.path_time = bench_camera_t::start_time; // the same stretch of track every iteration

        auto start = std::chrono::steady_clock::now();
        c.update();
        const auto projections = std::chrono::steady_clock::now();
        for (int i = 0; i < point_count; ++i)
            b.projected[i] = c.world_to_playfield(b.points[i]);
        const double project = seconds_since(projections);
        for (int i = 0; i < visible_tests; ++i)
            visible += c.is_world_point_visible(b.points[i], (i & 1) != 0);
        for (int i = 0; i < walk_backs; ++i)
            walked += c.path.time_at_distance_before(c.state.path_time + float(i) * 0.5f, walk_distance);
        benchmark::DoNotOptimize(b.projected.data());
        const double camera = seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (int i = 0; i < point_count; ++i)
            b.transformed[i] = transform_point(b.points[i], c.world_to_virtual3d_matrix);
        benchmark::DoNotOptimize(b.transformed.data());
        benchmark::ClobberMemory();
        const double transform = seconds_since(start);

        camera_total += camera;
        project_total += project;
        transform_total += transform;
        state.SetIterationTime(camera);
    }
    benchmark::DoNotOptimize(visible);
    benchmark::DoNotOptimize(walked);
    const double n = double(state.iterations());
    state.counters["camera_us"] = camera_total / n * 1e6;
    state.counters["project_us"] = project_total / n * 1e6;
    state.counters["transform_us"] = transform_total / n * 1e6;
    state.counters["x_transform"] = project_total / transform_total;
    state.counters["pct_of_frame"] = camera_total / n / bench_frame_seconds * 100.0;
}
BENCHMARK(BM_Camera)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
