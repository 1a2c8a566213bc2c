// The sub-weapons' share of a frame. Both cases run over 200 enemies spread over the screen (the homing
// case keeps its left part free for the launch).
//
// BM_PlayerLaser: one frame of a player beam laser across the playfield over the enemies, of four hit
// spheres each, and 5,000 enemy bullets, which it cuts along its path ("laser_us", budget 0.1 ms, 0.6 %
// of a 16.7 ms frame: "pct_of_frame"); the bullet pool is refilled outside the timing. In the same
// iterations a plain loop makes the same swept circle tests over the same spheres and bullets
// ("plain_us"), and "x_plain" is the laser over it. 100 more frames are counted for allocations
// ("alloc_bytes", 0).
//
// BM_HomingMissiles/N: one frame of 30 homing missiles, launched by the weapon at the left of the
// screen, over the enemies, of N hit spheres each, as the stage's targetable list ("missiles_us", the
// same budget). Each missile homes on its target and sweeps its step against every sphere without
// striking; outside the timing the missiles are put back to their launch, so every frame is a full
// search. A plain loop makes the same swept circle tests ("plain_us", "x_plain"); allocations as above.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "Game/Actors/Player/missile_weapons.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "support/allocation_counter.h"
#include "support/bench_camera.h"
#include "support/bench_device.h"
#include "support/bench_report.h"
#include "support/bench_stage_end.h"

namespace {

constexpr int enemy_count = 200;
constexpr int missile_count = 30;

float2 offset(const float2& p, float x, float y) { return {p.x + x, p.y + y}; }

// The enemies' hit spheres: the first `spheres` of these, in the enemy's own space.
const char* const enemy_spheres[4] = {R"({"center": [0, 0, 0], "radius": 4})", R"({"center": [6, 0, 0], "radius": 3})",
                                      R"({"center": [-6, 0, 0], "radius": 3})", R"({"center": [0, 5, 0], "radius": 2})"};

std::string weapons_stage_document(int spheres) {
    std::string doc = R"({"kelodrav_scene_t": {"name": "stage", "child": {
    )" BENCH_FIXED_CAMERA R"(,
    "kdr_bullet_controller_t": {"name": "bullets"},
    "kdr_laser_entity_t": {"name": "laser", "player_laser": true, "damage": 0.001, "speed": 100000,
        "max_length": 1000, "section_length": 50},
    "kdr_homing_missile_t": {"name": "homing", "activate_at_startup": false},
    "kdr_homing_missiles_weapon_t": {"name": "missiles", "activate_at_startup": false, "object_proto": "homing",
        "missile_count": )" + std::to_string(missile_count) + "}";
    std::string list;
    for (int i = 0; i < spheres; ++i)
        list += std::string(i > 0 ? ", " : "") + enemy_spheres[i];
    for (int i = 0; i < enemy_count; ++i)
        doc += R"(, "kelodrav_enemy_t": {"hp": 1e9, "hp_normal": 1e9, "hp_easy": 1e9, "collision_type": 0,
            "hit_spheres": [)" + list + "]}";
    return doc + "}}}";
}

// The weapons stage loaded, activated, stepped once (the enemies join the stage's list) and current, its
// enemies of that many hit spheres placed at random playfield points with x from `left`; torn down with
// the process-wide state it set.
struct weapons_stage_t {
    weapons_stage_t(float left, int spheres) {
        current_stage = nullptr;
        current_camera = nullptr;
        application = app.get();
        ensure_global_data().game_mode = 0;
        entity_t* root = create_from_text(weapons_stage_document(spheres).c_str());
        if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
            destroy_tree(root);
            return;
        }
        stage = static_cast<kelodrav_scene_t*>(root);
        current_stage = stage;
        static_cast<kelodrav_camera_t*>(stage->find_by_name("camera"))->update_view();
        stage->activate(false);
        stage->update_tree();
        camera = current_camera;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> x(left, playfield_half_width), y(-playfield_half_height,
                                                                               playfield_half_height);
        for (const entity_ref_t<kelodrav_enemy_t>& ref : stage->enemies)
            if (kelodrav_enemy_t* enemy = ref.get())
                enemy->set_world_position(camera->playfield_to_world(offset(camera->vanishing_point, x(rng), y(rng))));
    }
    ~weapons_stage_t() {
        end_bench_stage(stage, app);
    }
    weapons_stage_t(const weapons_stage_t&) = delete;
    weapons_stage_t& operator=(const weapons_stage_t&) = delete;

    std::unique_ptr<application_t> app = std::make_unique<application_t>();
    kelodrav_scene_t* stage = nullptr;
    const kelodrav_camera_t* camera = nullptr;
};

// The spheres of the stage's enemies as playfield circles, against the sweep s -> e widened by r: the
// number of spheres met, the earliest parameter in `best`.
size_t plain_sphere_sweeps(const std::vector<entity_ref_t<kelodrav_enemy_t>>& enemies, const float2& s,
                           const float2& e, float r, float& best) {
    const kelodrav_camera_t* camera = current_camera;
    size_t met = 0;
    float t = 0.0f;
    for (const entity_ref_t<kelodrav_enemy_t>& ref : enemies) {
        kelodrav_enemy_t* enemy = ref.get();
        for (const sphere_t& sphere : enemy->hit_spheres) {
            const float3 c = transform_point(sphere.center, enemy->get_world_matrix());
            if (sweep_hits_circle(s, e, camera->world_to_playfield(c),
                                  camera->world_size_to_playfield(c, sphere.radius) + r, t)) {
                ++met;
                best = std::min(best, t);
            }
        }
    }
    return met;
}

void BM_PlayerLaser(benchmark::State& state) {
    bench_device_t device(true);
    if (!device.ok) {
        state.SkipWithError("no device");
        return;
    }
    weapons_stage_t loaded(-playfield_half_width, 4);
    if (!loaded.stage) {
        state.SkipWithError("the stage did not load");
        return;
    }
    kelodrav_scene_t* stage = loaded.stage;
    const kelodrav_camera_t* camera = loaded.camera;
    auto* laser = static_cast<kdr_laser_entity_t*>(stage->find_by_name("laser"));
    float4x4 m = float4x4::identity_matrix();
    m.axis(0) = {0, 0, -1};
    m.axis(2) = {1, 0, 0};
    m.translation() = {-500, 3, 0};
    laser->set_local_matrix(m);
    auto* controller = static_cast<kdr_bullet_controller_t*>(stage->find_by_name("bullets"));
    kdr_bullet_system_t& enemy_pool = controller->pools[kdr_bullet_controller_t::enemy_pool];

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
        n += plain_sphere_sweeps(stage->enemies, s, e, r, best);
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

    report_beside(state, "laser", laser_total, "plain", plain_total);
    state.counters["enemies"] = double(stage->enemies.size());
    state.counters["hit"] = laser->hit ? 1.0 : 0.0;
    state.counters["alloc_bytes"] = double(allocated);
}
BENCHMARK(BM_PlayerLaser)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_HomingMissiles(benchmark::State& state) {
    bench_device_t device(true);
    if (!device.ok) {
        state.SkipWithError("no device");
        return;
    }
    // The enemies keep clear of the launch point by more than their spheres' reach.
    weapons_stage_t loaded(-2.0f, int(state.range(0)));
    if (!loaded.stage) {
        state.SkipWithError("the stage did not load");
        return;
    }
    kelodrav_scene_t* stage = loaded.stage;
    const kelodrav_camera_t* camera = loaded.camera;
    stage->targetable_enemies = stage->enemies;
    auto* weapon = static_cast<kdr_homing_missiles_weapon_t*>(stage->find_by_name("missiles"));
    weapon->set_world_position(camera->playfield_to_world(offset(camera->vanishing_point, -9.0f, 0.0f)));
    weapon->on_start();
    stage->update_spawned(); // the missiles start and take their targets

    struct launch_t {
        kdr_homing_missile_t* missile;
        float2 pos;
        float direction;
    };
    std::vector<launch_t> missiles;
    for (const spawned_entity_t& s : stage->spawned.entries)
        if (s.entity && s.entity->class_index() == kdr_homing_missile_t::static_class_index()) {
            auto* missile = static_cast<kdr_homing_missile_t*>(s.entity);
            missiles.push_back({missile, missile->missile_prev_pos, missile->missile_direction});
        }
    auto relaunch = [&] {
        for (const launch_t& l : missiles) {
            l.missile->missile_pos = l.pos;
            l.missile->missile_direction = l.direction;
            l.missile->homing_frames = kdr_homing_missile_t::homing_life;
            l.missile->homing_blend = 0.0f;
            l.missile->offscreen_frames = 0;
        }
    };

    double missiles_total = 0, plain_total = 0;
    for (auto _ : state) {
        relaunch();
        auto start = std::chrono::steady_clock::now();
        for (const launch_t& l : missiles)
            l.missile->update();
        const double missiles_seconds = seconds_since(start);

        // The same sweeps written out: each missile's step against every sphere.
        start = std::chrono::steady_clock::now();
        size_t met = 0;
        float best = 2.0f;
        for (const launch_t& l : missiles)
            met += plain_sphere_sweeps(stage->targetable_enemies, l.missile->missile_prev_pos,
                                       l.missile->missile_pos, 0.0f, best);
        const double plain_seconds = seconds_since(start);
        benchmark::DoNotOptimize(met);
        benchmark::DoNotOptimize(best);

        missiles_total += missiles_seconds;
        plain_total += plain_seconds;
        state.SetIterationTime(missiles_seconds);
    }

    size_t allocated = 0;
    for (int f = 0; f < 100; ++f) {
        relaunch();
        allocation_counter_t counter;
        for (const launch_t& l : missiles)
            l.missile->update();
        allocated += counter.bytes();
    }

    size_t flying = 0, aiming = 0;
    for (const launch_t& l : missiles) {
        flying += l.missile->is_active();
        aiming += l.missile->target_id != 0;
    }
    report_beside(state, "missiles", missiles_total, "plain", plain_total);
    state.counters["targets"] = double(stage->targetable_enemies.size());
    state.counters["spheres"] = double(state.range(0));
    state.counters["flying"] = double(flying);
    state.counters["aiming"] = double(aiming);
    state.counters["alloc_bytes"] = double(allocated);
}
BENCHMARK(BM_HomingMissiles)->Arg(4)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
