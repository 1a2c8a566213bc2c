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
#include "Json/bson_writer.h"
#include "Json/json_text.h"
#include "Platform/Window/window.h"
#include "Program/main_loop.h"

namespace {

// Writes an empty scene document into a folder of its own; returns its scene path.
std::string write_empty_scene(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> bytes;
    json_write_bson(*json_parse_text(R"({"scene_t": {"name": "empty"}})"), bytes);
    std::ofstream(folder / "empty.bson", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return (folder / "empty").string();
}

void BM_MainLoopPassEmptyScene(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kd_bench_main_loop_" + std::to_string(getpid()));
    const std::string scene = write_empty_scene(folder);

    platform::register_window_class({"kd_bench", platform::default_window_procedure});
    platform::window_t* window = platform::create_window({"kd_bench", "bench", 0, 0, 0, 1920, 1080});
    window->quit_after_frames = 0;
    auto app = std::make_unique<application_t>();
    application = app.get();
    app->init(window, window, false);
    app->set_scene_list({scene}, false);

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

} // namespace
