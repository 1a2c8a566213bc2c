#pragma once
// A fresh window system, graphics adapter and display settings for each test, run in a folder of
// the process's own (the device writes "resolution.settings" and "kddiag.txt" into the working
// folder), on a settable clock, with the process end recorded instead of taken. The test fails when
// the device refused a call it did not expect, or when device objects or registered
// device-dependent objects outlive it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Core/file_fixture.h"
#include "Core/startup_values.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/System/clock.h"
#include "Platform/System/process.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/resetable.h"

inline intptr_t render_test_window_procedure(platform::window_t* w, platform::window_message m, uintptr_t wp,
                                             intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
}

// Exits the code under test asked for, newest last.
inline std::vector<int> recorded_exits;
inline void record_exit(int status) { recorded_exits.push_back(status); }

class RenderTest : public testing::Test {
protected:
    void SetUp() override {
        qorrender::device_shutdown();
        platform::reset_window_system();
        platform::reset_gpu_system();
        ASSERT_EQ(platform::gpu_census_total(), 0u) << "an earlier test left device objects";
        startup_values = {};
        recorded_exits.clear();
        previous_recorder_ = platform::set_exit_process_recorder(record_exit);
        ASSERT_TRUE(platform::register_window_class({"render test", render_test_window_procedure}));
        window = platform::create_window({"render test", "render", 0, 0, 0, 800, 600});
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override {
        if (platform::gpu_device_t* d = qorrender::device()) {
            if (!refusals_expected) {
                EXPECT_EQ(d->counters().refused, 0u) << "the device refused a call";
            }
            EXPECT_EQ(d->counters().misuses, 0u) << "the device saw a misuse: " << d->counters().misuse_summary();
        }
        qorrender::device_shutdown();
        EXPECT_EQ(platform::gpu_census_total(), 0u) << "device objects outlived the test";
        EXPECT_TRUE(qorrender::reset_registry().empty()) << "device-dependent objects outlived the test";
        platform::set_exit_process_recorder(previous_recorder_);
        startup_values = {};
        platform::reset_gpu_system();
        platform::reset_window_system();
    }

    bool start() { return qorrender::device_init(window); }

    static std::string read_text(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void write_text(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    platform::gpu_device_t& gpu() { return *qorrender::device(); }

    platform::window_t* window = nullptr;
    bool refusals_expected = false;
    scratch_folder_t folder_{"render"};
    working_folder_t inside_{folder_.path()};
    platform::manual_clock clock_;
    platform::scoped_clock use_clock_{clock_};

private:
    platform::exit_process_recorder_t previous_recorder_ = nullptr;
};
