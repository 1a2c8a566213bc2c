#pragma once
// Times a GUI update beside the application's overlay draw in the same iterations (the update is the
// reported time), then counts what 100 more frames allocate and checks that the device took every call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "App/application.h"
#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"
#include "bench_device.h"
#include "bench_report.h"
#include "support/allocation_counter.h"

struct update_beside_overlay_t {
    double update_total = 0;
    double draw_total = 0;
};

// prepare: untimed set-up of each iteration; update: the timed step; frame: one whole frame for the
// allocation count.
template <class Prepare, class Update, class Frame>
update_beside_overlay_t time_update_beside_overlay(benchmark::State& state, application_t& app, const std::string& name,
                                                   Prepare prepare, Update update, Frame frame) {
    update_beside_overlay_t t;
    for (auto _ : state) {
        prepare();
        auto start = std::chrono::steady_clock::now();
        update();
        const double u = seconds_since(start);

        qorrender::begin_frame();
        start = std::chrono::steady_clock::now();
        app.draw_overlay();
        const double draw = seconds_since(start);
        qorrender::end_frame(true);

        t.update_total += u;
        t.draw_total += draw;
        state.SetIterationTime(u);
    }
    size_t allocated = 0;
    {
        allocation_counter_t counter;
        for (int i = 0; i < 100; ++i)
            frame();
        allocated = counter.bytes();
    }
    report_beside(state, name, t.update_total, "draw", t.draw_total);
    state.counters["alloc_bytes"] = double(allocated);
    const platform::gpu_device_t& d = *qorrender::device();
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        state.SkipWithError("the device refused a call");
    return t;
}
