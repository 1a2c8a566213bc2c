#pragma once
// The main loop: pump messages, run the fixed-step updates of one rendered frame, render, and pace
// to 60 frames a second when software sync is on. A template over the application type, so that a
// scripted application can drive it on the settable clock; the program runs it with application_t.
//
// The application offers: bool update(), bool render_frame(), bool is_fast_forward_held().
#include <cstdint>

#include "Core/process_flags.h"
#include "Core/startup_values.h"
#include "Core/timer.h"
#include "Platform/System/clock.h"
#include "Program/message_pump.h"

struct main_loop_state_t {
    bool rendered = true;              // false: the last render presented nothing; render again first
    uint32_t fast_forward_counter = 0; // frames since the last paced frame while fast-forwarding
    stopwatch_t stopwatch;             // time since the last paced frame
};

// Updates per rendered frame: force_frameskip + 1, none for -1. Values below -1 act as 0.
inline uint32_t updates_per_frame(int32_t force_frameskip) {
    if (force_frameskip == -1)
        return 0;
    if (force_frameskip < -1)
        return 1;
    return uint32_t(force_frameskip) + 1u;
}

// Spins up to 1/90 s since the last paced frame, sleeps 1 ms, spins up to 1/60 s and sleeps 0 ms:
// frame starts land close to 1/60 s apart without trusting the coarse sleep for the last stretch.
inline void pace_frame(const stopwatch_t& stopwatch) {
    while (stopwatch.elapsed_seconds() < 1.0 / 90.0) {
    }
    platform::sleep_ms(1);
    while (stopwatch.elapsed_seconds() < 1.0 / 60.0) {
    }
    platform::sleep_ms(0);
}

// One pass of the loop. False once the loop has ended (quit before the pass).
template <class Application>
bool main_loop_step(Application& app, main_loop_state_t& loop) {
    if (pump_messages())
        return false;

    if (loop.rendered) {
        uint32_t updates = updates_per_frame(startup_values.force_frameskip);
        for (uint32_t i = 0; i < updates; ++i) {
            if (!app.update())
                quit_requested.store(true);
            if (quit_requested.load())
                break;
        }
    }
    if (quit_requested.load())
        return true; // the next pump ends the loop

    // Nothing presented (device lost, a requested skip): the next pass renders again, no update.
    loop.rendered = app.render_frame();
    if (loop.rendered && startup_values.software_sync != 0) {
        bool wait = true;
        if (app.is_fast_forward_held()) {
            // Fast-forward draws one frame in eight; only that one is paced.
            uint32_t c = loop.fast_forward_counter & 7u;
            loop.fast_forward_counter = c + 1;
            wait = c == 0;
        }
        if (wait)
            pace_frame(loop.stopwatch);
        loop.stopwatch.reset();
    }
    return true;
}

// Runs until the pump reports quit; watch(true) is called before each pass and watch(false) after each
// pass that did not end the loop.
template <class Application, class Watch>
void run_main_loop(Application& app, Watch&& watch) {
    main_loop_state_t loop;
    loop.stopwatch.reset();
    for (bool running = true; running;) {
        watch(true);
        running = main_loop_step(app, loop);
        // The pass that ends the loop updated nothing: it is not watched to its end.
        if (running)
            watch(false);
    }
}

template <class Application>
void run_main_loop(Application& app) {
    run_main_loop(app, [](bool) {});
}
