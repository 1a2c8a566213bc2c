// The floor under a drawn stage frame: the busiest second of the reef's stage (the default content's
// arcade stage around its busiest frame, its pilot holding fire and weaving as bench_gl_frame flies it)
// recorded as our backend draws it through OpenGL, every GL call with its arguments and the bytes it
// hands over (support/gl_calls.h), then replayed with the least GL that draws those frames: the same
// passes, render targets, draws, triangles and pixels (the same programs, buffers, textures and bytes
// written), but only the calls that change GL's state, the bytes written into storage that exists
// without waiting for the frame in flight, and no error read, check or query. It is what a minimal
// GL 3.3 program that knows its frames pays, and the driver's own work on the calling thread.
//
// BM_GlFloor/W/H, at 640 x 360 (a window of that size) and at the desktop's 1920 x 1080:
// "main_cpu_us" the main thread's processor time a floor frame, the median (a finish after each,
// outside the time, as a present waits for the picture; Mesa's llvmpipe rasterises on threads of its
// own, not counted), "ours_main_cpu_us" the median of the main thread's time for the same frames drawn
// by the game (a pass of the main loop: the update, the frame, the backend and the driver, as
// bench_gl_frame times it), "x_floor" the one over the other (goal: at most 1.2 in every round).
// Medians, as a frame that first uses a program compiles it (ours) where the floor has its programs
// made before; the means are "main_cpu_us_mean" and "ours_main_cpu_us_mean", and "ours_making_calls"
// counts the recorded calls that made objects. "floor_calls" and "floor_state_calls" are a floor frame's GL calls and its state
// changes, "ours_calls" and "ours_redundant" ours as the recording saw them, "draws" a frame's draws.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gpu/gl_api.h"
#include "Platform/Gpu/gl_context.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gpu_backend.h"
#include "support/arcade_run.h"
#include "support/bench_report.h"
#include "support/gl_calls.h"

namespace {

constexpr int recorded_frames = 60; // the busiest second
constexpr int floor_loops = 3;

// Plays to the second around the busiest frame (updates alone, then half a second drawn so that the
// driver has made its shader variants and storage). False when the stage does not play.
bool play_to_the_second(arcade_run_t& run, int busiest) {
    bool ok = run.ok();
    while (ok && run.frames() < std::max(1, busiest - recorded_frames / 2 - 30))
        ok = run.update();
    for (int i = 0; ok && i < 30; ++i)
        ok = run.frame();
    return ok;
}

struct ours_t {
    double main_cpu = 0; // seconds over the frames
    std::vector<double> frames;
    bool ok = false;
};

double median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

ours_t time_ours(int busiest, int width, int height) {
    ours_t t;
    std::string error;
    std::unique_ptr<platform::gl_context_t> context = platform::gl_context_create_offscreen(false, error);
    if (!context)
        return t;
    auto executor = std::make_unique<platform::gl_executor_t>(platform::gl_options_t{});
    platform::set_gpu_backend(executor.get());
    {
        arcade_run_t run{"kd_bench_gl_floor", width, height};
        if (play_to_the_second(run, busiest)) {
            glFinish();
            t.ok = true;
            for (int i = 0; t.ok && i < recorded_frames; ++i) {
                const uint64_t cpu = thread_cpu_ns();
                t.ok = run.frame();
                const double spent = double(thread_cpu_ns() - cpu) * 1e-9;
                t.main_cpu += spent;
                t.frames.push_back(spent);
                glFinish();
            }
        }
    }
    platform::set_gpu_backend(nullptr);
    executor.reset();
    return t;
}

void BM_GlFloor(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int busiest = arcade_busiest_frame("kd_bench_gl_floor");
    double floor_cpu = 0, ours_cpu = 0;
    double floor_frames = 0, ours_frames = 0;
    double floor_calls = 0, floor_state_calls = 0, draws = 0, making = 0;
    std::vector<double> floor_each, ours_each;
    gl_calls::counts_t recorded;
    std::string redundant;
    for (auto _ : state) {
        const ours_t ours = time_ours(busiest, width, height);
        if (!ours.ok) {
            state.SkipWithError("the stage did not play its frames");
            return;
        }
        ours_cpu += ours.main_cpu;
        ours_frames += recorded_frames;
        ours_each.insert(ours_each.end(), ours.frames.begin(), ours.frames.end());

        // Recorded on a context of its own, then replayed there while the run's objects live.
        std::string error;
        std::unique_ptr<platform::gl_context_t> context = platform::gl_context_create_offscreen(false, error);
        if (!context) {
            state.SkipWithError(error.c_str());
            return;
        }
        gl_calls::track_new_context();
        gl_calls::set_mode(gl_calls::mode::track);
        auto executor = std::make_unique<platform::gl_executor_t>(platform::gl_options_t{});
        platform::set_gpu_backend(executor.get());
        std::string why;
        {
            arcade_run_t run{"kd_bench_gl_floor", width, height};
            bool ok = play_to_the_second(run, busiest);
            const gl_calls::counts_t before = gl_calls::counts();
            const auto redundant_before = gl_calls::redundant_by_function();
            gl_calls::start_recording();
            for (int i = 0; ok && i < recorded_frames; ++i) {
                ok = run.frame();
                gl_calls::next_frame();
            }
            gl_calls::stop_recording();
            recorded = gl_calls::counts() - before;
            redundant = gl_calls::redundant_since(redundant_before, recorded_frames);
            gl_calls::set_mode(gl_calls::mode::pass);
            std::unique_ptr<gl_calls::gl_floor_t> floor = ok ? gl_calls::gl_floor_t::from_recording(why) : nullptr;
            if (!ok)
                why = "the stage did not play its frames";
            if (floor) {
                glFinish();
                for (size_t f = 0; f < floor->frames(); ++f) { // warm, as ours was
                    floor->play(f);
                    glFinish();
                }
                for (int loop = 0; loop < floor_loops; ++loop)
                    for (size_t f = 0; f < floor->frames(); ++f) {
                        const uint64_t cpu = thread_cpu_ns();
                        floor->play(f);
                        const double spent = double(thread_cpu_ns() - cpu) * 1e-9;
                        floor_cpu += spent;
                        floor_each.push_back(spent);
                        glFinish();
                    }
                floor_frames += double(floor_loops) * double(floor->frames());
                floor_calls = floor->calls_per_frame();
                floor_state_calls = floor->state_calls_per_frame();
                draws = double(floor->draws()) / double(floor->frames());
                making = double(floor->making_calls());
            }
        }
        platform::set_gpu_backend(nullptr);
        executor.reset();
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(floor_cpu / std::max(floor_frames, 1.0));
    }
    const double floor_us = median(floor_each) * 1e6, ours_us = median(ours_each) * 1e6;
    state.counters["main_cpu_us"] = floor_us;
    state.counters["ours_main_cpu_us"] = ours_us;
    state.counters["x_floor"] = floor_us > 0 ? ours_us / floor_us : 0.0;
    state.counters["main_cpu_us_mean"] = floor_cpu / floor_frames * 1e6;
    state.counters["ours_main_cpu_us_mean"] = ours_cpu / ours_frames * 1e6;
    state.counters["ours_making_calls"] = making;
    state.counters["floor_calls"] = floor_calls;
    state.counters["floor_state_calls"] = floor_state_calls;
    state.counters["ours_calls"] = double(recorded.calls) / recorded_frames;
    state.counters["ours_redundant"] = double(recorded.redundant) / recorded_frames;
    state.counters["draws"] = draws;
    state.SetLabel(redundant);
}
// Two rounds, each ours then the floor, so that a machine whose load drifts weighs on both alike.
BENCHMARK(BM_GlFloor)->Args({640, 360})->Args({1920, 1080})->Iterations(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
