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
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/gui_scene.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Window/window.h"
#include "Render/resources.h"
#include "support/allocation_counter.h"
#include "support/bench_application.h"
#include "support/bench_device.h"
#include "support/bench_entries.h"
#include "support/bench_overlay.h"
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
    time_update_beside_overlay(
        state, *f.app, "hud", [&] { f.prepare(); }, [&] { frontend_manager.UpdateScreen(f.screen); },
        [&] { f.frame(); });
}
BENCHMARK(BM_HudUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

// BM_HudBossBar: the boss bar bound on a bar of 12 parts, bases and separators, tracking 40 enemies in
// play in 12 segments whose hit points change every frame, beside the route selector taking a held
// direction and a moving mouse over 3 highlights, then stepping. "bar_us" is both widgets' frame,
// "pct_of_frame" its share of a 16.7 ms frame (budget: 0.02 ms, 0.1 %).
void BM_HudBossBar(benchmark::State& state) {
    auto app = std::make_unique<application_t>();
    application = app.get();
    kdr_global_data_t data;
    kdr_global_data = &data;
    std::string enemies, parts, bases, separators, highlights;
    for (int i = 0; i < 40; ++i)
        enemies += (i ? ", " : "") + std::string(R"("kelodrav_enemy_t": {"name": "e)") + std::to_string(i) +
                   R"(", "hp_easy": )" + std::to_string(50 + i) + "}";
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        parts += (i ? ", " : "") + picture(("p" + n).c_str());
        bases += (i ? ", " : "") + picture(("b" + n).c_str());
        separators += (i ? ", " : "") + picture(("s" + n).c_str(), 2);
    }
    for (int i = 0; i < 3; ++i)
        highlights += (i ? ", " : "") + picture(("h" + std::to_string(i)).c_str(), 100);
    auto* stage = static_cast<kelodrav_scene_t*>(
        create_from_text(R"({"kelodrav_scene_t": {"name": "stage", "child": {)" + enemies + "}}}"));
    entity_t* hud = create_from_text(
        R"({"gui_scene_t": {"child": {)" +
        group("boss", group("boss_hp_bar", picture("base", 400) + ", " + picture("keretfent") + ", " +
                                               picture("keretlent") + ", " + picture("keretbal") + ", " +
                                               picture("keretjobb") + ", " + group("parts", parts) + ", " +
                                               group("part_bases", bases) + ", " + group("separators", separators))) +
        ", " + group("prologue_route_selector", group("menu_highlights", highlights)) + "}}}");
    if (!stage || !hud) {
        state.SkipWithError("no stage or HUD");
        return;
    }
    set_current_stage(stage);
    hud->activate(false);
    std::vector<kelodrav_enemy_t*> list;
    message_params_t names;
    for (int i = 0; i < 40; ++i) {
        auto* e = static_cast<kelodrav_enemy_t*>(stage->find_by_name(("e" + std::to_string(i)).c_str()));
        e->flags |= entity_flag_active;
        e->current_hp = e->hp_easy;
        list.push_back(e);
        json_member_t m;
        m.key = stringhash("name");
        m.value.set_string("e" + std::to_string(i));
        names.members.push_back(m);
        if (i % 3 == 2 && i < 33) { // 11 breaks: 12 segments
            json_member_t brk;
            brk.key = stringhash("name");
            brk.value.set_string("");
            names.members.push_back(brk);
        }
    }
    hud_boss_bar_t bar;
    bar.Bind(as_gui_elem(hud->find_by_name("boss")));
    bar.Open(&names);
    hud_route_selector_t selector;
    selector.Bind(as_gui_elem(hud->find_by_name("prologue_route_selector")));
    selector.Open(1);
    for (int i = 0; i < 20; ++i)
        selector.Update();
    keyboard_state_t keys;
    mouse_state_t mouse;
    pad_state_t pad;
    ui_input_t in;
    in.keyboard = &keys;
    in.mouse = &mouse;
    in.pad = &pad;
    keys.keys[208] = 0x80;
    int frame = 0;
    double total = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t k = 0; k < list.size(); ++k)
            list[k]->current_hp = list[k]->hp_easy * float((frame + int(k)) % 100 + 1) / 100.0f;
        mouse.current.x = frame & 1;
        mouse.cursor_x = (frame * 7) % 300;
        const auto start = std::chrono::steady_clock::now();
        bar.Update();
        selector.HandleInput(in);
        selector.Update();
        const double t = seconds_since(start);
        total += t;
        state.SetIterationTime(t);
    }
    const bool tracking = bar.state == hud_boss_bar_t::tracking && bar.segment_count() == 12;
    state.counters["bar_us"] = total / double(state.iterations()) * 1e6;
    state.counters["pct_of_frame"] = total / double(state.iterations()) / bench_frame_seconds * 100.0;
    set_current_stage(nullptr);
    destroy_tree(hud);
    destroy_tree(stage);
    kdr_global_data = nullptr;
    app.reset();
    application = nullptr;
    if (!tracking)
        state.SkipWithError("the bar stopped tracking");
}
BENCHMARK(BM_HudBossBar)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
