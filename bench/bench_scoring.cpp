// Scoring and drops in one stage frame.
//
// BM_ScoringFrame: 100 enemy deaths on screen with drops allowed (the kill chain, the drop counters, the
// draws from the shared generator, and each drop cloned from the stage's power-up prototypes and recorded
// for the spawned-entity upkeep), then 5,000 add_score calls. Every iteration starts from the same run
// state and generator state, so each makes the same drops ("drops" per frame). The clones are deleted
// after the timed part, as the upkeep would retire them later. "pct_of_frame" is the share of a 16.7 ms
// frame (budget: 0.1 ms, 0.6 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "App/application.h"
#include "Core/random.h"
#include "Core/scene_loader.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "support/bench_device.h"
#include "support/bench_stage_end.h"

namespace {

constexpr int kills_per_frame = 100;
constexpr int scores_per_frame = 5000;

// A stage with a camera on a straight track and every drop prototype.
std::string stage_document() {
    std::string s = R"({"kelodrav_scene_t": {"name": "stage", "child": {
        "kelodrav_camera_t": {"name": "camera",
            "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
            "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                                     {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}})";
    const char* kinds[] = {"powerup_primary", "powerup_subweapon",   "powerup_gunner",  "powerup_time",
                           "powerup_invulnerability", "powerup_time_extend", "powerup_piano"};
    auto add = [&s](const std::string& name, int chance) {
        // Each prototype a small effect tree: the power-up and two children.
        s += R"(, "kdr_powerup_t": {"name": ")" + name + R"(", "activate_at_startup": false, "chance": )" +
             std::to_string(chance) + R"(, "child": {"entity_t": {"name": "fx"}, "entity_t": {"name": "label"}}})";
    };
    for (int k = 0; k < 7; ++k)
        add(kinds[k], 10 * (k + 1));
    for (int i = 1; i <= 16; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "powerup_score_%02d", i);
        add(name, 100);
    }
    return s + "}}}";
}

void BM_ScoringFrame(benchmark::State& state) {
    current_stage = nullptr;
    current_camera = nullptr;
    auto app = std::make_unique<application_t>();
    application = app.get();
    entity_t* root = create_from_text(stage_document());
    if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index())) {
        state.SkipWithError("the stage did not load");
        destroy_tree(root);
        return;
    }
    auto* stage = static_cast<kelodrav_scene_t*>(root);
    current_stage = stage;
    stage->activate(false);
    kdr_global_data_t& g = ensure_global_data();
    g.difficulty = 2;

    float3 positions[kills_per_frame];
    for (int i = 0; i < kills_per_frame; ++i)
        positions[i] = current_camera->playfield_to_world({float(i % 17) - 8.0f, float(i % 7) - 3.0f});

    double total = 0;
    size_t drops = 0;
    for (auto _ : state) {
        random_seed = 1;
        g.kill_chain = 0;
        g.score = 0;
        g.score_pickup_index = g.other_drop_counter = g.score_drop_counter = g.primary_drop_counter = 0;

        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kills_per_frame; ++i) {
            g.add_score(250, true);
            g.on_enemy_destroyed(positions[i], true);
        }
        for (int i = 0; i < scores_per_frame - kills_per_frame; ++i)
            g.add_score(10 + (i & 63), (i & 7) != 0);
        benchmark::DoNotOptimize(g.score);
        const double elapsed = seconds_since(start);

        total += elapsed;
        state.SetIterationTime(elapsed);
        drops = stage->pending_spawns.entries.size();
        stage->pending_spawns.destroy_all();
    }
    state.counters["drops"] = double(drops);
    state.counters["pct_of_frame"] = total / double(state.iterations()) / bench_frame_seconds * 100.0;

    end_bench_stage(root, app);
}
BENCHMARK(BM_ScoringFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
