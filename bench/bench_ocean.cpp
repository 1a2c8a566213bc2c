// The ocean simulation.
//
// BM_OceanStepOnWorker: one 64 x 64 ocean step as the frame runs it, a job of the "ocean" group on a
// worker, submitted and waited for. "step_us" is the step inside the job, "round_trip_us" the time
// from submission until the wait returns (the worker's wake-up included), "pct_of_frame" the step's
// share of a 16.7 ms frame (budget: the step under 0.5 ms, 3%). In the same iterations the baseline
// does the same work as a job of the same group: the same spectrum evolved to the same time, FFTW's
// transform (single precision, planned here with FFTW_MEASURE) run directly, the centring sign, heights
// and normals. "fftw_step_us" is its time inside its job and "x_fftw_step" the step's time over it
// (goal: at most 1.2). The two alternate which goes first, and their heights must agree.
//
// BM_OceanTransform: the 2D inverse transform alone on the main thread, each run on the same evolved
// spectrum copied in just before: the ocean's own (Time, "transform_us"), the FFTW_MEASURE plan above
// ("fftw_us", "x_fftw" the ocean's time over it) and the radix-2 definition ("radix2_us").
//
// BM_OceanStepBesideTransform: the whole step (evolve, transform, centring, heights and normals) on the
// main thread ("step_us", the time reported), a frame of varying length after the last, and in the same
// iterations the transform alone on a copy of a spectrum evolved once ("transform_us"); "x_transform" is
// the step over the transform, the figure that says what the rest of the step costs on any machine.
//
// BM_OceanFrameStepMainThread: what the frame's ocean step costs the main thread, back to back as a
// frame with nothing else to do would run it: the wait for the step the last iteration submitted (timed:
// it runs the step here when no worker has taken it, else waits for the worker's end), the upload of the
// heights and normals into a texture pair of the headless device, the bindings and constants, and the
// submission of the next step ("main_thread_us"; budget: under 0.05 ms); "wait_us" is the wait's share.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "App/application.h"
#include "Core/job_system.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Render/ocean.h"
#include "Render/ocean_transform.h"
#include "support/bench_device.h"

namespace {

constexpr int n = ocean_spectrum_t::size;

// An FFTW_MEASURE plan of the unnormalised 2D inverse transform in place on this ocean's working
// spectrum (planning overwrites it). Made on the main thread, as FFTW's planner must be.
fftwf_plan measured_plan(ocean_spectrum_t& ocean) {
    auto* grid = reinterpret_cast<fftwf_complex*>(ocean.working);
    return fftwf_plan_dft_2d(n, n, grid, grid, FFTW_BACKWARD, FFTW_MEASURE);
}

// The ocean's step inside a job, timed there.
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

// The same step built on FFTW's plan, timed inside its job.
struct fftw_step_t {
    ocean_spectrum_t* field = nullptr;
    fftwf_plan plan = nullptr;
    float time = 0;
    float normal_scale = 0;
    double seconds = 0;
};

void timed_fftw_job(uintptr_t step, uintptr_t) {
    auto* s = reinterpret_cast<fftw_step_t*>(step);
    const auto start = std::chrono::steady_clock::now();
    s->field->evolve(s->time);
    fftwf_execute(s->plan);
    s->field->shift_to_centre();
    s->field->write_heights_and_normals(s->normal_scale);
    s->seconds = seconds_since(start);
}

// The largest difference of two height fields over the largest height.
double height_difference(const ocean_spectrum_t& a, const ocean_spectrum_t& b) {
    double largest = 0, worst = 0;
    for (int i = 0; i < n * n; ++i) {
        largest = std::max(largest, double(std::abs(b.heights[i])));
        worst = std::max(worst, double(std::abs(a.heights[i] - b.heights[i])));
    }
    return largest > 0 ? worst / largest : worst;
}

void BM_OceanStepOnWorker(benchmark::State& state) {
    job_system_start();
    const uint32_t group = job_group_slot("ocean");
    auto ocean = std::make_unique<ocean_spectrum_t>();
    ocean->set_gain(1e6f); // waves of a few units, as a stage has them
    auto field = std::make_unique<ocean_spectrum_t>(*ocean);
    fftw_step_t baseline{field.get(), measured_plan(*field)};
    if (!baseline.plan) {
        job_system_shutdown();
        state.SkipWithError("FFTW made no plan");
        return;
    }
    timed_step_t step{ocean.get()};
    double step_seconds = 0, round_trip_seconds = 0, fftw_seconds = 0;
    float time = 0;
    bool ocean_first = true;
    for (auto _ : state) {
        time += 1.0f / 60.0f;
        step.values = ocean_job_values(time, 1.0f);
        baseline.time = time;
        baseline.normal_scale = 1.0f;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == ocean_first) {
                const auto start = std::chrono::steady_clock::now();
                job_submit({timed_ocean_job, group, reinterpret_cast<uintptr_t>(&step), 0}, 0);
                job_group_wait(group);
                round_trip_seconds += seconds_since(start);
                step_seconds += step.seconds;
            } else {
                job_submit({timed_fftw_job, group, reinterpret_cast<uintptr_t>(&baseline), 0}, 0);
                job_group_wait(group);
                fftw_seconds += baseline.seconds;
            }
        }
        ocean_first = !ocean_first;
        benchmark::DoNotOptimize(ocean->heights[n + 1]);
        benchmark::DoNotOptimize(field->heights[n + 1]);
    }
    job_system_shutdown();
    const double difference = height_difference(*ocean, *field);
    fftwf_destroy_plan(baseline.plan);
    const double iterations = double(state.iterations());
    state.counters["step_us"] = step_seconds / iterations * 1e6;
    state.counters["round_trip_us"] = round_trip_seconds / iterations * 1e6;
    state.counters["pct_of_frame"] = step_seconds / iterations / bench_frame_seconds * 100.0;
    state.counters["fftw_step_us"] = fftw_seconds / iterations * 1e6;
    state.counters["x_fftw_step"] = step_seconds / fftw_seconds;
    if (!(difference <= 1e-5))
        state.SkipWithError("the baseline's heights differ from the step's");
}
BENCHMARK(BM_OceanStepOnWorker)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_OceanTransform(benchmark::State& state) {
    auto ocean = std::make_unique<ocean_spectrum_t>();
    ocean->set_gain(1e6f);
    auto fftw = std::make_unique<ocean_spectrum_t>(*ocean);
    auto radix2 = std::make_unique<ocean_spectrum_t>(*ocean);
    const fftwf_plan plan = measured_plan(*fftw);
    if (!plan) {
        state.SkipWithError("FFTW made no plan");
        return;
    }
    ocean->evolve(1.25f);
    const auto source = std::make_unique<ocean_spectrum_t>(*ocean);
    auto put_back = [&](ocean_spectrum_t& o) {
        std::copy(std::begin(source->working), std::end(source->working), o.working);
    };
    double ocean_total = 0, fftw_total = 0, radix2_total = 0;
    for (auto _ : state) {
        put_back(*ocean);
        auto start = std::chrono::steady_clock::now();
        ocean->inverse_transform();
        benchmark::ClobberMemory();
        const double seconds = seconds_since(start);

        put_back(*fftw);
        start = std::chrono::steady_clock::now();
        fftwf_execute(plan);
        benchmark::ClobberMemory();
        fftw_total += seconds_since(start);

        put_back(*radix2);
        start = std::chrono::steady_clock::now();
        ocean_radix2_inverse_transform(radix2->working, radix2->twiddles);
        benchmark::ClobberMemory();
        radix2_total += seconds_since(start);

        ocean_total += seconds;
        state.SetIterationTime(seconds);
    }
    fftwf_destroy_plan(plan);
    const double iterations = double(state.iterations());
    state.counters["transform_us"] = ocean_total / iterations * 1e6;
    state.counters["fftw_us"] = fftw_total / iterations * 1e6;
    state.counters["x_fftw"] = ocean_total / fftw_total;
    state.counters["radix2_us"] = radix2_total / iterations * 1e6;
}
BENCHMARK(BM_OceanTransform)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_OceanStepBesideTransform(benchmark::State& state) {
    auto ocean = std::make_unique<ocean_spectrum_t>();
    ocean->set_gain(1e6f);
    auto transform = std::make_unique<ocean_spectrum_t>(*ocean);
    transform->evolve(1.25f);
    const auto source = std::make_unique<ocean_spectrum_t>(*transform);
    double step_total = 0, transform_total = 0;
    float time = 0;
    int frame = 0;
    for (auto _ : state) {
        time += float(1 + frame++ % 3) / 60.0f;
        auto start = std::chrono::steady_clock::now();
        ocean->step(time, 1.0f);
        benchmark::ClobberMemory();
        const double seconds = seconds_since(start);

        std::copy(std::begin(source->working), std::end(source->working), transform->working);
        start = std::chrono::steady_clock::now();
        transform->inverse_transform();
        benchmark::ClobberMemory();
        transform_total += seconds_since(start);
        step_total += seconds;
        state.SetIterationTime(seconds);
    }
    const double iterations = double(state.iterations());
    state.counters["step_us"] = step_total / iterations * 1e6;
    state.counters["transform_us"] = transform_total / iterations * 1e6;
    state.counters["x_transform"] = step_total / transform_total;
}
BENCHMARK(BM_OceanStepBesideTransform)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
    double seconds = 0, wait_seconds = 0;
    for (auto _ : state) {
        app->game_time += 1.0f / 60.0f;
        const auto start = std::chrono::steady_clock::now();
        job_group_wait(group); // the step's own wait then returns at once
        wait_seconds += seconds_since(start);
        ocean_frame_step(*app);
        const double elapsed = seconds_since(start);
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    job_group_wait(group);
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
    state.counters["wait_us"] = wait_seconds / double(state.iterations()) * 1e6;
    state.counters["pct_of_frame"] = per_step / bench_frame_seconds * 100.0;
}
BENCHMARK(BM_OceanFrameStepMainThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
