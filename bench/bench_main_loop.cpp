// The frame skeleton: one pass of the main loop (message pump, one fixed update with input, profile,
// leaderboard and frontend work, one render) over an empty root scene and the headless stand-ins.
// Its cost is what the loop itself takes out of the 16.7 ms of a frame at 60 Hz.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Frontend/frontend_manager.h"
#include "Json/bson_writer.h"
#include "Json/json_text.h"
#include "Platform/Window/window.h"
#include "Program/main_loop.h"
#include "support/bench_report.h"

namespace {

// Writes a scene document into a folder of its own; returns its scene path.
std::string write_scene(const std::filesystem::path& folder, const char* name, const char* text) {
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> bytes;
    json_write_bson(*json_parse_text(text), bytes);
    std::ofstream(folder / (std::string(name) + ".bson"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return (folder / name).string();
}

// The application over a headless 1920 x 1080 window, the scene's switch queued.
std::unique_ptr<application_t> start_application(const std::string& scene) {
    platform::register_window_class({"kd_bench", platform::default_window_procedure});
    platform::window_t* window = platform::create_window({"kd_bench", "bench", 0, 0, 0, 1920, 1080});
    window->quit_after_frames = 0;
    auto app = std::make_unique<application_t>();
    application = app.get();
    app->init(window, window, false);
    app->set_scene_list({scene}, false);
    return app;
}

std::string write_empty_scene(const std::filesystem::path& folder) {
    return write_scene(folder, "empty", R"({"scene_t": {"name": "empty"}})");
}

void BM_MainLoopPassEmptyScene(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kd_bench_main_loop_" + std::to_string(getpid()));
    const std::string scene = write_empty_scene(folder);

    std::unique_ptr<application_t> app = start_application(scene);

    main_loop_state_t loop;
    main_loop_step(*app, loop); // the switch happens here, outside the measurement
    if (!app->root_scene)
        state.SkipWithError("the empty scene did not load");
    for (auto _ : state)
        main_loop_step(*app, loop);

    // How many passes fit into the 1/60 s of one frame.
    state.counters["passes_per_frame"] = benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations());

    app->shutdown();
    app.reset();
    platform::reset_window_system();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MainLoopPassEmptyScene);

// The frontend's share of a pass: the same pass over a menu scene, the frontend waiting on the start
// screen (its pulsing text, the dialog parked beside it) and, in the same iterations, with the
// frontend held in state 0, where its update does nothing.
void BM_MainLoopPassStartScreen(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kd_bench_main_loop_start_" + std::to_string(getpid()));
    const std::string scene = write_scene(folder, "menu", R"({"gui_scene_t": {"name": "menu", "child": {
        "gui_elem_t": {"name": "start_screen", "child": {
            "gui_text_t": {"name": "start_text", "text": "Press Enter"},
            "gui_texture_t": {"name": "fade_texture", "width": 1280, "height": 720}}},
        "gui_elem_t": {"name": "dialog_box", "child": {
            "gui_text_t": {"name": "title"}, "gui_textformatter_t": {"name": "message"},
            "gui_text_t": {"name": "yes_button"}, "gui_text_t": {"name": "no_button"},
            "gui_text_t": {"name": "ok_centered_button"}}}}}})");

    std::unique_ptr<application_t> app = start_application(scene);

    main_loop_state_t loop;
    for (int i = 0; i < 130; ++i) // the switch, the start and the start screen's fade in
        main_loop_step(*app, loop);
    if (frontend_manager.GetState() != cUI::StartScreen)
        state.SkipWithError("the frontend did not reach the start screen");
    double with_frontend = 0, without = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        main_loop_step(*app, loop);
        with_frontend += seconds_since(start);
        frontend_manager.current_state = frontend_manager.requested_state = cUI::None;
        start = std::chrono::steady_clock::now();
        main_loop_step(*app, loop);
        without += seconds_since(start);
        frontend_manager.current_state = frontend_manager.requested_state = cUI::StartScreen;
    }
    report_beside(state, "start_screen", with_frontend, "frontend_state_0", without);
    const double n = double(state.iterations());
    state.counters["frontend_ms"] = (with_frontend - without) / n * 1e3;
    state.counters["frontend_pct_of_frame"] = (with_frontend - without) / n / bench_frame_seconds * 100.0;

    frontend_manager.Shutdown();
    app->shutdown();
    app.reset();
    platform::reset_window_system();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MainLoopPassStartScreen);

} // namespace
