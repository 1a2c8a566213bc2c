// The deflector shields' share of a frame.
//
// BM_DeflectorFrame: one frame of three shields (one reflecting player fire, one player shield, one mirror
// stripe) over full pools of 5,000 enemy and 5,000 player bullets spread over the playfield, a few
// percent of which they catch ("shields_us", budget 0.3 ms, 2 % of a 16.7 ms frame: "pct_of_frame"); in
// the same iterations a plain pass that reads every bullet's position ("plain_us"); "x_plain" is the
// shields' frame over that baseline; "caught" the bullets the shields took in one frame. The pools are
// put back between iterations, outside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "App/application.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/deflector_shield.h"
#include "support/bench_camera.h"
#include "support/bench_device.h"
#include "support/bench_report.h"

namespace {

constexpr int bullets_per_pool = 5000;

const char* const stage_document = R"({"kelodrav_scene_t": {"name": "stage", "child": {
    "kelodrav_player_t": {"name": "player0"},
    )" BENCH_FIXED_CAMERA R"(,
    "kdr_bullet_controller_t": {"name": "bullets"},
    "kelodrav_enemy_t": {"name": "boss", "child": {
        "kdr_deflector_shield_t": {"name": "reflect", "radius": 10,
            "initial_local_matrix": {"pos": [-30, 0, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]}},
        "kdr_deflector_shield_t": {"name": "player", "radius": 10, "player_shield": true,
            "initial_local_matrix": {"pos": [30, 0, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]}},
        "kdr_deflector_shield_t": {"name": "ceiling", "visszaver_ez_mindent": true, "sphere": false,
            "csikhossz": 50, "csikutkozo_fajta": 0,
            "initial_local_matrix": {"pos": [0, 20, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]}}}}}}})";

// Bullets over the 21 x 9 playfield, each with a small step in some direction; a fixed generator.
std::vector<kdr_bullet_t> spread(uint32_t seed) {
    std::vector<kdr_bullet_t> out(bullets_per_pool);
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (kdr_bullet_t& b : out) {
        b.pos = {next() * 21.0f - 10.5f, next() * 9.0f - 4.5f};
        const float2 step{next() * 0.2f - 0.1f, next() * 0.2f - 0.1f};
        b.prev_pos = {b.pos.x - step.x, b.pos.y - step.y};
        b.speed = 0.1f;
        b.damage = 1.0f;
    }
    return out;
}

void BM_DeflectorFrame(benchmark::State& state) {
    current_stage = nullptr;
    current_camera = nullptr;
    auto app = std::make_unique<application_t>();
    application = app.get();
    entity_t* root = create_from_text(stage_document);
    if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
        state.SkipWithError("the document did not load");
        destroy_tree(root);
        return;
    }
    auto* stage = static_cast<kelodrav_scene_t*>(root);
    current_stage = stage;
    auto* player = static_cast<kelodrav_player_t*>(stage->find_by_name("player0"));
    stage->players[0] = player;
    stage->player_count = 1;
    stage->activate(false);
    player->screen_pos = {-8.0f, 0.0f};
    kdr_bullet_controller_t* controller = stage->get_bullet_controller();
    kdr_deflector_shield_t* shields[3] = {};
    const char* const names[3] = {"reflect", "player", "ceiling"};
    for (int i = 0; i < 3; ++i)
        shields[i] = static_cast<kdr_deflector_shield_t*>(stage->find_by_name(names[i]));
    if (!controller || !shields[0] || !shields[1] || !shields[2]) {
        state.SkipWithError("the stage lacks its controller or shields");
        destroy_tree(root);
        return;
    }
    std::vector<kdr_bullet_t>& enemy = controller->pools[kdr_bullet_controller_t::enemy_pool].bullets;
    std::vector<kdr_bullet_t>& mine = controller->pools[kdr_bullet_controller_t::player_pool].bullets;
    const std::vector<kdr_bullet_t> enemy_start = spread(1), player_start = spread(2);

    double shields_total = 0, plain_total = 0;
    double caught = 0;
    for (auto _ : state) {
        enemy = enemy_start;
        mine = player_start;

        auto start = std::chrono::steady_clock::now();
        for (kdr_deflector_shield_t* s : shields)
            s->update();
        const double shields_seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        float sum = 0.0f;
        for (const std::vector<kdr_bullet_t>* pool : {&enemy, &mine})
            for (const kdr_bullet_t& b : *pool)
                sum += b.pos.x + b.pos.y;
        benchmark::DoNotOptimize(sum);
        const double plain_seconds = seconds_since(start);

        shields_total += shields_seconds;
        plain_total += plain_seconds;
        state.SetIterationTime(shields_seconds);
    }
    // Every bullet starts with direction 0; the shields give each one they catch a new one.
    for (const std::vector<kdr_bullet_t>* pool : {&enemy, &mine})
        for (const kdr_bullet_t& b : *pool)
            caught += b.direction != 0.0f;
    state.counters["caught"] = caught;
    report_beside(state, "shields", shields_total, "plain", plain_total);

    destroy_tree(root);
    current_stage = nullptr;
    current_camera = nullptr;
    app.reset();
    application = nullptr;
}
BENCHMARK(BM_DeflectorFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
