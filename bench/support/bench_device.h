/*
 * Puts a real render device under a benchmark for as long as a bench_device_t lives. The
 * constructor moves the process into the folder, resets the platform, then opens a window and the
 * device, and the destructor undoes this in reverse. The working folder and the platform's systems
 * belong to the whole process, so two of these must not overlap.
 */
#pragma once
// What the renderer benchmarks share: the time since a start, and a render device (optionally with the
// render resources) started in a folder of the process's own, since the device writes its settings file
// into the working folder.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Core/startup_values.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/resources.h"

constexpr double bench_frame_seconds = 1.0 / 60.0;

// The steady clock never steps back, so a difference is never negative.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class bench_device_t {
public:
    explicit bench_device_t(bool with_resources = false)
        : folder_(std::filesystem::temp_directory_path() / ("kd_bench_" + std::to_string(getpid()))),
          previous_(std::filesystem::current_path()), resources_(with_resources) {
        // The folder must exist before it can become the working folder.
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        platform::reset_window_system();
        platform::reset_gpu_system();
        startup_values = {};
        platform::register_window_class({"bench", window_procedure});
        platform::window_t* window = platform::create_window({"bench", "bench", 0, 0, 0, 1280, 720});
        ok = qorrender::device_init(window);
        // Resources are loaded onto a device, so they wait for a successful start.
        if (ok && resources_)
            qor3d::resources_init("render");
    }
    ~bench_device_t() {
        if (resources_)
            qor3d::resources_shutdown();
        qorrender::device_shutdown();
        platform::reset_window_system();
        // Leaves the folder before deleting it, so the process is not left in a removed directory.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    bench_device_t(const bench_device_t&) = delete;
    bench_device_t& operator=(const bench_device_t&) = delete;

    // Whether the device started; read it before drawing.
    bool ok = false;

private:
    static intptr_t window_procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
        return platform::default_window_procedure(w, m, wp, lp);
    }

    std::filesystem::path folder_;
    std::filesystem::path previous_;
    bool resources_;
};
