// The player ships' share of a frame.
//
// BM_PlayerFrame: the update of two ships ("ships_us", budget 0.03 ms for both, 0.2 % of a 16.7 ms frame:
// "pct_of_frame"), each with a 60-node model (fire nodes, rotors, rudder, trims, front rotors) and a
// 1,000-triangle hilly floor of level geometry under it that its background sphere is tested against
// every frame; in the same iterations the node-transform update of the two models alone ("transforms_us",
// the baseline every ship's placement ends with), and "x_transforms", the ships over that baseline.
// After the timed loop, 100 more frames are counted for allocations ("alloc_bytes", 0).
//
// BM_ReflectionShieldHold: one held frame of the reflection shield over 5,000 enemy bullets spread over
// the playfield, of which 500 lie within its circle and go over to the player pool ("hold_us", budget
// 0.05 ms, 0.3 % of a frame); the pools are refilled outside the timing. In the same iterations a plain
// loop makes the same distance tests over the same bullets ("plain_us"), and "x_plain" is the hold
// over it. 100 more holds are counted for allocations ("alloc_bytes", 0).
//
// BM_CoopShieldAbsorb: the co-op second ship's shield over the same kind of field: 5,000 enemy bullets,
// 500 of them within its 25-unit circle, half of those inside its 120-degree arc and spent on it
// ("absorb_us", budget 0.05 ms, "absorbed" 250); the pool refilled outside the timing; beside the plain
// loop of the same distance tests ("plain_us", "x_plain"); 100 more absorbs counted for allocations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Player/gunners.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "Game/World/GlobalData/global_data.h"
#include "Render/model_file.h"
#include "Render/resources.h"
#include "support/allocation_counter.h"
#include "support/bench_camera.h"
#include "support/bench_device.h"
#include "support/bench_report.h"
#include "support/bench_stage_end.h"
#include "support/model_load.h"

namespace {

constexpr int model_nodes = 60;

// A root with a mesh, the nodes the ship looks for, and filler nodes in chains of five.
void load_ship_model(const char* name) {
    model_file_t f;
    f.nodes.resize(1);
    f.nodes[0].name = "root";
    f.nodes[0].mesh.emplace();
    f.nodes[0].mesh->bounds.min = {-3, -1, -4};
    f.nodes[0].mesh->bounds.max = {3, 1, 4};
    model_file_part_t part;
    part.vertex_count = 3;
    part.format = 0x03;
    part.vertex_data.assign(36, 0);
    part.indices = {0, 1, 2};
    part.material = "lit_metal.mtl";
    f.nodes[0].mesh->parts.push_back(part);
    const char* named[] = {"weapon01", "weapon02", "weapon03", "weapon04", "rotor1",      "rotor2",      "rotor3",
                           "rotor4",   "kormany",  "htrim1",   "htrim2",   "vtrim",       "frontrotor1", "frontrotor2"};
    for (const char* n : named) {
        model_file_node_t node;
        node.name = n;
        node.parent = 0;
        node.local.translation() = {1, 0.5f, -2};
        f.nodes.push_back(node);
    }
    for (int i = int(f.nodes.size()); i < model_nodes; ++i) {
        model_file_node_t node;
        node.name = "part" + std::to_string(i);
        node.parent = (i % 5 == 0) ? 0 : uint32_t(i - 1);
        node.local.translation() = {0.5f, 0, 0};
        f.nodes.push_back(node);
    }
    for (size_t i = f.nodes.size(); i-- > 1;)
        f.nodes[f.nodes[i].parent].subtree += f.nodes[i].subtree;
    load_model_file(stringhash(name), f);
}

// 25 x 20 cells of two triangles: 1,000 triangles of gentle hills around y = -6 over +-60 in x and z.
trimesh_part_t floor_part() {
    constexpr int nx = 25, nz = 20;
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            const float x = -60.0f + 120.0f * float(i) / nx, z = -60.0f + 120.0f * float(j) / nz;
            positions.push_back({x, -6.0f + 2.0f * std::sin(x * 0.1f) * std::cos(z * 0.1f), z});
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
    part.bounds_min = {-60, -8, -60, 0};
    part.bounds_max = {60, -4, 60, 0};
    return part;
}

const char* const stage_document = R"({"kelodrav_scene_t": {"name": "stage", "child": {
    "kelodrav_player_t": {"name": "player0", "child": {"entity_t": {"name": "rider"}}},
    "kelodrav_player_t": {"name": "player1", "child": {"entity_t": {"name": "rider"}}},
    )" BENCH_FIXED_CAMERA R"(,
    "kdr_trianglemesh_collider_t": {"name": "floor"}}}})";

void BM_PlayerFrame(benchmark::State& state) {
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
    data.multi_mode = 1;
    data.arcade_mode_player_plane_list = {"ships/bench"};
    data.arcade_mode_player_plane_index = 0;
    load_ship_model("ships/bench");

    entity_t* root = create_from_text(stage_document);
    if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
        state.SkipWithError("the stage did not load");
        destroy_tree(root);
        return;
    }
    auto* stage = static_cast<kelodrav_scene_t*>(root);
    current_stage = stage;
    kelodrav_player_t* ships[2];
    for (int i = 0; i < 2; ++i) {
        ships[i] = static_cast<kelodrav_player_t*>(stage->find_by_name(i == 0 ? "player0" : "player1"));
        ships[i]->player_index = i;
        stage->players[i] = ships[i];
    }
    stage->player_count = 2;
    auto* floor = static_cast<kdr_trianglemesh_collider_t*>(stage->find_by_name("floor"));
    floor->parts = {floor_part()};
    floor->parts[0].collider = floor;
    floor->built = true;
    static_cast<kelodrav_camera_t*>(stage->find_by_name("camera"))->update_view();
    stage->activate(false);
    stage->update_tree(); // the camera takes its lens
    for (int i = 0; i < 2; ++i) {
        ships[i]->playfield_pos = {i == 0 ? -0.3f : 0.3f, 0.0f};
        ships[i]->invulnerability_left = 1e9f; // touching the floor deals no damage
        ships[i]->rotor_speed = 3.0f;
    }
    for (int f = 0; f < 30; ++f)
        for (kelodrav_player_t* s : ships)
            s->update_tree();

    double ship_total = 0, transform_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (kelodrav_player_t* s : ships)
            s->update_tree();
        const double ship_seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (kelodrav_player_t* s : ships)
            s->model.update_transforms(false);
        const double transform_seconds = seconds_since(start);
        benchmark::DoNotOptimize(ships[0]->model.nodes.data());

        ship_total += ship_seconds;
        transform_total += transform_seconds;
        state.SetIterationTime(ship_seconds);
    }

    size_t allocated = 0;
    {
        allocation_counter_t counter;
        for (int f = 0; f < 100; ++f)
            for (kelodrav_player_t* s : ships)
                s->update_tree();
        allocated = counter.bytes();
    }

    report_beside(state, "ships", ship_total, "transforms", transform_total);
    state.counters["alloc_bytes"] = double(allocated);

    end_bench_stage(root, app);
}
BENCHMARK(BM_PlayerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

const char* const shield_stage_document = R"({"kelodrav_scene_t": {"name": "stage", "child": {
    "kelodrav_player_t": {"name": "player0", "child": {"entity_t": {"name": "gunners", "child": {
        "kdr_reflection_shield_gunner_t": {"name": "shield"}}}}},
    )" BENCH_FIXED_CAMERA R"(,
    "kdr_bullet_controller_t": {"name": "bullets"}}}})";

// The shield stage loaded, activated and current, with player 0 listed; torn down with the process-wide
// state it set.
struct shield_stage_t {
    shield_stage_t() {
        current_stage = nullptr;
        current_camera = nullptr;
        application = app.get();
        ensure_global_data().game_mode = 0;
        entity_t* root = create_from_text(shield_stage_document);
        if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
            destroy_tree(root);
            return;
        }
        stage = static_cast<kelodrav_scene_t*>(root);
        current_stage = stage;
        ship = static_cast<kelodrav_player_t*>(stage->find_by_name("player0"));
        stage->players[0] = ship;
        stage->player_count = 1;
        static_cast<kelodrav_camera_t*>(stage->find_by_name("camera"))->update_view();
        stage->activate(false);
    }
    ~shield_stage_t() {
        end_bench_stage(stage, app);
    }
    shield_stage_t(const shield_stage_t&) = delete;
    shield_stage_t& operator=(const shield_stage_t&) = delete;

    std::unique_ptr<application_t> app = std::make_unique<application_t>();
    kelodrav_scene_t* stage = nullptr;
    kelodrav_player_t* ship = nullptr;
};

void BM_ReflectionShieldHold(benchmark::State& state) {
    bench_device_t device(true);
    if (!device.ok) {
        state.SkipWithError("no device");
        return;
    }
    shield_stage_t loaded;
    if (!loaded.stage) {
        state.SkipWithError("the stage did not load");
        return;
    }
    kelodrav_scene_t* stage = loaded.stage;
    kelodrav_player_t* ship = loaded.ship;
    stage->update_tree(); // the camera takes its lens, the ship its place
    auto* shield = static_cast<kdr_reflection_shield_gunner_t*>(stage->find_by_name("shield"));
    auto* controller = static_cast<kdr_bullet_controller_t*>(stage->find_by_name("bullets"));
    kdr_bullet_system_t& enemy = controller->pools[kdr_bullet_controller_t::enemy_pool];
    kdr_bullet_system_t& player = controller->pools[kdr_bullet_controller_t::player_pool];
    const kelodrav_camera_t* camera = current_camera;

    // 4,500 bullets outside the circle over the 21 x 9 playfield, 500 inside, shuffled.
    const float2 c = ship->screen_pos;
    const float r = camera->world_size_to_playfield(shield->get_world_matrix().translation(), shield->reflection_radius);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<kdr_bullet_t> bullets;
    while (bullets.size() < 5000) {
        kdr_bullet_t b;
        b.damage = 10.0f;
        b.speed = 0.1f;
        if (bullets.size() % 10 == 0) {
            const float a = unit(rng) * 6.2831853f, d = unit(rng) * r;
            b.pos = {c.x + d * std::cos(a), c.y + d * std::sin(a)};
        } else {
            b.pos = {unit(rng) * 21.0f - 10.5f, unit(rng) * 9.0f - 4.5f};
            const float dx = b.pos.x - c.x, dy = b.pos.y - c.y;
            if (dx * dx + dy * dy <= r * r)
                continue;
        }
        bullets.push_back(b);
    }
    std::shuffle(bullets.begin(), bullets.end(), rng);
    auto refill = [&] {
        enemy.bullets.assign(bullets.begin(), bullets.end());
        player.bullets.clear();
    };

    double hold_total = 0, plain_total = 0;
    size_t inside = 0;
    for (auto _ : state) {
        refill();
        auto start = std::chrono::steady_clock::now();
        shield->on_hold();
        const double hold_seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        size_t n = 0;
        for (const kdr_bullet_t& b : bullets) {
            const float2 p = b.effective_position(camera);
            const float dx = p.x - c.x, dy = p.y - c.y;
            n += dx * dx + dy * dy <= r * r;
        }
        const double plain_seconds = seconds_since(start);
        inside = n;
        benchmark::DoNotOptimize(n);

        hold_total += hold_seconds;
        plain_total += plain_seconds;
        state.SetIterationTime(hold_seconds);
    }

    size_t allocated = 0;
    for (int f = 0; f < 100; ++f) {
        refill();
        allocation_counter_t counter;
        shield->on_hold();
        allocated += counter.bytes();
    }

    report_beside(state, "hold", hold_total, "plain", plain_total);
    state.counters["reflected"] = double(player.bullets.size());
    state.counters["inside"] = double(inside);
    state.counters["alloc_bytes"] = double(allocated);

}
BENCHMARK(BM_ReflectionShieldHold)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_CoopShieldAbsorb(benchmark::State& state) {
    bench_device_t device(true);
    if (!device.ok) {
        state.SkipWithError("no device");
        return;
    }
    shield_stage_t loaded;
    if (!loaded.stage) {
        state.SkipWithError("the stage did not load");
        return;
    }
    kelodrav_scene_t* stage = loaded.stage;
    kelodrav_player_t* ship = loaded.ship;
    stage->update_tree();
    auto* controller = static_cast<kdr_bullet_controller_t*>(stage->find_by_name("bullets"));
    kdr_bullet_system_t& enemy = controller->pools[kdr_bullet_controller_t::enemy_pool];
    const kelodrav_camera_t* camera = current_camera;
    ship->smoothed_aim = 0.0f; // the shield faces +x

    // 4,500 bullets outside the circle, 500 inside: every other one within the arc, shuffled.
    const float2 c = ship->screen_pos;
    const float r = camera->world_size_to_playfield(ship->world_pos, 25.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<kdr_bullet_t> bullets;
    size_t placed_inside = 0;
    while (bullets.size() < 5000) {
        kdr_bullet_t b;
        b.damage = 1.0f;
        b.speed = 0.1f;
        if (bullets.size() % 10 == 0) {
            // Within +-55 degrees of the aim, or at least 65 degrees off it.
            const float off = placed_inside++ % 2 == 0 ? (unit(rng) * 2.0f - 1.0f) * 0.96f
                                                       : 1.14f + unit(rng) * (2.0f * 3.1415927f - 2.28f);
            const float d = unit(rng) * r * 0.99f;
            b.pos = {c.x + d * std::cos(off), c.y + d * std::sin(off)};
        } else {
            b.pos = {unit(rng) * 21.0f - 10.5f, unit(rng) * 9.0f - 4.5f};
            const float dx = b.pos.x - c.x, dy = b.pos.y - c.y;
            if (dx * dx + dy * dy <= r * r)
                continue;
        }
        bullets.push_back(b);
    }
    std::shuffle(bullets.begin(), bullets.end(), rng);
    auto refill = [&] {
        enemy.bullets.assign(bullets.begin(), bullets.end());
        ship->shield_hp = 1.0e6f;
    };

    double absorb_total = 0, plain_total = 0;
    for (auto _ : state) {
        refill();
        auto start = std::chrono::steady_clock::now();
        ship->absorb_with_shield();
        const double absorb_seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        size_t n = 0;
        for (const kdr_bullet_t& b : bullets) {
            const float2 p = b.effective_position(camera);
            const float dx = p.x - c.x, dy = p.y - c.y;
            n += dx * dx + dy * dy <= r * r;
        }
        const double plain_seconds = seconds_since(start);
        benchmark::DoNotOptimize(n);

        absorb_total += absorb_seconds;
        plain_total += plain_seconds;
        state.SetIterationTime(absorb_seconds);
    }
    const double absorbed = double(bullets.size() - enemy.bullets.size());

    size_t allocated = 0;
    for (int f = 0; f < 100; ++f) {
        refill();
        allocation_counter_t counter;
        ship->absorb_with_shield();
        allocated += counter.bytes();
    }

    report_beside(state, "absorb", absorb_total, "plain", plain_total);
    state.counters["absorbed"] = absorbed;
    state.counters["alloc_bytes"] = double(allocated);

}
BENCHMARK(BM_CoopShieldAbsorb)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
