// The ocean simulation.
//
// BM_OceanStepOnWorker: one 64 x 64 ocean step as the frame runs it, a job of the "ocean" group on a
// worker, submitted and waited for. "step_us" is the step inside the job, "round_trip_us" the time
// from submission until the wait returns (the worker's wake-up included), "pct_of_frame" the step's
// share of a 16.7 ms frame (budget: the step under 0.5 ms, 3%). In the same iterations the same
// evolved field goes through a direct row-column DFT on the main thread (64-point sums over a table
// of the 64 roots, rows then columns): "direct_dft_us", and "x_direct" is the DFT's time over the
// step's.
//
// BM_OceanFrameStepMainThread: the frame's ocean step on the main thread once the previous job has
// finished: the wait that returns at once, the upload of the heights and normals into a texture
// pair of the headless device, the bindings and constants, and the submission of the next step
// (budget: under 0.05 ms). The wait for the job's end is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "App/application.h"
#include "Core/job_system.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Render/ocean.h"
#include "support/bench_device.h"

namespace {

constexpr int n = ocean_spectrum_t::size;

struct timed_step_t {
    ocean_spectrum_t* ocean = nullptr;
    uintptr_t values = 0;
    double seconds = 0;
};

void timed_ocean_job(uintptr_t step, uintptr_t) {
    auto* s = reinterpret_cast<timed_step_t*>(step);
    const auto start = std::chrono::steady_clock::now();
    ocean_job(reinterpret_cast<uintptr_t>(s->ocean), s->values);
    s->seconds = seconds_since(start);
}

// out := the unnormalised 2D inverse DFT of `in`, by direct 64-point sums over rows, then columns.
void direct_row_column_dft(const ocean_complex_t* in, ocean_complex_t* out, ocean_complex_t* scratch,
                           const ocean_complex_t* roots) {
    for (int r = 0; r < n; ++r) {
        for (int x = 0; x < n; ++x) {
            float re = 0, im = 0;
            for (int k = 0; k < n; ++k) {
                const ocean_complex_t v = in[r * n + k], w = roots[(k * x) & (n - 1)];
                re += v.re * w.re - v.im * w.im;
                im += v.re * w.im + v.im * w.re;
            }
            scratch[r * n + x] = {re, im};
        }
    }
    for (int c = 0; c < n; ++c) {
        for (int y = 0; y < n; ++y) {
            float re = 0, im = 0;
            for (int k = 0; k < n; ++k) {
                const ocean_complex_t v = scratch[k * n + c], w = roots[(k * y) & (n - 1)];
                re += v.re * w.re - v.im * w.im;
                im += v.re * w.im + v.im * w.re;
            }
            out[y * n + c] = {re, im};
        }
    }
}

void BM_OceanStepOnWorker(benchmark::State& state) {
    job_system_start();
    const uint32_t group = job_group_slot("ocean");
    auto ocean = std::make_unique<ocean_spectrum_t>();
    auto field = std::make_unique<ocean_spectrum_t>(*ocean);
    auto direct = std::make_unique<ocean_complex_t[]>(n * n);
    auto scratch = std::make_unique<ocean_complex_t[]>(n * n);
    timed_step_t step{ocean.get()};
    double step_seconds = 0, round_trip_seconds = 0, direct_seconds = 0;
    float time = 0;
    for (auto _ : state) {
        time += 1.0f / 60.0f;
        step.values = ocean_job_values(time, 1.0f);
        auto start = std::chrono::steady_clock::now();
        job_submit({timed_ocean_job, group, reinterpret_cast<uintptr_t>(&step), 0}, 0);
        job_group_wait(group);
        round_trip_seconds += seconds_since(start);
        step_seconds += step.seconds;

        field->evolve(time);
        start = std::chrono::steady_clock::now();
        direct_row_column_dft(field->working, direct.get(), scratch.get(), field->twiddles);
        direct_seconds += seconds_since(start);
        benchmark::DoNotOptimize(direct[n + 1]);
    }
    job_system_shutdown();
    const double iterations = double(state.iterations());
    state.counters["step_us"] = step_seconds / iterations * 1e6;
    state.counters["round_trip_us"] = round_trip_seconds / iterations * 1e6;
    state.counters["pct_of_frame"] = step_seconds / iterations / bench_frame_seconds * 100.0;
    state.counters["direct_dft_us"] = direct_seconds / iterations * 1e6;
    state.counters["x_direct"] = direct_seconds / step_seconds;
}
BENCHMARK(BM_OceanStepOnWorker)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_OceanFrameStepMainThread(benchmark::State& state) {
    bench_device_t device;
    if (!device.ok) {
        state.SkipWithError("no render device");
        return;
    }
    job_system_start();
    const uint32_t group = job_group_slot("ocean");
    auto app = std::make_unique<application_t>();
    app->ocean_parameters.speed = 1.0f;
    app->ocean_parameters.normal_scale = 1.0f;
    app->ocean_parameters.depth_scale = 1.0f;
    for (int i = 0; i < 3; ++i) {
        qorrender::device()->create_texture(64, 64, 1, 0, platform::gpu_fmt::r32f, platform::gpu_pool::managed,
                                            &app->ocean_height_textures[i]);
        qorrender::device()->create_texture(64, 64, 1, 0, platform::gpu_fmt::a8r8g8b8, platform::gpu_pool::managed,
                                            &app->ocean_normal_textures[i]);
    }
    double seconds = 0;
    for (auto _ : state) {
        job_group_wait(group);
        app->game_time += 1.0f / 60.0f;
        const auto start = std::chrono::steady_clock::now();
        ocean_frame_step(*app);
        const double elapsed = seconds_since(start);
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    job_system_shutdown();
    for (int i = 0; i < 3; ++i) {
        for (platform::gpu_texture_t** t : {&app->ocean_height_textures[i], &app->ocean_normal_textures[i]}) {
            if (*t)
                (*t)->release();
            *t = nullptr;
        }
    }
    app.reset();
    const double per_step = seconds / double(state.iterations());
    state.counters["main_thread_us"] = per_step * 1e6;
    state.counters["pct_of_frame"] = per_step / bench_frame_seconds * 100.0;
}
BENCHMARK(BM_OceanFrameStepMainThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
