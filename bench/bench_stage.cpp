// A full stage step with a crowd of enemies; the stage scene's own step; a large stage's begin.
//
// BM_StageStep: one step of the stage ("stage_us": its update of the entity tree, the sensor pass and what
// else the stage drives after the tree; budget 1 ms, 6 % of a 16.7 ms frame: "pct_of_frame") over 1,000
// entities: 200 enemies, each with four hit spheres on nodes of its model, two turrets with their guns
// aiming at player 0, a rotor, a flash node, an hp bar on the HUD, two emitters and two marker folders,
// running their collision pass as the kinds of enemy do. Both bullet pools are refilled to 5,000 bullets
// between steps, outside the timing, and the enemies' hit points are put back there too, so the player
// bullets that hit them hurt without killing: all 200 stay alive through the timed steps
// ("enemies_alive_min", the fewest alive after any timed step; "enemies_registered"; "enemies_hit", those
// the fire hit in a step). The paused ship sits on the focus plane with the hit circle its flight gives
// it ("ship_radius", playfield units), so the enemy bullets fly on but for the few that cross it:
// "enemy_bullets" and "player_bullets" are the bullets alive at the end of a step, on average, and
// "..._min" the fewest after any timed step. In the same
// iterations the tree update of 1,000 plain entities ("plain_us"); "x_plain" is the stage step over that
// baseline. After the timed loop, 100 more steps are counted for allocations ("alloc_bytes", 0).
//
// BM_StageOwnStep: the stage scene's own step ("own_us": clock, time scale, 100 pending script timers,
// the attract record, render settings, 16 caustics frames, keyframe triggers of five classes, the swap
// fade and a full ring of 64 clock changes; budget 0.05 ms, 0.3 % of the frame) beside the tree update
// of 1,000 plain entities ("plain_us") in the same iterations; "alloc_bytes" over 100 more steps (0).
//
// BM_StageServices: the stage's fire services over a full player pool ("services_us"; budget 1 ms, 6 % of
// the frame): 100 enemies of four hit spheres each asking player_fire_damage_at against 5,000 live player
// bullets, destroy_shot_bullets for 100 destroyable enemy bullets, and update_spawned over 1,000 run-time
// clones. In the same iterations plain loops run the same circle tests over copies of the same records
// ("plain_us"; "x_plain" the services over them). The pools are refilled between steps, outside the
// timing; "alloc_bytes" over 100 more steps (0).
//
// BM_StageBegin: the begin of a stage of 5,000 entities ("begin_us": stop and begin again, the ships, the
// prototypes, the keyframes, sounds and caustics looked up; reported).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/deferred_deletion.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Render/camera_state.h"
#include "Render/model_file.h"
#include "Render/resources.h"
#include "Core/job_system.h"
#include "Platform/Gpu/dds_format.h"
#include "support/allocation_counter.h"
#include "support/bench_camera.h"
#include "support/bench_device.h"
#include "support/bench_report.h"
#include "support/bench_stage_end.h"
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

// Times the step beside the plain tree's update in the same iterations, each prepared outside the
// timing, with `after` called after each step, outside the timing too; then counts what 100 more
// prepared steps allocate (the reporting after the count).
template <class Prepare, class Step, class After>
void time_beside_plain(benchmark::State& state, const char* name, entity_t* plain, Prepare prepare, Step step,
                       After after) {
    double total = 0, plain_total = 0;
    for (auto _ : state) {
        prepare();
        auto start = std::chrono::steady_clock::now();
        step();
        const double seconds = seconds_since(start);
        after();

        start = std::chrono::steady_clock::now();
        plain->update_tree();
        plain_total += seconds_since(start);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    size_t allocated = 0;
    {
        allocation_counter_t counter;
        for (int f = 0; f < 100; ++f) {
            prepare();
            step();
        }
        allocated = counter.bytes();
    }
    report_beside(state, name, total, "plain", plain_total);
    state.counters["alloc_bytes"] = double(allocated);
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
    }

    // The ship on the focus plane at the playfield's left, its hit circle as its flight makes it (a
    // paused ship keeps it): a circle of the ship's size, which the enemy bullets crossing it hit.
    kelodrav_camera_t* camera = current_camera;
    if (!camera) {
        state.SkipWithError("the stage has no camera");
        destroy_tree(root);
        destroy_tree(plain);
        return;
    }
    player->world_pos = player->hit_sphere_world = camera->playfield_to_world({-8.0f, 0.0f});
    player->hit_circle = {camera->world_to_playfield(player->world_pos),
                          camera->world_size_to_playfield(player->world_pos, player->hit_sphere.radius)};
    if (!(player->hit_circle.radius > 0.0f && player->hit_circle.radius < 2.0f)) {
        state.SkipWithError("the ship's hit circle is not the size of a ship");
        destroy_tree(root);
        destroy_tree(plain);
        return;
    }

    // The enemies stay alive: each step starts with their hit points as the stage gave them, as the
    // pools start full, so the player bullets that hit them hurt without killing.
    std::vector<kelodrav_enemy_t*> enemies;
    for (entity_t* e = stage; e; e = e->next_in_tree(stage))
        if (e->is_kind_of(bench_enemy_t::static_class_index()))
            enemies.push_back(static_cast<kelodrav_enemy_t*>(e));
    size_t fewest_alive = enemies.size(), fewest_enemy_bullets = bullets_per_pool, fewest_player_bullets = bullets_per_pool;
    double enemy_bullets = 0, player_bullets = 0, enemies_hit = 0;
    size_t steps = 0;
    time_beside_plain(
        state, "stage", plain,
        [&] {
            enemy_pool = enemy_start;
            player_pool = player_start;
            for (kelodrav_enemy_t* e : enemies)
                e->current_hp = e->hp_for_difficulty();
        },
        [&] { stage->update_tree(); },
        [&] {
            size_t alive = 0, hit = 0;
            for (const kelodrav_enemy_t* e : enemies) {
                alive += e->current_hp > 0.0f && !e->has_flag(kelodrav_enemy_t::dead);
                hit += e->current_hp < e->hp_for_difficulty();
            }
            fewest_alive = std::min(fewest_alive, alive);
            fewest_enemy_bullets = std::min(fewest_enemy_bullets, enemy_pool.size());
            fewest_player_bullets = std::min(fewest_player_bullets, player_pool.size());
            enemy_bullets += double(enemy_pool.size());
            player_bullets += double(player_pool.size());
            enemies_hit += double(hit);
            ++steps;
        });
    // What the timed steps did: the bullets still flying at the end of each (the fewest, and on average)
    // and the enemies the player's fire hit in a step, on average.
    const double counted = double(std::max<size_t>(steps, 1));
    state.counters["enemies_alive_min"] = double(fewest_alive);
    state.counters["enemies_registered"] = double(stage->enemies.size());
    state.counters["enemies_hit"] = enemies_hit / counted;
    state.counters["enemy_bullets_min"] = double(fewest_enemy_bullets);
    state.counters["enemy_bullets"] = enemy_bullets / counted;
    state.counters["player_bullets_min"] = double(fewest_player_bullets);
    state.counters["player_bullets"] = player_bullets / counted;
    state.counters["ship_radius"] = player->hit_circle.radius;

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


// ---- the own step

std::string own_step_document() {
    std::string doc = R"({"kelodrav_scene_t": {"name": "stage", "caustics_filename": "bench/caustics", "child": {
    "kelodrav_player_t": {"name": "player0"}, )" BENCH_FIXED_CAMERA;
    const char* const kinds[] = {"kdr_fog_trigger_t", "kdr_light_trigger_t", "kdr_bloom_trigger_t",
                                 "kdr_mirrorlevel_trigger_t", "kdr_shadow_trigger_t"};
    for (const char* kind : kinds)
        for (int i = 0; i < 4; ++i)
            doc += std::string(", \"") + kind + R"(": {"path_time": )" + std::to_string(i * 3) + "}";
    return doc + "}}}";
}

const char* const timer_module = "void bench_timer(int owner) {}";

void load_caustics() {
    platform::dds_image_t image;
    image.width = image.height = 4;
    const std::vector<uint8_t> bytes = platform::dds_write(image);
    for (int i = 0; i < 16; ++i) {
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h(("bench/caustics" + std::string(i < 10 ? "0" : "") + std::to_string(i)).c_str());
        qor3d::load_texture(h, stream, 1);
    }
}

void fill_ring(kelodrav_scene_t& s) {
    s.time_changes_first = 0;
    s.time_changes_end = kelodrav_scene_t::time_change_slots;
    for (auto& c : s.time_changes)
        c = {1.0f, 1.0f};
}

void BM_StageOwnStep(benchmark::State& state) {
    bench_device_t device(true);
    if (!device.ok) {
        state.SkipWithError("no device");
        return;
    }
    current_stage = nullptr;
    current_camera = nullptr;
    auto app = std::make_unique<application_t>();
    application = app.get();
    entity_id_map_reserve_zero();
    if (!app->script_host.init() || !app->script_host.build_module_from({{"bench", timer_module}})) {
        state.SkipWithError("no script module");
        app.reset();
        application = nullptr;
        return;
    }
    kdr_global_data_t& data = ensure_global_data();
    data.game_mode = 0;
    load_caustics();

    entity_t* root = create_from_text(own_step_document());
    entity_t* plain = create_from_text(R"({"folder_t": {"name": "plain"}})");
    if (!root || !plain || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
        state.SkipWithError("the documents did not load");
        destroy_tree(root);
        destroy_tree(plain);
        return;
    }
    for (int i = 0; i < plain_count; ++i)
        plain->add_child(new entity_t());
    plain->activate(true);
    auto* stage = static_cast<kelodrav_scene_t*>(root);
    stage->activate(false);
    stage->players[0]->flags |= entity_flag_paused;
    for (int i = 0; i < 100; ++i)
        stage->add_script_timer(stage, "void bench_timer(int)", 1e9f);
    if (stage->script_timers.size() != 100 || stage->caustics_textures.size() != 16 ||
        stage->keyframe_triggers.size() != 5) {
        state.SkipWithError("the stage lacks its timers, caustics or keyframes");
    }
    for (int f = 0; f < 30; ++f) {
        fill_ring(*stage);
        stage->update();
    }

    time_beside_plain(state, "own", plain, [&] { fill_ring(*stage); }, [&] { stage->update(); }, [] {});

    stage->deactivate();
    destroy_queued_trees();
    destroy_tree(root);
    destroy_tree(plain);
    delete kdr_global_data;
    kdr_global_data = nullptr;
    app->script_host.shutdown();
    app.reset();
    application = nullptr;
    current_stage = nullptr;
    current_camera = nullptr;
}
BENCHMARK(BM_StageOwnStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- the fire services

// The path test of the fire services, written out for the baseline.
inline bool plain_path_hits(const kdr_bullet_t& b, float cx, float cy, float r) {
    const float dx = b.pos.x - b.prev_pos.x, dy = b.pos.y - b.prev_pos.y;
    const float fx = b.prev_pos.x - cx, fy = b.prev_pos.y - cy;
    const float a = dx * dx + dy * dy, c = fx * fx + fy * fy - r * r;
    if (a < 0.000001f)
        return c < 0.0f;
    const float bb = dx * fx + dy * fy, disc = bb * bb - a * c;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    const float t1 = (-bb - root) / a;
    return t1 <= 1.0f && (t1 >= 0.0f || (-bb + root) / a >= 0.0f);
}

void BM_StageServices(benchmark::State& state) {
    current_stage = nullptr;
    current_camera = nullptr;
    auto app = std::make_unique<application_t>();
    application = app.get();
    ensure_global_data().game_mode = 0;
    entity_t* root = create_from_text(std::string(R"({"kelodrav_scene_t": {"name": "stage", "child": {
        "kelodrav_player_t": {"name": "player0"}, )") + BENCH_FIXED_CAMERA + R"(,
        "kdr_bullet_controller_t": {"name": "bullets", "child": {
            "kdr_bullet_descriptor_t": {"name": "armoured", "hp": 100, "hit_size": [0.2, 0.2]}}},
        "dologfajta_t": {"name": "linger", "duration": 1e9, "activate_at_startup": false}}}})");
    if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
        state.SkipWithError("the document did not load");
        destroy_tree(root);
        return;
    }
    auto* stage = static_cast<kelodrav_scene_t*>(root);
    current_stage = stage;
    stage->activate(false);
    kdr_bullet_controller_t* controller = stage->get_bullet_controller();
    const auto* armoured = static_cast<const kdr_bullet_descriptor_t*>(stage->find_by_name("armoured"));
    entity_t* linger = stage->find_by_name("linger");
    if (!controller || !armoured || !linger) {
        state.SkipWithError("the stage lacks its controller, kind or effect");
        destroy_tree(root);
        return;
    }
    for (int i = 0; i < 1000; ++i)
        stage->spawn_clone(linger, float4x4::identity_matrix());
    stage->update_spawned();

    // The hit circles of 100 enemies of four spheres, over the playfield.
    struct circle_t {
        float2 centre;
        float radius;
    };
    std::vector<circle_t> circles;
    for (int e = 0; e < 100; ++e) {
        const float x = -9.0f + 18.0f * float(e % 10) / 9.0f, y = -3.5f + 7.0f * float(e / 10) / 9.0f;
        for (int k = 0; k < 4; ++k)
            circles.push_back({{x + 0.3f * float(k % 2), y + 0.3f * float(k / 2)}, 0.15f});
    }
    std::vector<kdr_bullet_t>& player_pool = controller->pools[kdr_bullet_controller_t::player_pool].bullets;
    std::vector<kdr_bullet_t>& enemy_pool = controller->pools[kdr_bullet_controller_t::enemy_pool].bullets;
    const std::vector<kdr_bullet_t> player_start = spread(3);
    std::vector<kdr_bullet_t> enemy_start = spread(4);
    enemy_start.resize(100);
    for (kdr_bullet_t& b : enemy_start) {
        b.descriptor = armoured;
        b.hits_left = 100;
    }
    const std::vector<kdr_bullet_t> plain = player_start;
    auto step = [&] {
        int32_t player = 0, flags = 0;
        for (const circle_t& c : circles)
            stage->player_fire_damage_at(c.centre, c.radius, nullptr, player, flags);
        stage->destroy_shot_bullets();
        stage->update_spawned();
    };
    // A new frame: the pools as the bullet pass leaves them (moved, so the fire grid is built again).
    auto refill = [&] {
        player_pool = player_start;
        enemy_pool = enemy_start;
        controller->pools[kdr_bullet_controller_t::player_pool].touch();
        controller->pools[kdr_bullet_controller_t::enemy_pool].touch();
    };

    double total = 0, plain_total = 0;
    size_t hits = 0;
    for (auto _ : state) {
        refill();
        auto start = std::chrono::steady_clock::now();
        step();
        const double seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (const circle_t& c : circles)
            for (const kdr_bullet_t& b : plain)
                hits += plain_path_hits(b, c.centre.x, c.centre.y, c.radius);
        for (const kdr_bullet_t& e : enemy_start)
            for (const kdr_bullet_t& b : plain)
                if (plain_path_hits(b, e.pos.x, e.pos.y, e.descriptor->hit_size.x))
                    break;
        benchmark::DoNotOptimize(hits);
        plain_total += seconds_since(start);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    size_t dead = 0;
    for (const kdr_bullet_t& b : player_pool)
        dead += b.vanish != 0;
    allocation_counter_t counter;
    for (int f = 0; f < 100; ++f) {
        refill();
        step();
    }
    state.counters["alloc_bytes"] = double(counter.bytes());
    report_beside(state, "services", total, "plain", plain_total);
    state.counters["bullets_hit"] = double(dead);
    state.counters["clones"] = double(stage->spawned.entries.size());

    end_bench_stage(stage, app);
}
BENCHMARK(BM_StageServices)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- a large stage's begin

void BM_StageBegin(benchmark::State& state) {
    current_stage = nullptr;
    current_camera = nullptr;
    auto app = std::make_unique<application_t>();
    application = app.get();
    ensure_global_data().game_mode = 0;
    std::string doc = R"({"kelodrav_scene_t": {"name": "stage", "child": {"kelodrav_player_t": {"name": "p0"}, )"
        BENCH_FIXED_CAMERA;
    for (int i = 0; i < 100; ++i) {
        doc += R"(, "folder_t": {"name": "group", "child": {)";
        for (int j = 0; j < 49; ++j)
            doc += std::string(j ? ", " : "") + R"("entity_t": {"name": "e"})";
        doc += "}}";
    }
    doc += "}}}";
    entity_t* root = create_from_text(doc);
    if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
        state.SkipWithError("the document did not load");
        destroy_tree(root);
        return;
    }
    auto* stage = static_cast<kelodrav_scene_t*>(root);
    int32_t entities = 0;
    for (entity_t* e = stage; e; e = e->next_in_tree(stage))
        ++entities;
    stage->activate(false);
    double total = 0;
    for (auto _ : state) {
        stage->deactivate();
        destroy_queued_trees();
        const auto start = std::chrono::steady_clock::now();
        stage->activate(false);
        const double seconds = seconds_since(start);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["entities"] = double(entities);
    state.counters["begin_us"] = total / double(state.iterations()) * 1e6;
    end_bench_stage(stage, app);
}
BENCHMARK(BM_StageBegin)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
