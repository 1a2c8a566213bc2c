// The frontend manager's update beside the GUI overlay draw of the same scene.
//
// BM_FrontendUpdate: the busiest frontend frame. A frontend GUI scene with the roots of the 42
// registered screens and the dialog (each a panel, a title picture and a help line of two pictures),
// the chronome screen's root a menu of its 63 cells (each a title, its number and its three marks)
// with the three name texts, both side covers and the menu music, on the headless device. The manager
// starts on it with every screen and the dialog made; the main, play and gunner menus and the chronome
// screen slide on the stack over the start screen (popped and pushed again every 15 updates, so their
// slides reverse half-way and never end), the dialog is open and the saving overlay fades in. Per
// iteration: cUI::Update (input to the dialog, every screen stepped, covers, music), then, timed apart
// in the same iteration, the overlay pass of the scene (application_t::draw_overlay). "update_us" is
// the update, "draw_us" the draw, "x_draw" the update over the draw, "pct_of_frame" the update's share
// of a 16.7 ms frame (budget: 0.5 ms, 3 %; with the draw 2 ms, 12 %), "alloc_bytes" what 100 more
// updates allocate (budget: 0).
//
// BM_MenuScreen: a menu screen of 63 entries in 9 columns with 3 visible rows and paging (each entry
// a title picture, a lock and two decorations), pushed over the start screen and open. Per iteration
// the right arrow is held (the key repeat moves the cursor, paging at the page's end) and the mouse
// moves over another entry every update (hover selection): the menu's input and update
// (cUI::SendInput and cUI::UpdateScreen on the menu), then, timed apart in the same iteration, the
// same entries' widget work alone (every entry's update_focus, update_visuals on the visible ones,
// the current entry's handle_input). "menu_us" is the menu, "widgets_us" the widgets alone, "x_widgets"
// the menu over the widgets, "pct_of_frame" the menu's share of a 16.7 ms frame (budget: 0.1 ms,
// 0.6 %), "alloc_bytes" what 100 more updates allocate (budget: 0).
//
// BM_EvaluationCounting and BM_IngameMenuOverHud: the screens around a stage beside the HUD screen's
// update alone, in the same run (each described where it is defined).
//
// BM_LeaderboardResults: the leaderboard screen's results view with 10 rows a page and a window of 50
// fetched entries, scrolled by the wheel every update (described where it is defined).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/entity.h"
#include "Core/scene_loader.h"
#include "Frontend/Screens/carousel_entries.h"
#include "Frontend/Screens/evaluation_screen.h"
#include "Frontend/Screens/ingame_menu_screen.h"
#include "Frontend/Screens/leaderboard_screen.h"
#include "Frontend/Screens/saving_screen.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/leaderboard.h"
#include "Frontend/ui_menu_screen.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/Widgets/ui_screen.h"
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

constexpr int reverse_every = 15;
const char* const menus[] = {"main_menu", "play_menu", "gunner_menu", "chronome_screen"};
constexpr int menu_count = int(std::size(menus));
constexpr int chronome_cells = 63;

// The frontend, its scene and the input of a bench let go.
void release_frontend_bench(entity_t* scene) {
    frontend_manager.Shutdown();
    frontend_manager = cUI{};
    destroy_tree(scene);
    destroy_input();
    platform::reset_input_devices();
    kdr_global_data = nullptr;
    current_locale = nullptr;
}

void load_texture(const char* name) {
    platform::dds_image_t image;
    image.width = image.height = 16;
    const std::vector<uint8_t> bytes = platform::dds_write(image);
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    stringhash h(name);
    qor3d::load_texture(h, stream, 0);
}

std::string picture(const char* name, int x, int y, int w, int h) {
    return std::string(R"("gui_texture_t": {"name": ")") + name + R"(", "texture_name": "textures/bench/frontend", "pos": [)" +
           std::to_string(x) + ", " + std::to_string(y) + R"(, 0], "width": )" + std::to_string(w) + R"(, "height": )" +
           std::to_string(h) + "}";
}

std::string screen_root(const std::string& name, const std::string& more = "") {
    return R"("gui_elem_t": {"name": ")" + name + R"(", "child": {)" + picture("panel", 0, 40, 700, 400) + ", " +
           picture("label", 0, 0, 300, 30) + R"(, "gui_elem_t": {"name": "helpline", "pos": [0, 470, 0], "child": {)" +
           picture("button", 0, 0, 28, 28) + ", " + picture("button", 40, 0, 28, 28) + "}}" + more + "}}";
}

// The chronome screen's root: its 63 cells on a grid of nine, each a title, its number and its marks.
std::string chronome_root() {
    std::string cells;
    for (int i = 0; i < chronome_cells; ++i)
        cells += std::string(cells.empty() ? "" : ", ") + R"("gui_menuitem_chronome_t": {"name": "c)" + std::to_string(i) +
                 R"(", "target_action": "go", "child": {)" + picture("title", 0, 0, 60, 60) + ", " +
                 picture("number", 20, 20, 20, 20) + ", " + picture("choosen", 0, 0, 60, 60) + ", " +
                 picture("locked", 0, 0, 60, 60) + ", " + picture("played", 40, 0, 20, 20) + "}}";
    return R"("gui_menu_t": {"name": "chronome_screen", "number_of_columns": 9, "elements_x_first": 20,
        "elements_x_grid": 70, "elements_y_first": 60, "elements_y_grid": 60, "child": {)" +
           picture("panel", 0, 40, 700, 400) + ", " + picture("label", 0, 0, 300, 30) +
           R"(, "gui_elem_t": {"name": "menuitems", "child": {)" + cells +
           R"(}}, "gui_text_t": {"name": "plane_text"}, "gui_text_t": {"name": "character_text"},
        "gui_text_t": {"name": "gunner_text"}}})";
}

// The device, the GUI material, the application publishing the 1280 x 720 GUI, the input object, the
// game data and the frontend scene, active and attached; the manager started on it.
class bench_frontend_t {
    bench_device_t device_{true}; // first member: made first and released last

public:
    bench_frontend_t() {
        ok = device_.ok;
        if (!ok)
            return;
        app = make_bench_gui_application();
        kdr_global_data = &data;
        current_locale = &data;
        load_gui_materials({"guitexture.mtl"});
        load_texture("textures/bench/frontend");
        platform::reset_input_devices();
        platform::register_window_class({"bench frontend", platform::default_window_procedure});
        create_input(platform::create_window({"bench frontend", "bench", 0, 0, 0, 1280, 720}), false);

        frontend_manager = cUI{};
        frontend_manager.CreateScreens();
        std::string roots = screen_root("dialog_box", R"(, "gui_text_t": {"name": "title"},
            "gui_textformatter_t": {"name": "message"}, )" + picture("yes_button", 100, 300, 100, 40) + ", " +
                                                          picture("no_button", 400, 300, 100, 40) + ", " +
                                                          picture("ok_centered_button", 250, 300, 100, 40));
        for (const auto& s : frontend_manager.registry)
            roots += ", " + (s->name == "chronome_screen" ? chronome_root() : screen_root(s->name));
        frontend_manager.DestroyScreens();
        scene = create_from_text(R"({"gui_scene_t": {"child": {)" + roots + ", " +
                                 picture("left_cover", 0, 0, 200, 720) + ", " + picture("right_cover", 1180, 0, 100, 720) +
                                 R"(, "sound_entity_t": {"name": "menu_music"}}}})");
        if (!scene) {
            ok = false;
            return;
        }
        scene->activate(false);
        frontend_manager.Start();
        frontend_manager.Update();
        ok = frontend_manager.registry.size() == 42 && frontend_manager.current_state == cUI::StartScreen &&
             frontend_manager.left_cover.get();
    }
    ~bench_frontend_t() {
        release_frontend_bench(scene);
        app.reset();
        application = nullptr;
    }

    // The menus and the chronome on the stack over the start screen, the dialog and the saving
    // overlay open.
    void open_screens() {
        frontend_manager.PushScreen("start_screen", false);
        for (const char* m : menus)
            frontend_manager.PushScreen(m, false);
        frontend_manager.ShowDialog(2, "dialog:bench:label", "<k/dialog:bench:text>", "bench", 0);
        // Held as while a save runs: it stays.
        saving_screen->Show();
    }

    // One update; every 15 the menus go back or come again, reversing their slides half-way.
    void update() {
        if (++updates % reverse_every == 0) {
            if ((updates / reverse_every) % 2)
                for (int i = 0; i < menu_count; ++i)
                    frontend_manager.PopScreen();
            else
                for (const char* m : menus)
                    frontend_manager.PushScreen(m, false);
        }
        // The mouse moves a little every update.
        input->mouse.previous = input->mouse.current;
        input->mouse.current.x = (updates & 1) ? 1 : -1;
        frontend_manager.Update();
    }

    bool ok = false;
    int updates = 0;
    std::unique_ptr<application_t> app;
    kdr_global_data_t data;
    entity_t* scene = nullptr;
};

void BM_FrontendUpdate(benchmark::State& state) {
    bench_frontend_t f;
    if (!f.ok) {
        state.SkipWithError("no device or frontend scene");
        return;
    }
    f.open_screens();
    // Warm: every screen bound and every array grown.
    for (int i = 0; i < 4 * reverse_every; ++i)
        f.update();
    int sliding = 0;
    for (const char* m : menus)
        sliding += frontend_manager.FindScreen(m)->transition_running ? 1 : 0;
    const auto* chronome = static_cast<const cUIMenuScreen*>(frontend_manager.FindScreen("chronome_screen"));
    if (sliding != menu_count || !frontend_manager.IsDialogOpen() || frontend_manager.overlays.size() != 1 ||
        chronome->ItemCount() != chronome_cells) {
        state.SkipWithError("the screens are not where the bench puts them");
        return;
    }
    const update_beside_overlay_t t = time_update_beside_overlay(
        state, *f.app, "update", [] {}, [&] { f.update(); }, [&] { f.update(); });
    state.counters["with_draw_pct"] =
        (t.update_total + t.draw_total) / double(state.iterations()) / bench_frame_seconds * 100.0;
    state.counters["screens"] = double(frontend_manager.registry.size() + 1);
}
BENCHMARK(BM_FrontendUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr int menu_entries = 63;
constexpr int menu_columns = 9;
constexpr int menu_rows = 3;

// The frontend over a scene of the start screen, the dialog and a 63-entry "play_menu", the menu
// pushed and open; no device: nothing is drawn.
class bench_menu_screen_t {
public:
    bench_menu_screen_t() {
        kdr_global_data = &data;
        current_locale = &data;
        platform::reset_input_devices();
        platform::register_window_class({"bench menu screen", platform::default_window_procedure});
        create_input(platform::create_window({"bench menu screen", "bench", 0, 0, 0, 1280, 720}), false);
        std::string items;
        for (int i = 0; i < menu_entries; ++i)
            items += std::string(items.empty() ? "" : ", ") + R"("gui_menuitem_t": {"name": "e)" + std::to_string(i) +
                     R"(", "target_action": "go", "child": {)" + picture("title", 0, 0, 100, 30) + ", " +
                     picture("lock", 80, 0, 20, 20) + ", " + picture("glow", -4, -4, 108, 38) + ", " +
                     picture("mark", 0, 30, 100, 4) + "}}";
        scene = create_from_text(R"({"gui_scene_t": {"child": {"gui_elem_t": {"name": "start_screen"},
            "gui_elem_t": {"name": "dialog_box"}, "gui_menu_t": {"name": "play_menu", "number_of_columns": 9,
            "number_of_visible_rows": 3, "use_paging": true, "elements_x_first": 20, "elements_x_grid": 110,
            "elements_y_first": 100, "elements_y_grid": 50, "selection_fade_speed": 0.2, "child": {
            "gui_elem_t": {"name": "menuitems", "child": {)" +
                                 items + R"(}}, )" + picture("arrow_up", 600, 60, 30, 30) + ", " +
                                 picture("arrow_down", 600, 260, 30, 30) + "}}}}}");
        if (!scene)
            return;
        frontend_manager = cUI{};
        scene->activate(false);
        frontend_manager.Start();
        frontend_manager.Update();
        frontend_manager.PushScreen("start_screen", false);
        frontend_manager.PushScreen("play_menu", false);
        menu = dynamic_cast<cUIMenuScreen*>(frontend_manager.FindScreen("play_menu"));
        for (int i = 0; i < 40; ++i)
            frontend_manager.Update();
        ok = menu && menu->ItemCount() == menu_entries && menu->HasFocus() && !menu->transition_running;
    }
    ~bench_menu_screen_t() {
        release_frontend_bench(scene);
    }

    // The right arrow held, the mouse moved onto another visible entry.
    void feed() {
        ++updates;
        std::copy(std::begin(input->keyboard.keys), std::end(input->keyboard.keys), std::begin(input->keyboard.previous_keys));
        input->keyboard.keys[205] = 0x80;
        input->mouse.previous = input->mouse.current;
        input->mouse.current.x = (updates & 1) ? 3 : -3;
        const int slot = (updates * 7) % (menu_columns * menu_rows);
        input->mouse.cursor_x = int32_t(menu->open_x) + 20 + 110 * (slot % menu_columns) + 50;
        input->mouse.cursor_y = 100 + 50 * (slot / menu_columns) + 15 + 88;
    }
    // The menu's input and update.
    void menu_step() {
        frontend_manager.SendInput(menu);
        frontend_manager.UpdateScreen(menu);
    }
    // What the menu asks of its entries in one update, alone.
    void widgets_step() {
        const ui_input_t in = get_ui_input();
        menuitem_visual_t visual;
        visual.title_name = stringhash("title");
        visual.lock_name = stringhash("lock");
        visual.fade = 0.2f;
        for (int32_t i = 0; i < menu->ItemCount(); ++i) {
            gui_menuitem_t* item = menu->ItemAt(i);
            item->update_focus(i == menu->cursor);
            if (!item->is_visible())
                continue;
            visual.selected = i == menu->cursor;
            visual.selectable = true;
            visual.color = visual.selected ? float4{0, 0, 0, 1} : float4{0.6f, 0.6f, 0.6f, 0.18f};
            item->update_visuals(visual);
        }
        bool changed = false;
        if (gui_menuitem_t* item = menu->ItemAt(menu->cursor))
            item->handle_input(in, false, changed);
    }

    bool ok = false;
    int updates = 0;
    kdr_global_data_t data;
    entity_t* scene = nullptr;
    cUIMenuScreen* menu = nullptr;
};

void BM_MenuScreen(benchmark::State& state) {
    bench_menu_screen_t f;
    if (!f.ok) {
        state.SkipWithError("the menu is not open");
        return;
    }
    for (int i = 0; i < 200; ++i) {
        f.feed();
        f.menu_step();
    }
    std::vector<int32_t> seen(menu_entries, 0);
    double menu_total = 0, widgets_total = 0;
    for (auto _ : state) {
        f.feed();
        auto start = std::chrono::steady_clock::now();
        f.menu_step();
        const double menu = seconds_since(start);
        start = std::chrono::steady_clock::now();
        f.widgets_step();
        const double widgets = seconds_since(start);
        menu_total += menu;
        widgets_total += widgets;
        seen[size_t(f.menu->cursor)] = 1;
        state.SetIterationTime(menu);
    }
    size_t allocated = 0;
    {
        allocation_counter_t counter;
        for (int i = 0; i < 100; ++i) {
            f.feed();
            f.menu_step();
        }
        allocated = counter.bytes();
    }
    report_beside(state, "menu", menu_total, "widgets", widgets_total);
    state.counters["alloc_bytes"] = double(allocated);
    int32_t visited = 0;
    for (int32_t v : seen)
        visited += v;
    state.counters["entries_visited"] = double(visited);
}
BENCHMARK(BM_MenuScreen)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The screens around a stage over the HUD screen: the frontend over a scene of the start screen, the
// dialog, the HUD's root, the evaluation page (its nine texts and an arcade panel of three rank rows)
// and the in-game menu (eight entries); no device and no sound system.
class bench_stage_screens_t {
public:
    bench_stage_screens_t() {
        kdr_global_data = &data;
        current_locale = &data;
        data.game_mode = 0; // an arcade run: the rank rows count too
        data.score = 123456789;
        data.enemies_killed = 40;
        data.enemies_missed = 7;
        data.time_at_rank_level[0] = 70;
        data.time_at_rank_level[1] = 50;
        data.time_at_rank_level[2] = 30;
        data.evalscreen_element_fadetime = 0.05f;
        data.evalscreen_element_time = 0.2f;
        platform::reset_input_devices();
        platform::register_window_class({"bench stage screens", platform::default_window_procedure});
        create_input(platform::create_window({"bench stage screens", "bench", 0, 0, 0, 1280, 720}), false);
        std::string eval = R"("gui_elem_t": {"name": "label"})";
        for (const char* t : {"score_text", "hit_ratio_text", "hit_ratio_bonus_text", "penalties_text",
                              "penalties_bonus_text", "continues_text", "continues_bonus_text", "total_text", "grade_text"})
            eval += std::string(R"(, "gui_text_t": {"name": ")") + t + R"("})";
        eval += R"(, "gui_elem_t": {"name": "story_panel"}, "gui_elem_t": {"name": "arcade_panel", "child": {)";
        for (int i = 0; i < 3; ++i)
            eval += std::string(i ? ", " : "") +
                    R"("gui_elem_t": {"child": {"gui_text_t": {"name": "time_text"}, "gui_text_t": {"name": "score_text"}}})";
        eval += "}}";
        std::string items;
        for (const char* a : {"resume_game", "restart_stage", "restart_campaign", "restart_boss", "initialize_leaderboards",
                              "exit_to_mainmenu", "exit_game", "restart_stage_from_checkpoint"})
            items += std::string(items.empty() ? "" : ", ") + R"("gui_menuitem_t": {"target_action": ")" + a +
                     R"(", "child": {)" + picture("title", 0, 0, 200, 30) + "}}";
        scene = create_from_text(R"({"gui_scene_t": {"child": {"gui_elem_t": {"name": "start_screen"},
            "gui_elem_t": {"name": "dialog_box"}, "gui_elem_t": {"name": "game_screen"},
            "gui_elem_t": {"name": "evaluation_screen", "child": {)" + eval + R"(}},
            "gui_menu_t": {"name": "ingame_menu", "elements_x_first": 20, "elements_y_first": 100, "elements_y_grid": 40,
            "child": {"gui_elem_t": {"name": "menuitems", "child": {)" + items + "}}}}}}}");
        if (!scene)
            return;
        frontend_manager = cUI{};
        scene->activate(false);
        frontend_manager.Start();
        frontend_manager.Update();
        hud = frontend_manager.FindScreen("game_screen");
        frontend_manager.PushScreen("game_screen", false);
        ok = hud != nullptr;
    }
    ~bench_stage_screens_t() {
        release_frontend_bench(scene);
    }
    cUIScreen* open(const char* name) {
        frontend_manager.PushScreen(name, false);
        cUIScreen* s = frontend_manager.FindScreen(name);
        for (int i = 0; i < 200 && s && s->transition_running; ++i)
            frontend_manager.Update();
        return s && s->HasFocus() ? s : nullptr;
    }
    // The down arrow pressed every other update.
    void feed() {
        ++updates;
        std::copy(std::begin(input->keyboard.keys), std::end(input->keyboard.keys), std::begin(input->keyboard.previous_keys));
        input->keyboard.keys[208] = (updates & 1) ? 0x80 : 0;
    }

    bool ok = false;
    int updates = 0;
    kdr_global_data_t data;
    entity_t* scene = nullptr;
    cUIScreen* hud = nullptr;
};

// The case (its step) timed beside its baseline in the same iterations, after a warm-up; then what 100
// more steps allocate.
template <class Step, class Baseline>
void run_beside(benchmark::State& state, int warm, const char* name, Step step, const char* baseline_name,
                Baseline baseline) {
    for (int i = 0; i < warm; ++i)
        step();
    double total = 0, baseline_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        step();
        const double t = seconds_since(start);
        start = std::chrono::steady_clock::now();
        baseline();
        baseline_total += seconds_since(start);
        total += t;
        state.SetIterationTime(t);
    }
    size_t allocated = 0;
    {
        allocation_counter_t counter;
        for (int i = 0; i < 100; ++i)
            step();
        allocated = counter.bytes();
    }
    report_beside(state, name, total, baseline_name, baseline_total);
    state.counters["alloc_bytes"] = double(allocated);
}

// The case beside the HUD's update alone.
template <class Step>
void run_beside_hud(benchmark::State& state, cUIScreen* hud, int warm, const char* name, Step step) {
    run_beside(state, warm, name, step, "hud", [hud] { frontend_manager.UpdateScreen(hud); });
}

// BM_EvaluationCounting: the evaluation page counting its lines up (fade-ins, count-up texts, three
// rank rows), started again from its first line when all are shown; per iteration its input and
// update, and timed apart the HUD screen's update alone. "evaluation_us", "hud_us", "pct_of_frame"
// (budget: 0.1 ms, 0.6 %), "alloc_bytes" what 100 more updates allocate (budget: 0).
void BM_EvaluationCounting(benchmark::State& state) {
    bench_stage_screens_t f;
    auto* eval = f.ok ? dynamic_cast<cUIEvaluationScreen*>(f.open("evaluation_screen")) : nullptr;
    if (!eval || eval->lines.size() != 15) {
        state.SkipWithError("the evaluation is not counting");
        return;
    }
    auto step = [&] {
        if (eval->state == cUIEvaluationScreen::Waiting) {
            eval->state = cUIEvaluationScreen::LabelFadeIn;
            eval->timer = 0;
        }
        frontend_manager.SendInput(eval);
        frontend_manager.UpdateScreen(eval);
    };
    run_beside_hud(state, f.hud, 400, "evaluation", step);
}
BENCHMARK(BM_EvaluationCounting)->UseManualTime()->Unit(benchmark::kMicrosecond);

// BM_IngameMenuOverHud: the in-game menu open over the HUD, its cursor moving every other update; per
// iteration the menu's input and update and the held HUD's update, and timed apart the HUD's update
// alone. "menu_us", "hud_us", "pct_of_frame" (budget: 0.1 ms, 0.6 %), "alloc_bytes" (budget: 0).
void BM_IngameMenuOverHud(benchmark::State& state) {
    bench_stage_screens_t f;
    cUIScreen* menu = f.ok ? f.open("ingame_menu") : nullptr;
    if (!menu || !(frontend_manager.audio_pause_mask & ingame_menu_screen->pause_bit)) {
        state.SkipWithError("the in-game menu is not open over the HUD");
        return;
    }
    auto step = [&] {
        f.feed();
        frontend_manager.SendInput(menu);
        frontend_manager.UpdateScreen(menu);
        frontend_manager.UpdateScreen(f.hud);
    };
    run_beside_hud(state, f.hud, 200, "menu", step);
}
BENCHMARK(BM_IngameMenuOverHud)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr int32_t leaderboard_rows = 10;
constexpr int32_t leaderboard_records = 1000;

// A leaderboard service that answers every query at its next poll from a board of 1000 entries, each
// with a score and the run's details.
class bench_leaderboard_t : public cLeaderboard {
protected:
    int32_t SubmitPost() override { return leaderboard_pending; }
    void PollPost() override {}
    int32_t ClosePost() override { return 0; }
    int32_t ReadEntry(int32_t) override { return leaderboard_unavailable; }
    int32_t RequestEntries() override {
        waiting = true;
        return leaderboard_pending;
    }
    void PollQuery() override {
        if (!waiting)
            return;
        waiting = false;
        query.total = leaderboard_records;
        query.entries.clear();
        for (int32_t i = query.start; i < query.start + query.count && i < leaderboard_records; ++i) {
            cLeaderboardEntry e;
            e.name = "pilot" + std::to_string(i);
            e.rank = i + 1;
            e.columns = {cLeaderboardRow::UInt64(0, uint64_t(5'000'000'000) - uint64_t(i) * 997),
                         cLeaderboardRow::UInt64(1, uint64_t(i % 63))};
            query.entries.push_back(e);
        }
        query.own_index = -1;
        NotifyQuery(leaderboard_ok);
    }
    int32_t CloseQuery() override { return 0; }
    int32_t SubmitCancel() override { return 0; }

private:
    bool waiting = false;
};

// The frontend over a scene of the start screen, the dialog and the leaderboard screen (its menu of
// "do_query" and the three selectors, the filter, both panels and two tables of 10 rows, each row a
// highlight, rank, name, score, plane, pilot and gunner texts and the platform icons); no device. The
// screen is open in its results view over the first window of the global ranking.
class bench_leaderboard_screen_t {
public:
    bench_leaderboard_screen_t() {
        kdr_global_data = &data;
        current_locale = &data;
        platform::reset_input_devices();
        platform::register_window_class({"bench leaderboard", platform::default_window_procedure});
        create_input(platform::create_window({"bench leaderboard", "bench", 0, 0, 0, 1280, 720}), false);
        leaderboard_service = &service;
        std::string rows;
        for (int32_t r = 0; r < leaderboard_rows; ++r)
            rows += std::string(r ? ", " : "") + R"("gui_elem_t": {"child": {"gui_elem_t": {"name": "highlight"},
                "gui_text_t": {"name": "rank"}, "gui_text_t": {"name": "name"}, "gui_text_t": {"name": "score"},
                "gui_text_t": {"name": "plane_type"}, "gui_text_t": {"name": "character"},
                "gui_text_t": {"name": "gunner"}, "gui_elem_t": {"name": "platform", "child": {
                "gui_elem_t": {"name": "win32"}, "gui_elem_t": {"name": "x360"}}}}})";
        const std::string table = R"("gui_elem_t": {"child": {"gui_elem_t": {"name": "rows", "child": {)" + rows + "}}}}";
        std::string selectors;
        for (const char* name : {"game_mode_selector", "difficulty_selector", "stage_selector", "filter_selector"})
            selectors += std::string(R"(, "gui_menuitem_selector_t": {"name": ")") + name +
                         R"(", "child": {"gui_elem_t": {"name": "list_element"}, "gui_elem_t": {"name": "list_element"},
                             "gui_elem_t": {"name": "list_element"}, "gui_elem_t": {"name": "list_element"}}})";
        scene = create_from_text(R"({"gui_scene_t": {"child": {"gui_elem_t": {"name": "start_screen"},
            "gui_elem_t": {"name": "dialog_box"}, "gui_leaderboardscreen_t": {"name": "leaderboard_screen", "child": {
            "gui_elem_t": {"name": "menuitems", "child": {"gui_menuitem_t": {"name": "query", "target_action": "do_query",
            "child": {"gui_text_t": {"name": "title"}}}}})" + selectors + R"(,
            "gui_text_t": {"name": "total_records_num"}, "gui_text_t": {"name": "query_in_progress"},
            "gui_elem_t": {"name": "panels", "child": {"gui_elem_t": {}, "gui_elem_t": {}}},
            "gui_elem_t": {"name": "tables", "child": {)" + table + ", " + table + "}}}}}}}");
        if (!scene)
            return;
        frontend_manager = cUI{};
        scene->activate(false);
        frontend_manager.Start();
        frontend_manager.Update();
        frontend_manager.PushScreen("leaderboard_screen", false);
        screen = leaderboard_screen;
        for (int i = 0; i < 40; ++i)
            frontend_manager.Update();
        if (!screen || !screen->OnItemChosen(0, 0, stringhash("do_query"), get_ui_input()))
            return;
        frontend_manager.Update();
        service.Poll();
        ok = screen->view == cUILeaderboardScreen::view_results && screen->rows_per_page == leaderboard_rows &&
             screen->window_size == 5 * leaderboard_rows && screen->EntryCount() == screen->window_size;
    }
    ~bench_leaderboard_screen_t() {
        release_frontend_bench(scene);
        leaderboard_service = nullptr;
    }

    // One notch of the wheel, down the window to its last page and back up, never past the window.
    void feed() {
        const int32_t last = screen->window_size - screen->rows_per_page;
        if (screen->scroll >= last)
            down = false;
        else if (screen->scroll <= 0)
            down = true;
        input->mouse.previous = input->mouse.current;
        input->mouse.wheel = down ? -1 : 1;
    }
    // The screen's input and update.
    void screen_step() {
        frontend_manager.SendInput(screen);
        frontend_manager.UpdateScreen(screen);
    }
    // The same rows' texts written alone: rank, name, score and the run's three keys.
    void texts_step() {
        const cLeaderboardQuery& answer = service.query;
        const auto& table = screen->tables[size_t(screen->table)];
        for (int32_t r = 0; r < leaderboard_rows; ++r) {
            const cLeaderboardEntry& e = answer.entries[size_t(screen->scroll + r)];
            const cUILeaderboardScreen::cLeaderboardRowRefs& row = table.rows[size_t(r)];
            std::snprintf(buffer, sizeof buffer, "%d.", e.rank);
            set_element_text(row.rank.get(), buffer);
            set_element_text(row.name.get(), e.name.c_str());
            std::snprintf(buffer, sizeof buffer, "%" PRIu64, e.columns[0].AsUInt64());
            set_element_text(row.score.get(), buffer);
            set_element_text(row.plane_type.get(), "planetype:soprano:short");
            set_element_text(row.character.get(), "character:akyta_dryad:short");
            set_element_text(row.gunner.get(), "gunner:speed_up:name");
        }
    }

    bool ok = false;
    bool down = true;
    char buffer[32] = {};
    kdr_global_data_t data;
    bench_leaderboard_t service;
    entity_t* scene = nullptr;
    cUILeaderboardScreen* screen = nullptr;
};

// BM_LeaderboardResults: per iteration a notch of the wheel (down the first window of 50 to its last
// page, then back up), the screen's input and update, which moves the page by a row and fills its 10
// rows (rank, name, unsigned 64-bit score, plane, pilot and gunner, platform icon); then, timed apart
// in the same iteration, the same rows' texts written alone. "screen_us" is the screen, "texts_us" the
// texts alone, "x_texts" the screen over the texts, "pct_of_frame" the screen's share of a 16.7 ms
// frame (budget: 0.1 ms, 0.6 %), "alloc_bytes" what 100 more updates allocate (budget: 0), "rows_moved"
// the scroll steps taken (the warm-up's and the allocation count's among them).
void BM_LeaderboardResults(benchmark::State& state) {
    bench_leaderboard_screen_t f;
    if (!f.ok) {
        state.SkipWithError("the leaderboard results are not shown");
        return;
    }
    int64_t moved = 0;
    auto step = [&] {
        f.feed();
        const int32_t before = f.screen->scroll;
        f.screen_step();
        moved += f.screen->scroll != before;
    };
    run_beside(state, 200, "screen", step, "texts", [&] { f.texts_step(); });
    state.counters["rows_moved"] = double(moved);
    if (f.screen->view != cUILeaderboardScreen::view_results || f.screen->QueryBusy())
        state.SkipWithError("the view left the results or fetched");
}
BENCHMARK(BM_LeaderboardResults)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
