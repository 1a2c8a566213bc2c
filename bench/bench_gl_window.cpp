// The reef's stage in a window, as a player sees it on a machine that draws in software: the default
// content's arcade stage from a second before its busiest frame, its pilot holding fire and weaving as
// bench_gl_frame flies it, drawn through OpenGL in a window and shown there at each present
// (the window's show and its swap, which waits for the frame), with the settings the program chooses
// for the renderer (Program/renderer_choice.h: on a software rasteriser no multisampling, a smaller
// shadow map and internal width). It needs a display: run it under a virtual one,
//   tests/support/virtual_display build/release/bench/bench_gl_window
// (Xvfb with Mesa's llvmpipe; its screen is 1280 x 720, which a 1920 x 1080 window overhangs unseen).
// The loop is not paced here: a window paces to 60 frames a second, so a player gets the smaller of 60
// and "fps".
//
// BM_StageInAWindow/W/H/0, at 1280 x 720 and 1920 x 1080: "fps" frames a second over two seconds of
// frames (goal at 1280 x 720: 60; at least 30),
// "frame_ms" and "frame_ms_median" a frame's wall time (the update, the draw, the rasteriser's threads
// and the show), "main_cpu_us" the main thread's processor time a frame, "cpu_ms" the processor time of
// all the process's threads a frame (what the frame costs the machine, whatever else runs on it); the
// label is what the program chose and said. BM_StageInAWindow/1280/720/1 draws the same frames with the
// settings of the headless run (four samples, the full internal width and its shadow map): what the
// choice saves.
//
// SDL's video starts with the first case (after the search for the busiest frame, which runs headless)
// and ends after the last; each case opens and closes its own window over it. An X server whose last
// client goes regenerates, and drops a connection that comes meanwhile: started and ended by each case,
// the benchmark was the display's only client, and a later case's start failed one run in eight ("x11,
// wayland,KMSDRM not available").
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Gpu/gl_backend.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/System/backend_choice.h"
#include "Platform/Window/sdl_window.h"
#include "Program/renderer_choice.h"
#include "support/arcade_run.h"
#include "support/bench_report.h"

namespace {

// The processor time of every thread of the process (the rasteriser's included), in seconds.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
constexpr int timed_frames = 120;

void BM_StageInAWindow(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const bool as_headless = state.range(2) != 0;
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run it under tests/support/virtual_display");
        return;
    }
    const int busiest = arcade_busiest_frame("kd_bench_gl_window");
    std::string error;
    if (!platform::sdl_window_start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    platform::backend_choice_t choice;
    choice.display = platform::display_backend::window;
    if (!platform::start_gl_backend(choice, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const renderer_choice_t chosen = as_headless ? renderer_choice_t{}
                                                 : choose_for_renderer(platform::gl_backend_renderer(), width,
                                                                       [](const std::string&) { return false; });
    double wall = 0, main_cpu = 0, process_cpu = 0;
    std::vector<double> each;
    bool ok = true;
    for (auto _ : state) {
        arcade_run_t run{"kd_bench_gl_window", width, height, [&] { apply_renderer_choice(chosen); }};
        ok = run.ok();
        while (ok && run.frames() < std::max(1, busiest - 90))
            ok = run.update();
        for (int i = 0; ok && i < 30; ++i)
            ok = run.frame();
        const double process_before = process_cpu_seconds();
        for (int i = 0; ok && i < timed_frames; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const uint64_t cpu = thread_cpu_ns();
            ok = run.frame();
            main_cpu += double(thread_cpu_ns() - cpu) * 1e-9;
            const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            wall += spent;
            each.push_back(spent);
        }
        process_cpu += process_cpu_seconds() - process_before;
        state.SetIterationTime(wall / timed_frames);
    }
    platform::stop_gl_backend();
    platform::reset_gpu_system();
    if (!ok) {
        state.SkipWithError("the stage did not play its frames");
        return;
    }
    std::sort(each.begin(), each.end());
    const double n = double(each.size());
    state.counters["fps"] = n / wall;
    state.counters["frame_ms"] = wall / n * 1e3;
    state.counters["frame_ms_median"] = each[each.size() / 2] * 1e3;
    state.counters["main_cpu_us"] = main_cpu / n * 1e6;
    state.counters["cpu_ms"] = process_cpu / n * 1e3;
    state.SetLabel(as_headless ? "the headless run's settings" : chosen.said);
}
BENCHMARK(BM_StageInAWindow)
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    platform::sdl_window_stop();
    benchmark::Shutdown();
    return 0;
}
