// The HUD screen's frame beside the GUI overlay draw of the same HUD scene.
//
// BM_HudUpdate: a HUD scene with every node the HUD screen binds (the player panel with its ten
// firepower and five sub-weapon pools, the time-change display, the fades, the stage info), each a
// textured picture or a text, on the headless device; the frontend manager starts on it and the HUD
// screen opens over a stage of two ships (not begun) in an arcade run, played past the fade-in. Per
// iteration: the time-change ring is full (64 changes, each still shown), a sub-weapon pool is used
// and the weapon level flashes, then the HUD screen's frame (cUI::UpdateScreen: the typer, panels,
// player panel with its 25 animators, the phase and the stage tracker), then, timed apart in the same
// iteration, the overlay pass of the scene (application_t::draw_overlay). "hud_us" is the frame, "draw_us"
// the draw, "x_draw" the frame over the draw, "pct_of_frame" the frame's share of a 16.7 ms frame
// (budget: 0.1 ms, 0.6 %), "alloc_bytes" what 100 more frames allocate (budget: 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/scene_loader.h"
#include "Frontend/frontend_manager.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/gui_scene.h"
#include "Gui/input.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Window/window.h"
#include "Render/resources.h"
#include "support/allocation_counter.h"
#include "support/bench_application.h"
#include "support/bench_device.h"
#include "support/bench_entries.h"
#include "support/bench_report.h"

namespace {

void load_texture(const char* name) {
    platform::dds_image_t image;
    image.width = image.height = 16;
    const std::vector<uint8_t> bytes = platform::dds_write(image);
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    stringhash h(name);
    qor3d::load_texture(h, stream, 0);
}

std::string picture(const char* name, int w = 40, const std::string& children = "") {
    return std::string(R"("gui_texture_t": {"name": ")") + name + R"(", "texture_name": "textures/bench/hud", "width": )" +
           std::to_string(w) + R"(, "height": 20)" + (children.empty() ? "" : R"(, "child": {)" + children + "}") + "}";
}
std::string group(const char* name, const std::string& children) {
    return std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {)" + children + "}}";
}
std::string text(const char* name) { return std::string(R"("gui_text_t": {"name": ")") + name + R"(", "text": "00"})"; }
std::string pools(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::string(i ? ", " : "") + group(("pool_" + std::to_string(i)).c_str(), picture("texture") + ", " + picture("glow"));
    return s;
}

std::string hud_scene_text() {
    const std::string player_panel = group(
        "playerui_0",
        group("timeleft", text("integerpart_text") + ", " + text("fractionalpart_text")) + ", " +
            group("score_rank_head", picture("head") + ", " + group("score", text("text")) + ", " + text("multiplier_text") +
                                         ", " + group("rank", picture("level") + ", " + picture("bar", 200))) +
            ", " +
            group("gunner_panel",
                  group("gunner", group("name", picture("texture") + ", " + picture("glow")) + ", " +
                                      group("bar", picture("texture", 100))) +
                      ", " + group("firepower", group("pools", pools(10))) + ", " +
                      group("subweapon", group("name", picture("texture") + ", " + picture("glow")) + ", " +
                                             group("pools", pools(5)))));
    const std::string main = group("gui_main", player_panel + ", " +
                                                   group("time_extend", text("integerpart_text") + ", " +
                                                                            text("fractionalpart_text")) +
                                                   ", " + group("extra", picture("time_extend_texture") + ", " +
                                                                             picture("shield_texture")));
    const std::string screen =
        group("game_screen",
              group("subtitle_items", picture("line")) + ", " + group("enemy", picture("marker")) + ", " +
                  group("boss", group("boss_hp_bar", picture("base", 400))) + ", " + picture("cutscene_text") + ", " +
                  group("stage_info", text("stage_label") + ", " + text("stage") + ", " + text("difficulty")) + ", " +
                  main + ", " + group("prologue_route_selector", picture("menu_highlights")) + ", " +
                  group("prologue_instructions", picture("text_group")) + ", " + group("texttyper", group("texts", text("line"))) +
                  ", " + picture("start_fade_texture", 1280) + ", " + picture("fade_white_texture", 1280) + ", " +
                  picture("fade_texture", 1280));
    return R"({"gui_scene_t": {"ingame": true, "child": {)" + screen + "}}}";
}

class bench_hud_t {
    bench_device_t device_{true}; // first member: made first and released last

public:
    bench_hud_t() {
        ok = device_.ok;
        if (!ok)
            return;
        app = make_bench_gui_application();
        kdr_global_data = &data;
        current_locale = &data;
        data.game_mode = 0;
        data.arcade_stage = 2;
        load_gui_materials({"guitexture.mtl"});
        load_texture("textures/bench/hud");
        platform::reset_input_devices();
        platform::register_window_class({"bench hud", platform::default_window_procedure});
        create_input(platform::create_window({"bench hud", "bench", 0, 0, 0, 1280, 720}), false);
        stage = static_cast<kelodrav_scene_t*>(create_from_text(R"({"kelodrav_scene_t": {"name": "stage", "child": {
            "kelodrav_player_t": {"name": "player0"}, "kelodrav_player_t": {"name": "player1"}}}})"));
        scene = create_from_text(hud_scene_text());
        if (!stage || !scene) {
            ok = false;
            return;
        }
        for (int i = 0; i < 2; ++i)
            stage->players[i] = static_cast<kelodrav_player_t*>(stage->find_by_name(i ? "player1" : "player0"));
        stage->player_count = 2;
        set_current_stage(stage);
        frontend_manager = cUI{};
        scene->activate(false);
        frontend_manager.Start();
        frontend_manager.Update();
        // Made on this scene, the screens parked the HUD's root (alpha 0), which the HUD screen keeps:
        // in the game the stage loads its HUD after the menus made them.
        if (gui_elem_t* root = as_gui_elem(scene->find_by_name("game_screen")))
            root->set_color({1, 1, 1, 1});
        frontend_manager.PushScreen("game_screen", false);
        screen = game_screen;
        for (int i = 0; i < 200; ++i)
            frontend_manager.Update();
        ok = screen && screen->IsBound() && screen->phase == cUIGameScreen::Playing &&
             screen->player_panel.sub_pools[4].glow.get();
    }
    ~bench_hud_t() {
        frontend_manager.Shutdown();
        frontend_manager = cUI{};
        destroy_tree(scene);
        set_current_stage(nullptr);
        destroy_tree(stage);
        destroy_input();
        platform::reset_input_devices();
        kdr_global_data = nullptr;
        current_locale = nullptr;
        app.reset();
        application = nullptr;
    }

    // The ring full of changes still shown; a pool used and the weapon level flashing every 30 frames.
    void prepare() {
        ++frames;
        stage->time_changes_first = 0;
        stage->time_changes_end = kelodrav_scene_t::time_change_slots;
        for (uint32_t i = 0; i < kelodrav_scene_t::time_change_slots; ++i)
            stage->time_changes[i] = {1.0f, float(int(i % 9) - 4) * 1.5f};
        if (frames % 30 == 0) {
            data.secondary_pool = int8_t(data.secondary_pool == 0 ? 5 : data.secondary_pool - 1);
            data.secondary_pool_changed = true;
            data.power_level = int8_t((data.power_level + 1) % 10);
            data.power_level_changed = true;
        }
        stage->time_left = 30.0f - float(frames % 600) * 0.05f;
    }
    void frame() {
        prepare();
        frontend_manager.UpdateScreen(screen);
    }

    bool ok = false;
    int frames = 0;
    std::unique_ptr<application_t> app;
    kdr_global_data_t data;
    kelodrav_scene_t* stage = nullptr;
    entity_t* scene = nullptr;
    cUIGameScreen* screen = nullptr;
};

void BM_HudUpdate(benchmark::State& state) {
    bench_hud_t f;
    if (!f.ok) {
        state.SkipWithError("no device or HUD scene");
        return;
    }
    for (int i = 0; i < 120; ++i)
        f.frame();
    platform::gpu_device_t& d = *qorrender::device();
    double hud_total = 0, draw_total = 0;
    for (auto _ : state) {
        f.prepare();
        auto start = std::chrono::steady_clock::now();
        frontend_manager.UpdateScreen(f.screen);
        const double hud = seconds_since(start);

        qorrender::begin_frame();
        start = std::chrono::steady_clock::now();
        f.app->draw_overlay();
        const double draw = seconds_since(start);
        qorrender::end_frame(true);

        hud_total += hud;
        draw_total += draw;
        state.SetIterationTime(hud);
    }
    size_t allocated = 0;
    {
        allocation_counter_t counter;
        for (int i = 0; i < 100; ++i)
            f.frame();
        allocated = counter.bytes();
    }
    report_beside(state, "hud", hud_total, "draw", draw_total);
    state.counters["alloc_bytes"] = double(allocated);
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        state.SkipWithError("the device refused a call");
}
BENCHMARK(BM_HudUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
