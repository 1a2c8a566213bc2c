// The bullet pools' share of a frame.
//
// BM_BulletUpdate: one update of the bullet controller over 2 x 5,000 moving bullets (a fifth anchored to
// the world), two ships with their hit and graze circles, 10 parts of level geometry of 1,000 triangles
// each (a rolling floor and ceiling along the playfield's edges, whose hills the bullets near the edges
// meet) and 1,000
// ribbons of 8 nodes in the tracer slots, fed by the first 1,000 enemy bullets ("update_us", budget
// 0.45 ms of the stage step's 1 ms, 2.7 % of a 16.7 ms frame: "pct_of_frame"). In the same iterations a
// plain loop moves copies of the same records by the same double sine and cosine ("plain_us");
// "x_plain" is the update over it. The pools and ribbons are put back between iterations, outside the
// timing, as a previous frame's step leaves them; after the timed loop 100 more updates are counted for
// allocations ("alloc_bytes", 0).
// "removed" and "wall_hits" are the bullets one update removed and killed on the level geometry.
//
// BM_BulletFill: the draw of a pool of 5,000 bullets, writing 960,000 bytes of quads into the dynamic
// buffer ("fill_us"), beside memcpy of the same bytes ("memcpy_us"); budget with the ribbons' draws
// 0.5 ms, 3 %.
//
// BM_BulletCopy: what the rewind copies of the bullet engine, both pools of 5,000 records and the ring
// state of the 1,024 tracer slots, into kept buffers ("copy_us"), beside memcpy of those bytes
// ("memcpy_us"); budget: within 1.5 x the memcpy ("x_memcpy").
//
// BM_BulletPatterns: both pools refilled outside the timing to 5,000 bullets each running a nested
// pattern (an endless container around a container of speed and direction changes with waits, then a
// fire and a long wait), and 100 enemy emitters running the same pattern; timed: the emitters' updates
// and the controller's update of both pools ("patterns_us", budget 0.7 ms, the bullets' share of the
// stage's 1 ms step: "pct_of_frame"). In the same iterations the same pass over the same bullets without
// their patterns ("plain_us"), and "x_plain", the patterns over it. After the timed loop 100 more
// frames, with their refills, are counted for allocations ("alloc_bytes", 0).
//
// BM_BulletPatternsAfterADeletion: the same with an action apart from the patterns deleted at the start of
// each timed frame, as when a spawned enemy goes with its pattern: the records make sure, once, that
// nothing they run has gone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/random.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "Game/World/Collision/trimesh_part.h"
#include "Game/World/GlobalData/global_data.h"
#include "Platform/Gpu/gpu_device.h"
#include "Render/layers.h"
#include "support/allocation_counter.h"
#include "support/bench_camera.h"
#include "support/bench_device.h"
#include "support/bench_entries.h"
#include "support/bench_report.h"
#include "support/bench_stage_end.h"

namespace {

constexpr size_t bullets_per_pool = 5000;
constexpr uint32_t ribbons = 1000;
constexpr int wall_parts = 10;
constexpr const char* bullet_source = "float4 main() : COLOR { return 1; } // bench bullets";

const char* const stage_document = R"({"kelodrav_scene_t": {"name": "stage", "child": {
    "kelodrav_player_t": {"name": "player0"},
    "kelodrav_player_t": {"name": "player1"},
    )" BENCH_FIXED_CAMERA R"(,
    "kdr_bullet_controller_t": {"name": "bullets", "child": {
        "kdr_bullet_descriptor_t": {"name": "plain", "additive": false, "tile_count": [4, 2], "hit_size": [0.1, 0.1]},
        "kdr_bullet_descriptor_t": {"name": "glow", "size": [0.4, 0.2], "tile_count": [2, 1]},
        "kdr_bullet_descriptor_t": {"name": "anchored", "_3d": true, "tile_count": [3, 1]}}},
    "kdr_trianglemesh_collider_t": {"name": "wall0"}, "kdr_trianglemesh_collider_t": {"name": "wall1"},
    "kdr_trianglemesh_collider_t": {"name": "wall2"}, "kdr_trianglemesh_collider_t": {"name": "wall3"},
    "kdr_trianglemesh_collider_t": {"name": "wall4"}, "kdr_trianglemesh_collider_t": {"name": "wall5"},
    "kdr_trianglemesh_collider_t": {"name": "wall6"}, "kdr_trianglemesh_collider_t": {"name": "wall7"},
    "kdr_trianglemesh_collider_t": {"name": "wall8"}, "kdr_trianglemesh_collider_t": {"name": "wall9"}}}})";

// 25 x 20 cells of two triangles: 1,000 triangles of a gently rolling sheet at height y over the
// world x range [x0, x1], z within +-20 (the bullets fly at z = 0).
trimesh_part_t sheet(float x0, float x1, float y, float amplitude) {
    constexpr int nx = 25, nz = 20;
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            const float x = x0 + (x1 - x0) * float(i) / nx, z = -20.0f + 40.0f * float(j) / nz;
            positions.push_back({x, y + amplitude * std::sin(x * 0.3f) * std::cos(z * 0.3f), z});
        }
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            const uint16_t a = uint16_t(j * (nx + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + nx + 1),
                           d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    trimesh_part_t part;
    part.append_piece(reinterpret_cast<const uint8_t*>(positions.data()), positions.size() * sizeof(float3),
                      uint32_t(positions.size()), sizeof(float3), indices.data(), indices.size());
    part.build_tree();
    part.bounds_min = {x0, y - amplitude, -20, 0};
    part.bounds_max = {x1, y + amplitude, 20, 0};
    return part;
}

// A device with "kdrbullet.mtl" (a TRANSPARENT pass over a vertex shader reading the bullet vertex), an
// application, the global game data in arcade play and the stage above, active, its ships held still.
class bench_bullets_t {
    bench_device_t device_{true}; // first member: made first and released last

public:
    bench_bullets_t() {
        ok = device_.ok;
        if (!ok)
            return;
        current_stage = nullptr;
        current_camera = nullptr;
        app = std::make_unique<application_t>();
        application = app.get();
        transparent = uint32_t(qor3d::layer_id("TRANSPARENT"));
        load_entry("bench_bullets.hlsl", bullet_source, qor3d::load_hlsl);
        platform::shader_code_layout_t vs;
        vs.inputs = {{platform::gpu_declusage::position, 0, 0}, {platform::gpu_declusage::texcoord, 0, 1},
                     {platform::gpu_declusage::texcoord, 1, 2}, {platform::gpu_declusage::texcoord, 2, 3},
                     {platform::gpu_declusage::color, 0, 4}};
        write_file(qor3d::shader_cache_file_name("vs_3_0", bullet_source, "vs_bullet", 0), platform::shader_code_write(vs));
        platform::shader_code_layout_t ps;
        ps.vertex = false;
        ps.constants.push_back({"QOR_TEXTURE_DIFFUSE", platform::register_set::sampler, 0, 1,
                                platform::parameter_class::object, platform::parameter_type::sampler2d, 1, 1, 1, {}});
        write_file(qor3d::shader_cache_file_name("ps_3_0", bullet_source, "ps_bullet", 0), platform::shader_code_write(ps));
        load_entry("bench_bullets.rsb", R"({"RS_ALPHABLENDENABLE": "TRUE"})", qor3d::load_renderstate_block);
        load_entry("kdrbullet.mtl", R"({"TRANSPARENT": {"RENDERSTATEBLOCK": "bench_bullets.rsb",
                                                        "VERTEXSHADER": ["bench_bullets.hlsl", "vs_bullet"],
                                                        "PIXELSHADER": ["bench_bullets.hlsl", "ps_bullet"]}})",
                   qor3d::load_material);

        kdr_global_data_t& data = ensure_global_data();
        data.game_mode = 0;
        data.rank = 1500.0f;
        entity_t* root = create_from_text(stage_document);
        if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
            destroy_tree(root);
            ok = false;
            return;
        }
        stage = static_cast<kelodrav_scene_t*>(root);
        current_stage = stage;
        for (int i = 0; i < 2; ++i) {
            stage->players[i] = static_cast<kelodrav_player_t*>(stage->find_by_name(i == 0 ? "player0" : "player1"));
            stage->players[i]->player_index = i;
        }
        stage->player_count = 2;
        camera = static_cast<kelodrav_camera_t*>(stage->find_by_name("camera"));
        camera->update_view();
        stage->activate(false);
        for (kelodrav_player_t* p : stage->players)
            p->flags |= entity_flag_paused;
        stage->update_tree(); // the camera takes its lens
        controller = stage->get_bullet_controller();
        ok = controller && controller->pools[0].material;
        if (!ok)
            return;

        // The ships: one left, one right, each grazed by the bullets around it.
        stage->players[0]->hit_circle = {{-6.0f, 0.0f}, 0.3f};
        stage->players[0]->graze_circle = {{-6.0f, 0.0f}, 1.5f};
        stage->players[1]->hit_circle = {{6.0f, 1.0f}, 0.3f};
        stage->players[1]->graze_circle = {{6.0f, 1.0f}, 1.5f};

        // The level geometry: a rolling floor along the bottom edge and a ceiling along the top, five parts
        // each side by side, their hills reaching a little into the playfield.
        const float width = 22.0f / float(wall_parts / 2);
        const float bump = camera->playfield_to_world({0.0f, 0.3f}).y - camera->playfield_to_world({0.0f, 0.0f}).y;
        for (int k = 0; k < wall_parts; ++k) {
            auto* m = static_cast<kdr_trianglemesh_collider_t*>(stage->find_by_name(("wall" + std::to_string(k)).c_str()));
            m->deactivate();
            const int column = k % (wall_parts / 2);
            const float left = -11.0f + width * float(column);
            const float x0 = camera->playfield_to_world({left, 0.0f}).x;
            const float x1 = camera->playfield_to_world({left + width, 0.0f}).x;
            const float y = camera->playfield_to_world({0.0f, k < wall_parts / 2 ? -4.5f : 4.5f}).y;
            m->parts = {sheet(x0, x1, y, bump)};
            m->parts[0].collider = m;
            m->built = true;
            m->activate(false);
        }

        // The bullets.
        std::mt19937 rng(2026);
        std::uniform_real_distribution<float> across(-10.0f, 10.0f), up(-4.2f, 4.2f), turn(-3.14f, 3.14f),
            speed(0.02f, 0.15f);
        const kdr_bullet_descriptor_t* kinds[3] = {static_cast<kdr_bullet_descriptor_t*>(stage->find_by_name("plain")),
                                                   static_cast<kdr_bullet_descriptor_t*>(stage->find_by_name("glow")),
                                                   static_cast<kdr_bullet_descriptor_t*>(stage->find_by_name("anchored"))};
        const float3 eye = camera->virtual3d_to_world_matrix.translation();
        for (int pool = 0; pool < 2; ++pool) {
            std::vector<kdr_bullet_t>& out = pool == 0 ? enemy_start : player_start;
            for (size_t i = 0; i < bullets_per_pool; ++i) {
                kdr_bullet_t b;
                b.pos = b.prev_pos = {across(rng), up(rng)};
                b.direction = turn(rng);
                b.speed = speed(rng);
                b.descriptor = kinds[i % 5 == 0 ? 2 : i % 2];
                b.damage = 1.0f;
                b.anchor = eye;
                b.pool = &controller->pools[pool];
                b.anim_time = float(i % 3);
                // As the previous frame's step leaves a record: its direction's cosine and sine made.
                b.turned_to = b.direction;
                b.turn_cos = std::cos(double(b.direction));
                b.turn_sin = std::sin(double(b.direction));
                out.push_back(b);
            }
        }
        // The ribbons: 8 nodes each, fed by the first 1,000 enemy bullets.
        kdr_tracer_params_t block;
        block.section_length = 0.05f;
        block.width = 0.2f;
        block.node_lifespan = 10.0f;
        block.screen_relative = 1;
        for (uint32_t i = 0; i < ribbons; ++i) {
            kdr_tracer_t* t = controller->allocate_tracer(block);
            kdr_bullet_t& b = enemy_start[i];
            for (int n = 0; n < 8; ++n)
                t->add_point({b.pos.x - 0.05f * float(7 - n), b.pos.y, 0.0f});
            b.set_tracer(t);
            rings.push_back(t->ring);
        }
        refill();
    }
    ~bench_bullets_t() {
        end_bench_stage(stage, app);
    }

    // Both pools and the ribbons as they were; the stage's records of hits and effects emptied.
    void refill() {
        controller->pools[0].bullets = enemy_start;
        controller->pools[1].bullets = player_start;
        for (uint32_t i = 0; i < ribbons; ++i) {
            controller->tracers[i].ring = rings[i];
            controller->tracers[i].attached = 1;
        }
    }

    bool ok = false;
    uint32_t transparent = 0;
    std::unique_ptr<application_t> app;
    kelodrav_scene_t* stage = nullptr;
    kelodrav_camera_t* camera = nullptr;
    kdr_bullet_controller_t* controller = nullptr;
    std::vector<kdr_bullet_t> enemy_start, player_start;
    std::vector<kdr_tracer_ring_t> rings;
};

void BM_BulletUpdate(benchmark::State& state) {
    bench_bullets_t b;
    if (!b.ok) {
        state.SkipWithError("no device, stage or material");
        return;
    }
    std::vector<kdr_bullet_t> plain;
    plain.reserve(2 * bullets_per_pool);
    double update_total = 0, plain_total = 0, died = 0, walls = 0;
    for (auto _ : state) {
        b.refill();
        plain = b.enemy_start;
        plain.insert(plain.end(), b.player_start.begin(), b.player_start.end());

        auto start = std::chrono::steady_clock::now();
        b.controller->update();
        const double update = seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (kdr_bullet_t& r : plain) {
            r.prev_pos = r.pos;
            r.pos.x = float(double(r.pos.x) + std::cos(double(r.direction)) * r.speed);
            r.pos.y = float(double(r.pos.y) + std::sin(double(r.direction)) * r.speed);
        }
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        const double moved = seconds_since(start);

        // The wall pass runs last: the bullets it killed are those left marked dead.
        for (const kdr_bullet_system_t& pool : b.controller->pools)
            for (const kdr_bullet_t& r : pool.bullets)
                walls += r.vanish == 1 ? 1.0 : 0.0;
        died += double(2 * bullets_per_pool - b.controller->pools[0].bullets.size() - b.controller->pools[1].bullets.size());
        update_total += update;
        plain_total += moved;
        state.SetIterationTime(update);
    }
    size_t allocated = 0;
    {
        allocation_counter_t counter;
        for (int f = 0; f < 100; ++f) {
            b.refill();
            b.controller->update();
        }
        allocated = counter.bytes();
    }
    const double n = double(state.iterations());
    report_beside(state, "update", update_total, "plain", plain_total);
    state.counters["removed"] = died / n;
    state.counters["wall_hits"] = walls / n;
    state.counters["alloc_bytes"] = double(allocated);
}
BENCHMARK(BM_BulletUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BulletFill(benchmark::State& state) {
    bench_bullets_t b;
    if (!b.ok) {
        state.SkipWithError("no device, stage or material");
        return;
    }
    platform::gpu_device_t& d = *qorrender::device();
    kdr_bullet_system_t& pool = b.controller->pools[0];
    const kdr_bullet_descriptor_t* plain = static_cast<kdr_bullet_descriptor_t*>(b.stage->find_by_name("plain"));
    pool.bullets = b.enemy_start;
    for (kdr_bullet_t& r : pool.bullets)
        r.descriptor = plain; // one batch of 5,000
    const size_t bytes = bullets_per_pool * 4 * sizeof(kdr_bullet_vertex_t); // 960,000
    std::vector<uint8_t> source(bytes, 0x5A), target(bytes);
    double fill_total = 0, copy_total = 0;
    for (auto _ : state) {
        qorrender::begin_frame();
        auto start = std::chrono::steady_clock::now();
        pool.draw(b.transparent);
        const double fill = seconds_since(start);

        start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        const double copy = seconds_since(start);
        qorrender::end_frame(true);
        fill_total += fill;
        copy_total += copy;
        state.SetIterationTime(fill);
    }
    report_beside(state, "fill", fill_total, "memcpy", copy_total);
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        state.SkipWithError("the device refused a call");
}
BENCHMARK(BM_BulletFill)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BulletCopy(benchmark::State& state) {
    bench_bullets_t b;
    if (!b.ok) {
        state.SkipWithError("no device, stage or material");
        return;
    }
    kdr_bullet_controller_t& c = *b.controller;
    constexpr uint32_t slots = kdr_bullet_controller_t::tracer_slot_count;
    // Kept buffers, as a snapshot ring keeps them.
    std::vector<kdr_bullet_t> enemy_copy, player_copy;
    enemy_copy.reserve(bullets_per_pool);
    player_copy.reserve(bullets_per_pool);
    std::vector<kdr_tracer_ring_t> ring_copy(slots);
    const size_t pool_bytes = bullets_per_pool * sizeof(kdr_bullet_t);
    const size_t ring_bytes = slots * sizeof(kdr_tracer_ring_t);
    std::vector<uint8_t> source(2 * pool_bytes + ring_bytes, 0x5A), target(source.size());
    double copy_total = 0, memcpy_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        enemy_copy.assign(c.pools[0].bullets.begin(), c.pools[0].bullets.end());
        player_copy.assign(c.pools[1].bullets.begin(), c.pools[1].bullets.end());
        for (uint32_t i = 0; i < slots; ++i)
            ring_copy[i] = c.tracers[i].ring;
        benchmark::DoNotOptimize(enemy_copy.data());
        benchmark::DoNotOptimize(player_copy.data());
        benchmark::DoNotOptimize(ring_copy.data());
        benchmark::ClobberMemory();
        const double copy = seconds_since(start);

        start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        const double plain = seconds_since(start);
        copy_total += copy;
        memcpy_total += plain;
        state.SetIterationTime(copy);
    }
    const double n = double(state.iterations());
    state.counters["copy_us"] = copy_total / n * 1e6;
    state.counters["memcpy_us"] = memcpy_total / n * 1e6;
    state.counters["x_memcpy"] = memcpy_total > 0 ? copy_total / memcpy_total : 0.0;
    state.counters["bytes"] = double(source.size());
    state.counters["record_bytes"] = double(sizeof(kdr_bullet_t));
}
BENCHMARK(BM_BulletCopy)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr int emitter_count = 100;
std::string pattern_stage_document() {
    std::string emitters;
    for (int i = 0; i < emitter_count; ++i)
        emitters += R"(, "kdr_bullet_emitter_t": {"bullet_pattern": "pattern"})";
    return R"({"kelodrav_scene_t": {"name": "stage", "child": {
    "kelodrav_player_t": {"name": "player0"},
    "kelodrav_player_t": {"name": "player1"},
    )" BENCH_FIXED_CAMERA R"(,
    "kdr_bullet_controller_t": {"name": "bullets", "child": {
        "kdr_bullet_descriptor_t": {"kepernyo_szeletol_nem_megijedo": true}}},
    "folder_t": {"child": {
        "kdr_bullet_action_container_t": {"name": "pattern", "repeat_count": 0, "child": {
            "kdr_bullet_action_container_t": {"repeat_count": 3, "child": {
                "kdr_bullet_change_speed_t": {"speed_min": 0.001, "speed_max": 0.002, "timespan_min": 5, "timespan_max": 10},
                "kdr_bullet_wait_t": {"wait_tick_min": 2, "wait_tick_max": 4},
                "kdr_bullet_change_dir_t": {"direction_type": 1, "dir_min": -20, "dir_max": 20, "timespan_min": 5, "timespan_max": 10},
                "kdr_bullet_wait_t": {"wait_tick_min": 1, "wait_tick_max": 3}}},
            "kdr_bullet_fire_t": {"direction_type": 2, "speed_min": 0.001, "speed_max": 0.002},
            "kdr_bullet_wait_t": {"wait_tick_min": 30, "wait_tick_max": 60}}}}})" +
           emitters + "}}}";
}

// `deleting`: an action apart from the patterns is deleted at the start of each timed frame, as when a
// spawned enemy goes with its own pattern.
void run_patterns(benchmark::State& state, bool deleting) {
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
    random_seed = 1;

    entity_t* root = create_from_text(pattern_stage_document());
    if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
        state.SkipWithError("the stage did not load");
        destroy_tree(root);
        return;
    }
    auto* stage = static_cast<kelodrav_scene_t*>(root);
    current_stage = stage;
    for (int i = 0; i < 2; ++i) {
        auto* ship = static_cast<kelodrav_player_t*>(stage->find_by_name(i == 0 ? "player0" : "player1"));
        ship->player_index = i;
        ship->flags |= entity_flag_paused; // held, out of the bullets' way
        stage->players[i] = ship;
    }
    stage->player_count = 2;
    static_cast<kelodrav_camera_t*>(stage->find_by_name("camera"))->update_view();
    stage->activate(false);
    stage->update_tree(); // the camera takes its lens
    for (int i = 0; i < 2; ++i) {
        stage->players[i]->screen_pos = {8.0f, 0.0f};
        stage->players[i]->hit_circle = stage->players[i]->graze_circle = {{1000, 1000}, 1};
    }
    auto* controller = static_cast<kdr_bullet_controller_t*>(stage->find_by_name("bullets"));
    auto* pattern = static_cast<const kdr_bullet_action_t*>(stage->find_by_name("pattern"));
    std::vector<kdr_bullet_emitter_t*> emitters;
    for (entity_t* e : stage->find_all_by_class(kdr_bullet_emitter_t::static_class_index()))
        emitters.push_back(static_cast<kdr_bullet_emitter_t*>(e));

    // The bullets to refill with: spread over the screen, each with the pattern started and run for a
    // number of frames of its own, so that they are at different points of it.
    std::vector<kdr_bullet_t> patterned[2], plain[2];
    for (int p = 0; p < 2; ++p) {
        kdr_bullet_system_t& pool = controller->pools[p];
        for (size_t i = 0; i < bullets_per_pool; ++i) {
            kdr_bullet_t b{};
            b.init();
            b.pos = b.prev_pos = {-9.0f + 18.0f * float(i % 100) / 100.0f, -4.0f + 8.0f * float(i / 100) / 50.0f};
            b.speed = 0.001f;
            b.descriptor = pool.descriptors.empty() ? nullptr : pool.descriptors[0];
            b.pool = &pool;
            plain[p].push_back(b);
            b.action = pattern;
            pattern->start(b, 1.0f);
            for (size_t k = 0; k < i % 50; ++k)
                if (b.action && !b.action->step(b, 1.0f))
                    b.action = nullptr;
            patterned[p].push_back(b);
        }
    }
    auto refill = [&](std::vector<kdr_bullet_t>* from) {
        for (int p = 0; p < 2; ++p)
            controller->pools[p].bullets.assign(from[p].begin(), from[p].end());
    };
    auto frame = [&] {
        for (kdr_bullet_emitter_t* e : emitters)
            e->update_tree();
        controller->update();
    };
    // Warm-up: the pools and side lists reach their room.
    for (int f = 0; f < 20; ++f) {
        refill(patterned);
        frame();
        refill(plain);
        controller->update();
    }

    double pattern_total = 0, plain_total = 0;
    for (auto _ : state) {
        refill(patterned);
        const kdr_bullet_action_t* gone = deleting ? new kdr_bullet_action_t : nullptr;
        auto start = std::chrono::steady_clock::now();
        delete gone;
        frame();
        const double pattern_seconds = seconds_since(start);

        refill(plain);
        start = std::chrono::steady_clock::now();
        controller->update();
        const double plain_seconds = seconds_since(start);
        benchmark::DoNotOptimize(controller->pools[0].bullets.data());

        pattern_total += pattern_seconds;
        plain_total += plain_seconds;
        state.SetIterationTime(pattern_seconds);
    }

    size_t allocated = 0;
    {
        allocation_counter_t counter;
        for (int f = 0; f < 100; ++f) {
            refill(patterned);
            frame();
        }
        allocated = counter.bytes();
    }

    report_beside(state, "patterns", pattern_total, "plain", plain_total);
    state.counters["alloc_bytes"] = double(allocated);

    end_bench_stage(root, app);
}
void BM_BulletPatterns(benchmark::State& state) { run_patterns(state, false); }
BENCHMARK(BM_BulletPatterns)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BulletPatternsAfterADeletion(benchmark::State& state) { run_patterns(state, true); }
BENCHMARK(BM_BulletPatternsAfterADeletion)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
