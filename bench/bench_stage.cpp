// A full stage step with a crowd of enemies.
//
// BM_StageStep: one step of the stage ("stage_us": its update of the entity tree, the sensor pass and what
// else the stage drives after the tree; budget 1 ms, 6 % of a 16.7 ms frame: "pct_of_frame") over 1,000
// entities: 200 enemies, each with four hit spheres on nodes of its model, two turrets with their guns
// aiming at player 0, a rotor, a flash node, an hp bar on the HUD, two emitters and two marker folders,
// running their collision pass as the kinds of enemy do. Both bullet pools are refilled to 5,000 bullets
// between steps, outside the timing, and what the stage's services recorded is cleared there too. In the
// same iterations the tree update of 1,000 plain entities ("plain_us"); "x_plain" is the stage step over
// that baseline. After the timed loop, 100 more steps are counted for allocations ("alloc_bytes", 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/deferred_deletion.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Render/camera_state.h"
#include "Render/model_file.h"
#include "Render/resources.h"
#include "support/allocation_counter.h"
#include "support/bench_camera.h"
#include "support/bench_device.h"
#include "support/bench_report.h"
#include "support/model_load.h"

// An enemy as the kinds of enemy are: drawn, and running the collision pass after its frame step.
class bench_enemy_t : public kelodrav_enemy_t {
    KD_ENTITY_CLASS(bench_enemy_t)
public:
    void on_activated() override {
        kelodrav_enemy_t::on_activated();
        if (!model.nodes.empty() && application)
            model.set_render_list(&application->render_world.models);
    }
    void update() override {
        kelodrav_enemy_t::update();
        collide();
    }
};
KD_ENTITY_FACTORY(bench_enemy_t, kelodrav_enemy_t, nullptr) {}

namespace {

constexpr int enemy_count = 200;
constexpr int plain_count = 1000;
constexpr int bullets_per_pool = 5000;

void load_enemy_model() {
    model_file_t f;
    f.nodes.resize(1);
    f.nodes[0].name = "root";
    struct node_t {
        const char* name;
        uint32_t parent;
        float3 position;
    } nodes[] = {{"turret01", 0, {-2, 1, 0}}, {"gun01", 1, {0, 0.5f, 0}}, {"turret02", 0, {2, 1, 0}},
                 {"gun02", 3, {0, 0.5f, 0}},  {"weapon01", 2, {0, 0, 1}}, {"weapon02", 4, {0, 0, 1}},
                 {"rotor1", 0, {0, 2, 0}},    {"villog01", 0, {0, 0, 0}}, {"wing_l", 0, {-3, 0, 0}},
                 {"wing_r", 0, {3, 0, 0}}};
    for (const node_t& n : nodes) {
        model_file_node_t node;
        node.name = n.name;
        node.parent = n.parent;
        node.local.translation() = n.position;
        f.nodes.push_back(node);
    }
    for (size_t i = f.nodes.size(); i-- > 1;)
        f.nodes[f.nodes[i].parent].subtree += f.nodes[i].subtree;
    load_model_file(stringhash("bench/enemy"), f);
}

std::string stage_document() {
    std::string doc = R"({"kelodrav_scene_t": {"name": "stage", "child": {
    "kelodrav_player_t": {"name": "player0"},
    )" BENCH_FIXED_CAMERA R"(,
    "kdr_bullet_controller_t": {"name": "bullets"},
    "folder_t": {"name": "enemy_muzzle_small_01"})";
    for (int i = 0; i < enemy_count; ++i) {
        const float x = -60.0f + 120.0f * float(i % 20) / 19.0f, y = -25.0f + 50.0f * float(i / 20) / 9.0f;
        doc += R"(, "bench_enemy_t": {"name": "enemy", "object": "bench/enemy", "hp": 1000,
            "initial_local_matrix": {"pos": [)" + std::to_string(x) + ", " + std::to_string(y) + R"(, 0],
                                     "rot": [0, 0, 0], "scale": [1, 1, 1]},
            "hit_spheres": [{"center": [0, 0, 0], "radius": 2}, {"center": [0, 1, 0], "radius": 1},
                            {"center": [0, 0, 0], "radius": 1}, {"center": [0, 0, 0], "radius": 1}],
            "hit_sphere_objects": ["", "turret01", "wing_l", "wing_r"],
            "child": {"kdr_bullet_emitter_t": {"name": "w1", "weapon_index": 1, "time": 100000},
                      "kdr_bullet_emitter_t": {"name": "w2", "weapon_index": 2, "time": 100000},
                      "folder_t": {"name": "powerup_drop_point"}, "folder_t": {"name": "deactivate_after_death"}}})";
    }
    return doc + "}}}";
}

const char* const hud_document = R"({"gui_scene_t": {"name": "hud", "child": {
    "gui_elem_t": {"name": "enemy_hp_bar-template", "child": {"gui_texture_t": {"name": "back", "width": 100},
                                                              "gui_texture_t": {"name": "fill", "width": 100}}},
    "folder_t": {"name": "dynamic_hp_bars"}}}})";

// Bullets over the 21 x 9 playfield, each with a small step; a fixed generator.
std::vector<kdr_bullet_t> spread(uint32_t seed) {
    std::vector<kdr_bullet_t> out(bullets_per_pool);
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (kdr_bullet_t& b : out) {
        b.pos = {next() * 21.0f - 10.5f, next() * 9.0f - 4.5f};
        b.prev_pos = {b.pos.x - 0.05f, b.pos.y};
        b.speed = 0.05f;
        b.damage = 1.0f;
    }
    return out;
}

// What the stage's services recorded goes, their room stays.
void clear_records(kelodrav_scene_t& s) {
    s.fire_circle_queries.clear();
    s.touch_calls.clear();
    s.push_calls.clear();
    s.hit_player_calls.clear();
}

void BM_StageStep(benchmark::State& state) {
    current_stage = nullptr;
    current_camera = nullptr;
    auto app = std::make_unique<application_t>();
    application = app.get();
    app->gui_width = 1280.0f;
    app->gui_height = 720.0f;
    kdr_global_data_t& data = ensure_global_data();
    data.game_mode = 0;
    data.difficulty = 2;
    load_enemy_model();

    entity_t* root = create_from_text(stage_document());
    entity_t* hud = create_from_text(hud_document);
    entity_t* plain = create_from_text(R"({"folder_t": {"name": "plain"}})");
    if (!root || !hud || !plain || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
        state.SkipWithError("the documents did not load");
        destroy_tree(root);
        destroy_tree(hud);
        destroy_tree(plain);
        return;
    }
    for (int i = 0; i < plain_count; ++i)
        plain->add_child(new entity_t());
    plain->activate(true);

    auto* stage = static_cast<kelodrav_scene_t*>(root);
    current_stage = stage;
    stage->hud_scene.reset(hud);
    auto* player = static_cast<kelodrav_player_t*>(stage->find_by_name("player0"));
    stage->players[0] = player;
    stage->player_count = 1;
    stage->activate(false);
    player->flags |= entity_flag_paused; // a fixed mark for the turrets
    player->world_pos = {0, -10, -20};
    // Enemies on the focus plane lie in front of the view: their hp bars are on screen.
    float4x4 vp = float4x4::identity_matrix();
    vp.m[0][0] = vp.m[1][1] = 0.01f;
    vp.m[3][2] = 0.5f;
    qor3d::camera_snapshot.view_projection = vp;

    kdr_bullet_controller_t* controller = stage->get_bullet_controller();
    if (!controller) {
        state.SkipWithError("the stage lacks its bullet controller");
        destroy_tree(root);
        destroy_tree(plain);
        return;
    }
    std::vector<kdr_bullet_t>& enemy_pool = controller->pools[kdr_bullet_controller_t::enemy_pool].bullets;
    std::vector<kdr_bullet_t>& player_pool = controller->pools[kdr_bullet_controller_t::player_pool].bullets;
    const std::vector<kdr_bullet_t> enemy_start = spread(1), player_start = spread(2);

    // Warm-up: registration, hp bars, recorded calls reach their room.
    for (int f = 0; f < 30; ++f) {
        enemy_pool = enemy_start;
        player_pool = player_start;
        stage->update_tree();
        clear_records(*stage);
    }

    double stage_total = 0, plain_total = 0;
    for (auto _ : state) {
        enemy_pool = enemy_start;
        player_pool = player_start;
        clear_records(*stage);

        auto start = std::chrono::steady_clock::now();
        stage->update_tree();
        const double stage_seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        plain->update_tree();
        const double plain_seconds = seconds_since(start);

        stage_total += stage_seconds;
        plain_total += plain_seconds;
        state.SetIterationTime(stage_seconds);
    }

    size_t allocated = 0;
    {
        allocation_counter_t counter;
        for (int f = 0; f < 100; ++f) {
            clear_records(*stage);
            stage->update_tree();
        }
        allocated = counter.bytes();
    }

    state.counters["enemies_registered"] = double(stage->enemies.size());
    report_beside(state, "stage", stage_total, "plain", plain_total);
    state.counters["alloc_bytes"] = double(allocated);

    stage->deactivate();
    destroy_queued_trees(); // the hp bars the enemies' stop let go
    destroy_tree(root);
    destroy_tree(plain);
    delete kdr_global_data;
    kdr_global_data = nullptr;
    qor3d::reset_camera_state();
    qor3d::release_resources(1);
    current_stage = nullptr;
    current_camera = nullptr;
    app.reset();
    application = nullptr;
}
BENCHMARK(BM_StageStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
