// The drifting actors' share of a frame.
//
// BM_ActorsFrame: the update of three debris streams of 100 pieces each (a 25-node mesh in four copies,
// each piece placed along its path, turned into its tube and spun) and of 50 power-ups drifting among 20
// sphere and box colliders and 50 enemies whose spheres push the ships out, all of which they bounce
// off ("actors_us"; the enemies stand still, their own update is BM_EnemyMoversFrame's part). With
// BM_EnemyMoversFrame's movers the budget is 0.1 ms, 0.6 % of a 16.7 ms frame ("pct_of_frame" each).
// In the same iterations the spline evaluation of the same 300 pieces alone (position, tangent and
// rotation at each piece's path time: "splines_us"), and "x_splines", the actors over that baseline.
// Power-ups that drift far and pieces near their path's end are put back between iterations;
// "near_enemies" counts the power-ups within an enemy's push each frame. After the timed loop, 100 more
// frames are counted for allocations ("alloc_bytes", 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/powerup.h"
#include "Game/Actors/Enemies/cannon.h"
#include "Game/Actors/Enemies/homing_mine.h"
#include "Game/Actors/Enemies/spline_enemy.h"
#include "Game/Actors/Paths/debris_stream.h"
#include "Game/Actors/Paths/path_entity.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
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

constexpr int stream_count = 3;
constexpr int powerup_count = 50;
constexpr int collider_count = 20;
constexpr int obstacle_count = 50;

// A mesh of 25 nodes with geometry under a root.
void load_debris_model(const char* name) {
    model_file_t f;
    f.nodes.resize(1);
    f.nodes[0].name = "root";
    for (int i = 0; i < 25; ++i) {
        model_file_node_t node;
        node.name = "piece" + std::to_string(i);
        node.parent = 0;
        node.mesh.emplace();
        node.mesh->bounds.min = {-1, -1, float(i) - 1};
        node.mesh->bounds.max = {1, 1, float(i) + 1};
        f.nodes.push_back(node);
    }
    f.nodes[0].subtree = uint32_t(f.nodes.size());
    load_model_file(stringhash(name), f);
}

std::string stage_document() {
    std::string text = R"({"kelodrav_scene_t": {"name": "stage", "child": {
        "kelodrav_player_t": {"name": "player0"}, "kelodrav_player_t": {"name": "player1"},
        )" BENCH_FIXED_CAMERA R"()";
    // Long curved paths, so no stream finishes while it is measured.
    for (int i = 0; i < stream_count; ++i)
        text += R"(, "qor_path_t": {"name": "path)" + std::to_string(i) + R"(", "path": {"keys": [
            {"pos": [-200, 0, 40], "time": 0, "rot": [90, 0, 0]}, {"pos": [0, 30, 60], "time": 1000, "rot": [80, 10, 0]},
            {"pos": [200, -20, 40], "time": 2000, "rot": [100, -10, 30]}, {"pos": [400, 0, 80], "time": 3000, "rot": [90, 0, 0]}]},
            "child": {"kdr_aaramlatos_szemeet_t": {"spawn_time": -1, "pathonmozgas_sebessege": 30,
                "cso_atmero": 8, "szemet_egy_objektum": "bench/debris"}}})";
    for (int i = 0; i < collider_count; ++i)
        text += i % 2 ? R"(, "kdr_box_collider_t": {"name": "c)" + std::to_string(i) + R"(", "extent": [4, 4, 4]})"
                      : R"(, "kdr_sphere_collider_t": {"name": "c)" + std::to_string(i) +
                            R"(", "_3d": )" + (i % 4 ? "false" : "true") +
                            R"(, "spheres": [{"center": [0, 0, 0], "radius": 4}, {"center": [3, 0, 0], "radius": 3}]})";
    // Enemies on a 10 x 5 grid over the screen, each with a hit sphere and a collision sphere.
    for (int i = 0; i < obstacle_count; ++i)
        text += R"(, "kelodrav_enemy_t": {"name": "e)" + std::to_string(i) + R"(", "colliders_are_excluders_too": 1,
            "hit_spheres": [{"center": [0, 0, 0], "radius": 1}], "colli_spheres": [{"center": [0, 1, 0], "radius": 0.5}],
            "initial_local_matrix": {"pos": [)" + std::to_string(-54 + 12 * (i % 10)) + ", " +
                std::to_string(-20 + 10 * (i / 10)) + R"(, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]}})";
    return text + "}}}";
}

void BM_ActorsFrame(benchmark::State& state) {
    current_stage = nullptr;
    current_camera = nullptr;
    auto app = std::make_unique<application_t>();
    application = app.get();
    kdr_global_data_t& data = ensure_global_data();
    data.game_mode = 0;
    load_debris_model("bench/debris");

    entity_t* root = create_from_text(stage_document());
    if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
        state.SkipWithError("the stage did not load");
        destroy_tree(root);
        return;
    }
    auto* stage = static_cast<kelodrav_scene_t*>(root);
    current_stage = stage;
    auto teardown = [&] {
        end_bench_stage(root, app);
    };
    for (int i = 0; i < 2; ++i) {
        auto* ship = static_cast<kelodrav_player_t*>(stage->find_by_name(i == 0 ? "player0" : "player1"));
        ship->player_index = i;
        stage->players[i] = ship;
    }
    stage->player_count = 1;
    auto* camera = static_cast<kelodrav_camera_t*>(stage->find_by_name("camera"));
    camera->update_view();
    stage->activate(false);
    for (int i = 0; i < 2; ++i) {
        stage->players[i]->flags |= entity_flag_paused; // the ships stay far below, out of the way
        stage->players[i]->world_pos = {0, -1000, 0};
        stage->players[i]->background_circle = {camera->world_to_playfield({0, -1000, 0}), 0.5f};
    }
    // The colliders on a 5 x 4 grid over the screen.
    for (int i = 0; i < collider_count; ++i) {
        float4x4 m = float4x4::identity_matrix();
        m.translation() = {-50.0f + 25.0f * float(i % 5), -18.0f + 12.0f * float(i / 5), 0.0f};
        char name[16];
        std::snprintf(name, sizeof name, "c%d", i);
        stage->find_by_name(name)->set_local_matrix(m);
    }
    // The enemies' frame step registers them with the stage, where the power-ups find them.
    for (int i = 0; i < obstacle_count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "e%d", i);
        stage->find_by_name(name)->update_tree();
    }
    if (stage->enemies.size() != size_t(obstacle_count)) {
        state.SkipWithError("the enemies did not register");
        teardown();
        return;
    }
    std::vector<kdr_aaramlatos_szemeet_t*> streams;
    for (int i = 0; i < stream_count; ++i)
        streams.push_back(static_cast<kdr_aaramlatos_szemeet_t*>(
            stage->find_by_name(("path" + std::to_string(i)).c_str())->first_child));
    std::vector<kdr_powerup_t*> powerups;
    for (int i = 0; i < powerup_count; ++i) {
        entity_t* e = create_from_text(R"({"kdr_powerup_t": {"activate_at_startup": false, "collide": true, "speed": 20}})");
        stage->add_child(e);
        e->initial_local_matrix.translation() = {-55.0f + 2.2f * float(i), -22.0f + 0.9f * float(i), 0.0f};
        auto* p = static_cast<kdr_powerup_t*>(e);
        p->startdir = {float(i % 7) - 3.0f, float(i % 5) - 2.0f};
        e->activate_now(false);
        powerups.push_back(p);
    }
    auto frame = [&] {
        for (kdr_aaramlatos_szemeet_t* s : streams)
            s->update_tree();
        for (kdr_powerup_t* p : powerups)
            p->update_tree();
    };
    // Back onto the screen, away from the edges, before the off-screen time runs out; pieces near the
    // end of their path go back a stretch.
    auto keep_on_screen = [&] {
        for (kdr_aaramlatos_szemeet_t* s : streams)
            for (int j = 0; j < s->piece_count; ++j)
                if (s->pieces[size_t(j)].path_time > 2500.0f)
                    s->pieces[size_t(j)].path_time -= 2000.0f;
        for (kdr_powerup_t* p : powerups) {
            if (p->position.x < -60.0f || p->position.x > 60.0f)
                p->direction.x = p->position.x > 0.0f ? -1.0f : 1.0f;
            if (p->position.y < -25.0f || p->position.y > 25.0f)
                p->direction.y = p->position.y > 0.0f ? -1.0f : 1.0f;
            p->offscreen_timer = 1.0f;
            p->speed = 20.0f;
        }
    };
    for (int f = 0; f < 30; ++f) {
        frame();
        keep_on_screen();
    }

    // Power-up and enemy pairs closer than an enemy's reach (its sphere's radius and the margin of 5).
    auto count_near = [&] {
        int near = 0;
        for (kdr_powerup_t* p : powerups)
            for (const entity_ref_t<kelodrav_enemy_t>& e : stage->enemies)
                if (kelodrav_enemy_t* enemy = e.get())
                    near += length(p->get_world_matrix().translation() - enemy->get_world_matrix().translation()) < 6.0f;
        return near;
    };
    double actor_total = 0, spline_total = 0, near_total = 0;
    float3 sink;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        frame();
        const double actor_seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (kdr_aaramlatos_szemeet_t* s : streams) {
            const natural_spline_t& spline = static_cast<qor_path_t*>(s->parent)->path;
            for (int j = 0; j < s->piece_count; ++j) {
                const float t = s->pieces[size_t(j)].path_time;
                sink += spline.evaluate_position(t) + spline.evaluate_position_tangent(t) + spline.evaluate_rotation(t);
            }
        }
        const double spline_seconds = seconds_since(start);
        benchmark::DoNotOptimize(sink);

        near_total += count_near();
        keep_on_screen();
        actor_total += actor_seconds;
        spline_total += spline_seconds;
        state.SetIterationTime(actor_seconds);
    }

    size_t allocated = 0;
    int active = 0;
    {
        allocation_counter_t counter;
        for (int f = 0; f < 100; ++f) {
            frame();
            keep_on_screen();
        }
        allocated = counter.bytes();
    }
    for (kdr_powerup_t* p : powerups)
        active += p->is_active() ? 1 : 0;
    for (kdr_aaramlatos_szemeet_t* s : streams)
        if (s->state != kdr_aaramlatos_szemeet_t::running)
            state.SkipWithError("a stream stopped running");

    const double n = double(state.iterations());
    report_beside(state, "actors", actor_total, "splines", spline_total);
    state.counters["alloc_bytes"] = double(allocated);
    state.counters["powerups_left"] = double(active);
    state.counters["near_enemies"] = near_total / n;
    teardown();
}
BENCHMARK(BM_ActorsFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

// BM_EnemyMoversFrame: the update of 20 homing mines chasing a ship, 20 spline enemies flying long
// world-space splines, half of them at constant velocity and half bobbing on the ocean, and 20 cannons
// fighting while they bob on it ("movers_us"); in the same iterations the
// spline evaluation alone at each spline enemy's time (position, rotation and, at constant velocity,
// the tangent: "splines_us"), and "x_splines", the movers over that baseline. Enemies near their
// spline's end go back a stretch between iterations. 100 more frames are counted for allocations
// ("alloc_bytes", 0).
namespace {

constexpr int mover_count = 20;

void load_mover_model(const char* name) {
    model_file_t f;
    f.nodes.resize(3);
    f.nodes[0].name = "root";
    f.nodes[0].subtree = 3;
    f.nodes[1].name = "rotor1";
    f.nodes[2].name = "frontrotor1";
    load_model_file(stringhash(name), f);
}

std::string movers_document() {
    std::string text = R"({"kelodrav_scene_t": {"name": "stage", "child": {
        "kelodrav_player_t": {"name": "player0"}, "kelodrav_player_t": {"name": "player1"},
        )" BENCH_FIXED_CAMERA R"()";
    for (int i = 0; i < mover_count; ++i) {
        const std::string n = std::to_string(i);
        text += R"(, "kdr_homing_mine_t": {"name": "mine)" + n + R"(", "object": "bench/mover", "spawn_time": -1,
            "lifespan": 1e9, "self_exlplosion_time": 1e9, "sensor_radius": 1e6,
            "hit_spheres": [{"center": [0, 0, 0], "radius": 1}],
            "initial_local_matrix": {"pos": [)" + std::to_string(-40 + 4 * i) + R"(, 10, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]}})";
        text += R"(, "spline_enemy_t": {"name": "flyer)" + n + R"(", "object": "bench/mover", "spawn_time": -1,
            "camera_relative": false, "screen_enter_time": 0, "screen_leave_time": 1e9, "spline_speed": 0.5,
            "constant_velocity": )" + (i % 2 ? "true" : "false") + R"(, "imbolyog": )" + (i % 2 ? "false" : "true") + R"(,
            "imbszorzo": 0.5,
            "hit_spheres": [{"center": [0, 0, 0], "radius": 1}],
            "natural_spline": {"keys": [{"pos": [-60, 0, 0], "time": 0, "rot": [0, 0, 0]},
                {"pos": [0, 20, 10], "time": 1000, "rot": [45, 10, 0]}, {"pos": [60, -20, 0], "time": 2000, "rot": [90, 0, 20]},
                {"pos": [0, 0, -10], "time": 3000, "rot": [0, 0, 0]}], "closed": false}})";
        text += R"(, "kdr_cannon_t": {"name": "cannon)" + n + R"(", "object": "bench/mover", "manual": true,
            "autostart": true, "lifespan": 1e9, "imbolyog": true, "imbszorzo": 0.5,
            "hit_spheres": [{"center": [0, 0, 0], "radius": 1}],
            "initial_local_matrix": {"pos": [)" + std::to_string(-57 + 6 * i) + R"(, -20, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]}})";
    }
    return text + "}}}";
}

void BM_EnemyMoversFrame(benchmark::State& state) {
    current_stage = nullptr;
    current_camera = nullptr;
    auto app = std::make_unique<application_t>();
    application = app.get();
    kdr_global_data_t& data = ensure_global_data();
    data.game_mode = 0;
    load_mover_model("bench/mover");
    // A swell for the bobbing ones to follow.
    app->ocean_grid_density = 0.25f;
    for (int i = 0; i < ocean_spectrum_t::size; ++i)
        for (int j = 0; j < ocean_spectrum_t::size; ++j)
            app->ocean_heights[i * ocean_spectrum_t::size + j] = std::sin(0.3f * float(i)) + std::cos(0.2f * float(j));

    entity_t* root = create_from_text(movers_document());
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
        stage->players[i] = ship;
    }
    stage->player_count = 1;
    auto* camera = static_cast<kelodrav_camera_t*>(stage->find_by_name("camera"));
    camera->update_view();
    stage->activate(false);
    for (int i = 0; i < 2; ++i) {
        stage->players[i]->flags |= entity_flag_paused;
        stage->players[i]->world_pos = {0, -5, 0};
    }
    std::vector<kdr_homing_mine_t*> mines;
    std::vector<spline_enemy_t*> flyers;
    std::vector<kdr_cannon_t*> cannons;
    for (int i = 0; i < mover_count; ++i) {
        const std::string n = std::to_string(i);
        mines.push_back(static_cast<kdr_homing_mine_t*>(stage->find_by_name(("mine" + n).c_str())));
        flyers.push_back(static_cast<spline_enemy_t*>(stage->find_by_name(("flyer" + n).c_str())));
        cannons.push_back(static_cast<kdr_cannon_t*>(stage->find_by_name(("cannon" + n).c_str())));
    }
    auto frame = [&] {
        for (kdr_homing_mine_t* m : mines)
            m->update_tree();
        for (spline_enemy_t* s : flyers)
            s->update_tree();
        for (kdr_cannon_t* c : cannons)
            c->update_tree();
    };
    // The stage still records the hit queries it answers: emptied each frame, keeping their room.
    auto keep_flying = [&] {
        for (spline_enemy_t* s : flyers)
            if (s->spline_time > 2500.0f)
                s->spline_time -= 2000.0f;
    };
    for (int f = 0; f < 30; ++f) {
        frame();
        keep_flying();
    }

    double mover_total = 0, spline_total = 0;
    float3 sink;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        frame();
        const double mover_seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (spline_enemy_t* s : flyers) {
            const float t = s->spline_time;
            sink += s->natural_spline.evaluate_position(t) + s->natural_spline.evaluate_rotation(t);
            if (s->constant_velocity)
                sink += s->natural_spline.evaluate_position_tangent(t);
        }
        const double spline_seconds = seconds_since(start);
        benchmark::DoNotOptimize(sink);

        keep_flying();
        mover_total += mover_seconds;
        spline_total += spline_seconds;
        state.SetIterationTime(mover_seconds);
    }

    size_t allocated = 0;
    {
        allocation_counter_t counter;
        for (int f = 0; f < 100; ++f) {
            frame();
            keep_flying();
        }
        allocated = counter.bytes();
    }
    for (kdr_homing_mine_t* m : mines)
        if (m->mine_state != kdr_homing_mine_t::mine_homing)
            state.SkipWithError("a mine stopped chasing");
    for (spline_enemy_t* s : flyers)
        if (s->spline_state != spline_enemy_t::spline_flying)
            state.SkipWithError("a spline enemy stopped flying");
    for (kdr_cannon_t* c : cannons)
        if (c->cannon_state != kdr_cannon_t::active)
            state.SkipWithError("a cannon stopped fighting");

    report_beside(state, "movers", mover_total, "splines", spline_total);
    state.counters["alloc_bytes"] = double(allocated);

    end_bench_stage(root, app);
}

} // namespace
BENCHMARK(BM_EnemyMoversFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
