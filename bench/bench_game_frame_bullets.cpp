// The bullets' share of the default content's game frame, apart: the draw of both bullet pools with
// the content's own materials, over the arcade stage that the build's default content holds.
//
// BM_GameFrameBulletDraw/0 (the flat "kdrbullet.mtl") and /1 (the 3D "kdrbullet_3d.mtl", which the stage
// switches to on its way through the reef): a second into the stage, both pools filled to 5,000
// bullets each (as the game frame's stress benchmark fills them: the stage's first kind, spread over the
// playfield, animated); each iteration draws both pools in every layer their material draws in, inside
// a frame of the device, as the frame's layer pass calls them: the vertex writes of 10,000 quads of 192
// bytes (1.92 MB) and a draw per pool and batch. "draw_us" per frame beside "memcpy_us", a copy of the
// same bytes into a kept buffer; "x_memcpy" the draw over it; "pct_of_frame" its share of a 60 Hz
// frame; "ns_per_quad"; "draws" the device's draws under the material's event per frame (2: the
// stage's kinds are all of one batch) and "misuses" its refused calls and misuses (0). Budget: 0.5 ms,
// an eighth of the game frame's 4 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Input/pads.h"
#include "Program/main_loop.h"
#include "Render/device.h"
#include "support/bench_report.h"
#include "support/default_content_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t bullets_per_pool = 5000;
constexpr int lead_in_frames = 60;

// The default content in a folder of its own with the arcade's stage played for a second, the pilot
// holding fire; everything is put back at the end.
class bullet_stage_t {
public:
    bullet_stage_t() {
        folder_ = fs::temp_directory_path() / ("kd_bench_game_frame_bullets_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
        engine_ = std::make_unique<default_content_engine_t>(KELODRAV_CONTENT_DIR);
        engine_->window->quit_after_frames = 0;
        active_user_pad = 0;
        platform::pad_source(0).connected = true;
        platform::pad_source(0).gamepad = {};
        platform::pad_source(0).gamepad.buttons = 1u << 12;
        kdr_global_data_t& g = *kdr_global_data;
        g.game_mode = 0;
        g.start_new_game(1, -1, -1);
        g.start_play();
        bool going = true;
        for (int i = 0; i < lead_in_frames && going; ++i)
            going = main_loop_step(*engine_->app, loop_);
        controller = current_stage ? current_stage->get_bullet_controller() : nullptr;
    }
    ~bullet_stage_t() {
        engine_.reset();
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    bullet_stage_t(const bullet_stage_t&) = delete;
    bullet_stage_t& operator=(const bullet_stage_t&) = delete;

    kdr_bullet_controller_t* controller = nullptr;

private:
    fs::path folder_, previous_;
    std::unique_ptr<default_content_engine_t> engine_;
    main_loop_state_t loop_;
};

// The pool holds `count` records of the kind, none running a pattern, spread over the playfield (20 x 8
// units about the centre) by a low-discrepancy sequence, at different moments of their animation.
void fill_pool(kdr_bullet_system_t& pool, const kdr_bullet_descriptor_t* kind, size_t count) {
    pool.bullets.clear();
    kdr_bullet_t b{};
    b.init();
    b.pool = &pool;
    b.speed = 0.05f;
    for (size_t i = 0; i < count; ++i) {
        const double u = std::fmod(0.5 + double(i) * 0.7548776662466927, 1.0);
        const double v = std::fmod(0.5 + double(i) * 0.5698402909980532, 1.0);
        b.pos = b.prev_pos = {-10.0f + float(u) * 20.0f, -4.0f + float(v) * 8.0f};
        b.direction = float(i % 628) * 0.01f;
        b.descriptor = kind;
        b.anim_time = float(i % 7) * 0.125f;
        pool.bullets.push_back(b);
    }
    pool.touch();
}

void BM_GameFrameBulletDraw(benchmark::State& state) {
    const bool three_d = state.range(0) != 0;
    const char* material = three_d ? "kdrbullet_3d.mtl" : "kdrbullet.mtl";
    bullet_stage_t stage;
    kdr_bullet_controller_t* controller = stage.controller;
    if (!controller || controller->pools[0].descriptors.empty()) {
        state.SkipWithError("the default stage did not start with its bullets");
        return;
    }
    for (kdr_bullet_system_t& pool : controller->pools) {
        pool.set_material(material);
        fill_pool(pool, pool.descriptors[0], bullets_per_pool);
    }
    if (!controller->pools[0].material) {
        state.SkipWithError("the content has no bullet material");
        return;
    }

    platform::gpu_device_t& d = *qorrender::device();
    const size_t bytes = 2 * bullets_per_pool * 4 * sizeof(kdr_bullet_vertex_t);
    std::vector<uint8_t> source(bytes, 0x5A), target(bytes);
    auto event_draws = [&d, material] {
        for (const platform::gpu_event_draws_t& e : d.event_draws())
            if (std::strcmp(e.name, material) == 0)
                return e.draws;
        return uint64_t(0);
    };
    const uint64_t draws_before = event_draws();
    const uint64_t faults_before = d.counters().refused + d.counters().misuses;
    double draw_total = 0, copy_total = 0;
    for (auto _ : state) {
        qorrender::begin_frame();
        auto start = std::chrono::steady_clock::now();
        for (kdr_bullet_system_t& pool : controller->pools)
            for (uint32_t layer = 0; layer < 32; ++layer)
                if (pool.layer_mask & (1u << layer))
                    pool.draw(layer);
        const double draw = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        const double copy = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        qorrender::end_frame(true);
        draw_total += draw;
        copy_total += copy;
        state.SetIterationTime(draw);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    report_beside(state, "draw", draw_total, "memcpy", copy_total);
    state.counters["ns_per_quad"] = draw_total / n / double(2 * bullets_per_pool) * 1e9;
    state.counters["vertex_mb"] = double(bytes) / 1e6;
    state.counters["draws"] = double(event_draws() - draws_before) / n;
    state.counters["misuses"] = double(d.counters().refused + d.counters().misuses - faults_before);
}

BENCHMARK(BM_GameFrameBulletDraw)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
