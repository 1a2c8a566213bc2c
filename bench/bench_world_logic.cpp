// The sphere sensors' share of a stage frame.
//
// BM_SphereSensors: 128 active sensors, spread over and around the playfield of a camera riding a
// winding track. Each iteration times one pairwise pass (8,128 pairs, each projecting both sensors'
// centres and radii again: "pass_us", budget 0.5 ms, 3 % of a 16.7 ms frame: "pct_of_frame") and, in the
// same iterations, the same 8,128 tests on circles projected once beforehand ("circles_us", the
// projections included); "x_circles" is the pass over that baseline. A few pairs overlap; their sensors
// have no receiver, as a sensor that only feeds its partner.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/scene_loader.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Machinery/sphere_sensor.h"
#include "support/bench_device.h"
#include "support/bench_report.h"

namespace {

constexpr int sensor_count = 128;
constexpr uint32_t track_keys = 64;

struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};

class bench_sensors_t {
public:
    bench_sensors_t() {
        current_stage = nullptr;
        current_camera = nullptr;
        app = std::make_unique<application_t>();
        application = app.get();
        camera = std::make_unique<kelodrav_camera_t>();
        std::vector<float3> positions(track_keys), rotations(track_keys);
        std::vector<float> times(track_keys);
        for (uint32_t k = 0; k < track_keys; ++k) {
            const float t = float(k);
            times[k] = t;
            positions[k] = {50.0f * t, 20.0f * std::sin(t * 0.3f), 30.0f * std::cos(t * 0.2f)};
        }
        camera->path.set_keys(track_keys, positions.data(), rotations.data(), times.data(), false);
        camera->on_activated();
        camera->state.path_time = 20.0f;
        camera->update_view();

        std::string text = R"({"scene_t": {"name": "stage", "child": {)";
        for (int i = 0; i < sensor_count; ++i)
            text += (i ? ", " : "") + std::string(R"("kdr_sphere_sensor_t": {"radius": 10, "message": "touch"})");
        text += "}}}";
        root.reset(create_from_text(text));
        root->activate(false);

        // Over the playfield and a little beyond it, at depths around the focus plane.
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (entity_t* e = root->first_child; e; e = e->next_sibling) {
            float4x4 m = float4x4::identity_matrix();
            m.translation() = camera->virtual3d_to_world({(next() - 0.5f) * 30.0f, (next() - 0.5f) * 14.0f,
                                                          (next() - 0.5f) * 6.0f});
            e->set_local_matrix(m);
            sensors.push_back(static_cast<kdr_sphere_sensor_t*>(e));
        }
        centres.resize(sensors.size());
        radii.resize(sensors.size());
    }
    ~bench_sensors_t() {
        root.reset();
        camera.reset();
        app.reset();
        application = nullptr;
    }

    // The baseline: each circle projected once, then the same pair tests.
    int circles() {
        const kelodrav_camera_t& c = *camera;
        for (size_t i = 0; i < sensors.size(); ++i) {
            const float3 w = transform_point(sensors[i]->center, sensors[i]->get_world_matrix());
            centres[i] = c.world_to_playfield(w);
            radii[i] = c.world_size_to_playfield(w, sensors[i]->radius);
        }
        int overlaps = 0;
        for (size_t i = 0; i < sensors.size(); ++i)
            for (size_t j = i + 1; j < sensors.size(); ++j) {
                const float dx = centres[i].x - centres[j].x, dy = centres[i].y - centres[j].y, r = radii[i] + radii[j];
                overlaps += r * r > dx * dx + dy * dy;
            }
        return overlaps;
    }

    std::unique_ptr<application_t> app;
    std::unique_ptr<kelodrav_camera_t> camera;
    std::unique_ptr<entity_t, tree_deleter> root;
    std::vector<kdr_sphere_sensor_t*> sensors;
    std::vector<float2> centres;
    std::vector<float> radii;
};

void BM_SphereSensors(benchmark::State& state) {
    bench_sensors_t b;
    if (kdr_sphere_sensor_t::registered_count() != sensor_count) {
        state.SkipWithError("the sensors did not register");
        return;
    }
    double pass_total = 0, circles_total = 0;
    int overlaps = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        kdr_sphere_sensor_t::test_all_pairs();
        const double pass = seconds_since(start);

        start = std::chrono::steady_clock::now();
        overlaps = b.circles(); // it writes the circles: the work stays
        benchmark::ClobberMemory();
        const double circles = seconds_since(start);

        pass_total += pass;
        circles_total += circles;
        state.SetIterationTime(pass);
    }
    state.counters["pairs"] = double(sensor_count * (sensor_count - 1) / 2);
    state.counters["overlapping"] = overlaps;
    report_beside(state, "pass", pass_total, "circles", circles_total);
}
BENCHMARK(BM_SphereSensors)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
