// Script entities' share of a frame.
//
// BM_ScriptEntityFrame: one frame of 200 active script entities whose update function reads a value of
// its state map and moves the entity with "get_world_position" and "set_world_position" (the tree's
// update of the 200, "entities_us", budget 0.5 ms, 3 % of a 16.7 ms frame: "pct_of_frame"); beside it,
// in the same run and each iteration, 200 calls of an empty script function through
// script_host_t::call_function ("empty_calls_us"), and the ratio of the two ("x_empty_calls"), which is
// what the entity's arguments, its maps and the two "game" calls cost over a bare call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "App/application.h"
#include "Core/scene_loader.h"
#include "Game/World/Collision/script_entity.h"
#include "support/bench_device.h"
#include "support/bench_report.h"

namespace {

constexpr int entity_count = 200;

const char* script = R"(
void start(int self, map &in state, map &in param) { state.at("step").set_f(param.at("step").get_f()); }
void move(int self, map &in state, map &in param) {
  float3 p = get_world_position(self);
  p.x += state.at("step").get_f();
  set_world_position(self, p);
}
void empty() {}
)";

} // namespace

void BM_ScriptEntityFrame(benchmark::State& state) {
    auto app = std::make_unique<application_t>();
    application = app.get();
    if (entity_id_map_next_id() == 0)
        entity_id_map_reserve_zero();
    if (!app->script_host.init() || !app->script_host.build_module_from({{"bench", script}})) {
        state.SkipWithError("the script module did not build");
        return;
    }
    std::string children;
    for (int i = 0; i < entity_count; ++i)
        children += std::string(i ? ", " : "") +
                    R"("kdr_script_entity_t": {"init_function": "start", "update_function": "move", "param": {"step": 0.25}})";
    entity_t* root = create_from_text(R"({"folder_t": {"name": "scripts", "child": {)" + children + "}}}");
    root->activate(true);
    AngelScript::asIScriptFunction* empty = app->script_host.find_function("empty");

    double entities_total = 0, empty_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        root->update_tree();
        const double entities = seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (int i = 0; i < entity_count; ++i)
            benchmark::DoNotOptimize(app->script_host.call_function(empty));
        empty_total += seconds_since(start);

        entities_total += entities;
        state.SetIterationTime(entities);
    }
    const float moved = root->first_child->get_world_matrix().translation().x;
    destroy_tree(root);
    app.reset();
    application = nullptr;

    const double n = double(state.iterations());
    report_beside(state, "entities", entities_total, "empty_calls", empty_total);
    state.counters["moved"] = moved == float(n) * 0.25f ? 1 : 0;
}
BENCHMARK(BM_ScriptEntityFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
