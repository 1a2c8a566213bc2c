// The rewind's snapshots over a busy stage: 200 enemies (40 of them run-time clones), 2,000 more entities,
// both bullet pools at 5,000 bullets and 1,023 ribbons (every slot the controller lends).
//
// BM_RewindSave: one save as the job runs it ("save_us"; budget 2.5 ms on one worker, 15 % of a frame),
// beside a memcpy of the snapshot's bytes into a buffer of their size ("memcpy_us"; "x_memcpy", within
// 3); "main_us" is what the main thread does for it (the world matrices, the captures; budget 0.2 ms);
// "snapshot_kb" its size; "alloc_bytes" what 20 more saves with their main-thread part allocate (0).
//
// BM_RewindRestore: one restore of that snapshot ("restore_us"; within 5 x the memcpy and under 1.7 ms).
//
// BM_RewindHistory: 500 bullets and 50 ribbons, one save in two frames: 300 frames recorded, then the
// whole history rewound ("history_ms", under five frames' time, 83 ms). "peak_rss_mb" the process's
// peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/deferred_deletion.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/snapshot_store.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "support/allocation_counter.h"
#include "support/bench_device.h"
#include "support/bench_report.h"
#include "support/bench_stage_end.h"

namespace {

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

std::string stage_document(int tree_enemies) {
    std::string doc = R"({"kelodrav_scene_t": {"name": "stage", "child": {
        "kelodrav_player_t": {"name": "player0"},
        "kelodrav_camera_t": {"name": "camera"},
        "kdr_bullet_controller_t": {"name": "bullets"},
        "kdr_bullet_descriptor_t": {"name": "traced", "tracer_params.tracer": true},
        "folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
            "kelodrav_enemy_t": {"name": "clone_enemy", "child": {"kdr_bullet_emitter_t": {"time": 100000}}}}})";
    for (int i = 0; i < tree_enemies; ++i)
        doc += R"(, "kelodrav_enemy_t": {"name": "enemy", "child": {"kdr_bullet_emitter_t": {"time": 100000}}})";
    doc += R"(, "folder_t": {"name": "plain", "child": {)";
    for (int i = 0; i < 2000; ++i)
        doc += std::string(i ? ", " : "") + R"("folder_t": {"name": "p"})";
    return doc + "}}}}}";
}

// A stage of the benchmarks, played: its clones listed and its pools full.
struct busy_stage_t {
    busy_stage_t(int bullets_per_pool, int ribbons, int tree_enemies = 160, int clones = 40) {
        current_stage = nullptr;
        current_camera = nullptr;
        app = std::make_unique<application_t>();
        application = app.get();
        ensure_global_data().game_mode = 0;
        root = create_from_text(stage_document(tree_enemies));
        if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index()))
            return;
        stage = static_cast<kelodrav_scene_t*>(root);
        stage->activate(false);
        stage->play_active = true;
        for (int i = 0; i < clones; ++i)
            stage->spawn_clone(stage->find_by_name("clone_enemy"), float4x4::identity_matrix());
        stage->update_spawned();
        kdr_bullet_controller_t* c = stage->get_bullet_controller();
        const auto* traced = static_cast<kdr_bullet_descriptor_t*>(stage->find_by_name("traced"));
        for (int pool = 0; pool < 2; ++pool)
            for (int i = 0; i < bullets_per_pool; ++i) {
                kdr_bullet_t b;
                b.pos = {float(i % 84) * 0.25f - 10.5f, float(i / 84 % 36) * 0.25f - 4.5f};
                b.prev_pos = b.pos;
                if (pool == 0 && i < ribbons) {
                    b.descriptor = traced;
                    b.set_tracer(c->allocate_tracer(traced->tracer_block(false)));
                    for (int k = 0; k < 20; ++k)
                        b.tracer->add_point({b.pos.x + 0.1f * float(k), b.pos.y, 0.0f});
                }
                c->pools[pool].append(b);
            }
        stage->snapshot_driver.reset_snapshots();
    }
    ~busy_stage_t() { end_bench_stage(root, app); }
    // One save at the start of the buffer; its size.
    size_t save() {
        stage->snapshot_driver.reset_snapshots();
        stage->snapshot_driver.tick_captured();
        return size_t(snapshot_ring.ends[0] - snapshot_ring.starts[0]);
    }
    // The first save, as the stage submits it (matrices made, the captures taken); its size, 0 when the
    // stage did not load.
    size_t first_save(benchmark::State& state) {
        if (!stage) {
            state.SkipWithError("the stage did not load");
            return 0;
        }
        refresh_world_matrices(*stage);
        stage->snapshot_driver.capture();
        return save();
    }

    std::unique_ptr<application_t> app;
    entity_t* root = nullptr;
    kelodrav_scene_t* stage = nullptr;
};

void BM_RewindSave(benchmark::State& state) {
    busy_stage_t s(5000, int(kdr_bullet_controller_t::max_tracers_in_use));
    const size_t size = s.first_save(state);
    if (size == 0)
        return;
    std::vector<uint8_t> copy(size, 1);
    double save_total = 0, copy_total = 0, main_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        refresh_world_matrices(*s.stage);
        s.stage->snapshot_driver.capture();
        main_total += seconds_since(start);
        s.stage->snapshot_driver.reset_snapshots();
        start = std::chrono::steady_clock::now();
        s.stage->snapshot_driver.tick_captured();
        const double seconds = seconds_since(start);
        save_total += seconds;
        state.SetIterationTime(seconds);
        start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), snapshot_buffer(), size);
        benchmark::DoNotOptimize(copy.data());
        copy_total += seconds_since(start);
    }
    // Counted apart from the reporting, whose counters allocate.
    size_t allocated = 0;
    {
        allocation_counter_t counter;
        for (int i = 0; i < 20; ++i) {
            refresh_world_matrices(*s.stage);
            s.stage->snapshot_driver.capture();
            s.save();
        }
        allocated = counter.bytes();
    }
    report_beside(state, "save", save_total, "memcpy", copy_total);
    state.counters["main_us"] = main_total / double(state.iterations()) * 1e6;
    state.counters["snapshot_kb"] = double(size) / 1024.0;
    state.counters["alloc_bytes"] = double(allocated);
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_RewindSave)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RewindRestore(benchmark::State& state) {
    busy_stage_t s(5000, int(kdr_bullet_controller_t::max_tracers_in_use));
    const size_t size = s.first_save(state);
    if (size == 0)
        return;
    std::vector<uint8_t> copy(size, 1);
    double restore_total = 0, copy_total = 0;
    s.stage->rewinding = true;
    for (auto _ : state) {
        snapshot_ring.stream = {snapshot_buffer(), snapshot_ring.starts[0], snapshot_ring.ends[0], false};
        auto start = std::chrono::steady_clock::now();
        restore_snapshot(*s.stage);
        const double seconds = seconds_since(start);
        restore_total += seconds;
        state.SetIterationTime(seconds);
        destroy_queued_trees(); // the clones the restore replaced, outside the timing
        start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), snapshot_buffer(), size);
        benchmark::DoNotOptimize(copy.data());
        copy_total += seconds_since(start);
    }
    report_beside(state, "restore", restore_total, "memcpy", copy_total);
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_RewindRestore)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RewindHistory(benchmark::State& state) {
    busy_stage_t s(500, 50);
    if (!s.stage) {
        state.SkipWithError("the stage did not load");
        return;
    }
    kdr_global_data->load_save_params.frame_per_save = 2;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.stage->snapshot_driver.reset_snapshots();
        s.stage->set_rewinding(false);
        for (int f = 0; f < 300; ++f) {
            entity_update_scope_t scope;
            s.stage->update_tree();
        }
        const uint32_t held = snapshot_ring.held();
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        s.stage->set_rewinding(true);
        for (uint32_t f = 0; f < held; ++f) {
            entity_update_scope_t scope;
            s.stage->update_tree();
        }
        const double seconds = seconds_since(start);
        total += seconds;
        state.SetIterationTime(seconds);
        state.counters["snapshots"] = double(held);
    }
    state.counters["history_ms"] = total / double(state.iterations()) * 1e3;
    state.counters["frames_of_time"] = total / double(state.iterations()) / bench_frame_seconds;
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_RewindHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
