// The stage triggers' share of a frame.
//
// BM_TriggerFrame: one stage frame (the tree's update, then the keyframe driving) of a stage holding a
// camera riding its track, 2,000 armed camera triggers, 100 player-plane triggers, 50 range triggers and
// five keyframe classes of 200 (fog, light, bloom, mirror level, shadow), none of which fires ("stage_us",
// budget 0.25 ms, 1.5 % of a 16.7 ms frame: "pct_of_frame"); in the same iterations the update of a tree
// of as many plain entities ("plain_us"); "x_plain" is the stage frame over that baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "App/application.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "support/bench_device.h"
#include "support/bench_report.h"

namespace {

constexpr int camera_triggers = 2000;
constexpr int plane_triggers = 100;
constexpr int range_triggers = 50;
constexpr int keyframes_per_class = 200;
const char* const keyframe_classes[] = {"kdr_fog_trigger_t", "kdr_light_trigger_t", "kdr_bloom_trigger_t",
                                        "kdr_mirrorlevel_trigger_t", "kdr_shadow_trigger_t"};
constexpr int entity_count = camera_triggers + plane_triggers + range_triggers + 5 * keyframes_per_class;

std::string at(float x, float y, float z) {
    return R"("initial_local_matrix": {"pos": [)" + std::to_string(x) + ", " + std::to_string(y) + ", " +
           std::to_string(z) + R"(], "rot": [0, 0, 0], "scale": [10, 10, 10]})";
}

std::string stage_document() {
    std::string s = R"({"kelodrav_scene_t": {"name": "stage", "child": {
        "kelodrav_player_t": {"name": "player0"},
        "kelodrav_camera_t": {"name": "camera",
            "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [100000, 0, 0], "time": 1000}], "closed": false},
            "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                                     {"pos": [50, 0, 0], "time": 1000, "rot": [0, 0, 0]}], "closed": false}})";
    // Armed and waiting: path times the camera does not reach in the run.
    for (int i = 0; i < camera_triggers; ++i)
        s += R"(, "camera_trigger_t": {"path_time": )" + std::to_string(2000 + i) + "}";
    for (int i = 0; i < plane_triggers; ++i)
        s += R"(, "kdr_message_trigger_t": {"player_triggered": true, "receivers": ["x"], "message": "go", )" +
             at(float(1000 + 50 * i), 0, 0) + "}";
    for (int i = 0; i < range_triggers; ++i)
        s += R"(, "kdr_message_range_trigger_t": {"in.receivers": ["x"], "in.message": "go", )" +
             at(float(1000 + 50 * i), 500, 0) + "}";
    for (const char* c : keyframe_classes)
        for (int i = 0; i < keyframes_per_class; ++i)
            s += ", \"" + std::string(c) + R"(": {"path_time": )" + std::to_string(5 * i) + "}";
    return s + "}}}";
}

std::string plain_document() {
    std::string s = R"({"scene_t": {"name": "plain", "child": {"entity_t": {})";
    for (int i = 1; i < entity_count; ++i)
        s += R"(, "entity_t": {})";
    return s + "}}}";
}

void BM_TriggerFrame(benchmark::State& state) {
    current_stage = nullptr;
    current_camera = nullptr;
    auto app = std::make_unique<application_t>();
    application = app.get();
    entity_t* root = create_from_text(stage_document());
    entity_t* plain = create_from_text(plain_document());
    if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index()) || !plain) {
        state.SkipWithError("the documents did not load");
        destroy_tree(root);
        destroy_tree(plain);
        return;
    }
    auto* stage = static_cast<kelodrav_scene_t*>(root);
    current_stage = stage;
    auto* player = static_cast<kelodrav_player_t*>(stage->find_by_name("player0"));
    stage->players[0] = player;
    stage->player_count = 1;
    stage->activate(false);
    plain->activate(false);
    // The ship flies along beside the planes without crossing them.
    player->prev_world_pos = {0, 0, 5};
    player->world_pos = {1, 0, 5};

    double stage_total = 0, plain_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        stage->update_tree();
        stage->drive_keyframe_triggers();
        const double stage_seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        plain->update_tree();
        const double plain_seconds = seconds_since(start);

        stage_total += stage_seconds;
        plain_total += plain_seconds;
        state.SetIterationTime(stage_seconds);
    }
    report_beside(state, "stage", stage_total, "plain", plain_total);

    destroy_tree(root);
    destroy_tree(plain);
    current_stage = nullptr;
    current_camera = nullptr;
    app.reset();
    application = nullptr;
}
BENCHMARK(BM_TriggerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
