// The sub-weapons' share of a frame.
//
// BM_PlayerLaser: one frame of a player beam laser across the playfield over 200 enemies of four hit
// spheres each and 5,000 enemy bullets, which it cuts along its path ("laser_us", budget 0.1 ms, 0.6 %
// of a 16.7 ms frame: "pct_of_frame"); the bullet pool is refilled outside the timing. In the same
// iterations a plain loop makes the same swept circle tests over the same spheres and bullets
// ("plain_us"), and "x_plain" is the laser over it. 100 more frames are counted for allocations
// ("alloc_bytes", 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/Math/matrix.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/beam_laser.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "support/allocation_counter.h"
#include "support/bench_device.h"

namespace {

std::string laser_stage_document() {
    std::string doc = R"({"kelodrav_scene_t": {"name": "stage", "child": {
    "kelodrav_camera_t": {"name": "camera", "vel": 0,
        "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
        "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                                 {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}},
    "kdr_bullet_controller_t": {"name": "bullets"},
    "kdr_laser_entity_t": {"name": "laser", "player_laser": true, "damage": 0.001, "speed": 100000,
        "max_length": 1000, "section_length": 50})";
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(-450.0f, 450.0f), y(-200.0f, 200.0f);
    for (int i = 0; i < 200; ++i) {
        doc += R"(, "kelodrav_enemy_t": {"hp": 1e9, "hp_normal": 1e9, "hp_easy": 1e9, "collision_type": 0,
            "initial_local_matrix": {"p": [)" + std::to_string(x(rng)) + ", " + std::to_string(y(rng)) +
               R"(, 0], "r": [0, 0, 0], "s": [1, 1, 1]}, "hit_spheres": [{"center": [0, 0, 0], "radius": 4},
            {"center": [6, 0, 0], "radius": 3}, {"center": [-6, 0, 0], "radius": 3}, {"center": [0, 5, 0], "radius": 2}]})";
    }
    return doc + "}}}";
}

void BM_PlayerLaser(benchmark::State& state) {
    bench_device_t device(true);
    if (!device.ok) {
        state.SkipWithError("no device");
        return;
    }
    current_stage = nullptr;
    current_camera = nullptr;
    auto app = std::make_unique<application_t>();
    application = app.get();
    kdr_global_data_t& data = ensure_global_data();
    data.game_mode = 0;

    entity_t* root = create_from_text(laser_stage_document().c_str());
    if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
        state.SkipWithError("the stage did not load");
        destroy_tree(root);
        return;
    }
    auto* stage = static_cast<kelodrav_scene_t*>(root);
    current_stage = stage;
    static_cast<kelodrav_camera_t*>(stage->find_by_name("camera"))->update_view();
    stage->activate(false);
    stage->update_tree(); // the enemies join the stage's list
    auto* laser = static_cast<kdr_laser_entity_t*>(stage->find_by_name("laser"));
    float4x4 m = float4x4::identity_matrix();
    m.axis(0) = {0, 0, -1};
    m.axis(2) = {1, 0, 0};
    m.translation() = {-500, 3, 0};
    laser->set_local_matrix(m);
    auto* controller = static_cast<kdr_bullet_controller_t*>(stage->find_by_name("bullets"));
    kdr_bullet_system_t& enemy_pool = controller->pools[kdr_bullet_controller_t::enemy_pool];
    const kelodrav_camera_t* camera = current_camera;

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<kdr_bullet_t> bullets(5000);
    for (kdr_bullet_t& b : bullets) {
        b.damage = 10.0f;
        b.speed = 0.1f;
        b.pos = {unit(rng) * 21.0f - 10.5f, unit(rng) * 9.0f - 4.5f};
    }
    auto refill = [&] { enemy_pool.bullets.assign(bullets.begin(), bullets.end()); };

    double laser_total = 0, plain_total = 0;
    for (auto _ : state) {
        refill();
        auto start = std::chrono::steady_clock::now();
        laser->update();
        const double laser_seconds = seconds_since(start);

        // The same tests written out: the bullets against the swept circle, then every sphere.
        start = std::chrono::steady_clock::now();
        const float3 s3 = laser->get_world_matrix().translation();
        const float3 e3 = s3 + laser->get_world_matrix().axis(2) * laser->beam_length;
        const float2 s = camera->world_to_playfield(s3), e = camera->world_to_playfield(e3);
        const float r = camera->world_size_to_playfield(s3, laser->hit_width);
        float t = 0.0f, best = 2.0f;
        size_t n = 0;
        for (const kdr_bullet_t& b : bullets)
            n += sweep_hits_circle(s, e, b.effective_position(camera), r, t);
        for (const entity_ref_t<kelodrav_enemy_t>& ref : stage->enemies) {
            kelodrav_enemy_t* enemy = ref.get();
            for (const sphere_t& sphere : enemy->hit_spheres) {
                const float3 c = transform_point(sphere.center, enemy->get_world_matrix());
                if (sweep_hits_circle(s, e, camera->world_to_playfield(c),
                                      camera->world_size_to_playfield(c, sphere.radius) + r, t) &&
                    t < best)
                    best = t;
            }
        }
        const double plain_seconds = seconds_since(start);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(best);

        laser_total += laser_seconds;
        plain_total += plain_seconds;
        state.SetIterationTime(laser_seconds);
    }

    size_t allocated = 0;
    for (int f = 0; f < 100; ++f) {
        refill();
        allocation_counter_t counter;
        laser->update();
        allocated += counter.bytes();
    }

    const double n = double(state.iterations());
    state.counters["laser_us"] = laser_total / n * 1e6;
    state.counters["plain_us"] = plain_total / n * 1e6;
    state.counters["x_plain"] = plain_total > 0 ? laser_total / plain_total : 0.0;
    state.counters["pct_of_frame"] = laser_total / n / bench_frame_seconds * 100.0;
    state.counters["enemies"] = double(stage->enemies.size());
    state.counters["hit"] = laser->hit ? 1.0 : 0.0;
    state.counters["alloc_bytes"] = double(allocated);

    stage->deactivate();
    destroy_tree(root);
    delete kdr_global_data;
    kdr_global_data = nullptr;
    current_stage = nullptr;
    current_camera = nullptr;
    app.reset();
    application = nullptr;
}
BENCHMARK(BM_PlayerLaser)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
