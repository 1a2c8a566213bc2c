// A full menu screen on the headless device.
//
// BM_MenuFrame: one frame of a menu screen as the menu screen will drive it: a GUI scene with 24 menu
// items (8 check boxes, 8 selectors of three choices, 8 sliders), each with a title text, a lock, two
// arrows and two decorations besides the children of its kind, and a help line of 6 zones, each a
// button picture with a text label. Per frame: update_focus and update_visuals of every item (the
// selection moving down the menu), handle_input of the selected item with the right arrow held (the
// auto-repeat runs), the help line's get_button_under_mouse with a fresh click on its last zone, and
// the frame's own overlay pass (application_t::draw_overlay: the overlays by depth, each renderer in
// the "OPAQUE" layer). In the same iterations the overlay pass runs alone. Each of the two runs in a
// device frame of its own after the same untimed overlay draw, so neither finds the other's work in
// the caches. "frame_us" is the whole frame's work, "draw_alone_us" the draw alone, "items_us" the
// frame less the draw alone, "items_share_pct" the items' share of the frame's work, and
// "pct_of_frame" the frame's work as a share of a 16.7 ms frame (budget: 1 ms, 6 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/entity.h"
#include "Core/scene_loader.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/gui_helpline.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/Widgets/gui_menuitem_selector.h"
#include "Gui/font.h"
#include "Gui/font_file.h"
#include "Gui/gui_scene.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Window/window.h"
#include "Render/material.h"
#include "Render/shader_cache.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "support/bench_application.h"
#include "support/bench_device.h"
#include "support/bench_entries.h"

namespace {

constexpr int items_per_kind = 8;
constexpr int helpline_zones = 6;

void load_texture(const char* name, uint32_t size) {
    platform::dds_image_t image;
    image.width = image.height = size;
    const std::vector<uint8_t> bytes = platform::dds_write(image);
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    stringhash h(name);
    qor3d::load_texture(h, stream, 0);
}

std::string texture(const char* name, int x, int y, int w, int h) {
    return std::string(R"("gui_texture_t": {"name": ")") + name + R"(", "texture_name": "textures/bench/menu", "pos": [)" +
           std::to_string(x) + ", " + std::to_string(y) + R"(, 0], "width": )" + std::to_string(w) +
           R"(, "height": )" + std::to_string(h) + "}";
}

std::string text(const char* name, const std::string& line, int x, int y) {
    return std::string(R"("gui_text_t": {"name": ")") + name + R"(", "font": "fonts/bench", "text": ")" + line +
           R"(", "pos": [)" + std::to_string(x) + ", " + std::to_string(y) + R"(, 0]})";
}

// One item: the shared children, then those of its kind.
std::string item(int i) {
    const int kind = i % 3;
    const char* cls = kind == 0 ? "gui_menuitem_checkbox_t" : kind == 1 ? "gui_menuitem_selector_t" : "gui_menuitem_slider_t";
    std::string children = text("title", "Menu entry number " + std::to_string(i), 0, 0) + ", " +
                           texture("lock", -30, 0, 24, 24) + ", " + texture("arrow", 300, 0, 16, 24) + ", " +
                           texture("arrow", 500, 0, 16, 24) + ", " + texture("glow", -10, -4, 620, 32) + ", " +
                           texture("bar", 0, 26, 600, 2);
    if (kind == 0)
        children += ", " + texture("checked", 400, 0, 24, 24) + ", " + texture("unchecked", 400, 0, 24, 24);
    else if (kind == 1)
        for (const char* choice : {"Low", "Medium", "High"})
            children += ", " + text("list_element", choice, 340, 0);
    else
        children += ", " + texture("slide_area", 320, 8, 180, 8) + ", " + texture("slide", 320, 4, 8, 16);
    std::string properties = kind == 2 ? R"("value_max": 100, "value_step": 1, "slide_posx_min": 320, "slide_posx_max": 500, )" : "";
    return std::string("\"") + cls + R"(": {"pos": [200, )" + std::to_string(60 + i * 18) + ", 0], " + properties +
           R"("child": {)" + children + "}}";
}

std::string help_line() {
    std::string zones;
    for (int i = 0; i < helpline_zones; ++i)
        zones += std::string(i ? ", " : "") + R"("gui_helpline_element_t": {"button": )" + std::to_string(12 + i % 4) +
                 R"(, "pos": [)" + std::to_string(i * 150) + R"(, 0, 0], "width": 140, "height": 28, "child": {)" +
                 texture("picture", 0, 0, 28, 28) + ", " + text("label", "Action " + std::to_string(i), 34, 20) + "}}";
    return R"("gui_helpline_t": {"name": "helpline", "pos": [300, 500, 0], "child": {
                "gui_elem_t": {"name": "xb1"},
                "gui_elem_t": {"name": "win32", "child": {
                    "gui_helpline_language_selector_t": {"language": 0, "child": {)" + zones + R"(}}}},
                "gui_elem_t": {"name": "all"}}})";
}

// A device with the GUI and font materials, a texture, a font, an application publishing the
// 1280 x 720 GUI size, the input object, the game data and the menu scene, active.
class bench_menu_t {
    bench_device_t device_{true}; // first member: made first and released last

public:
    bench_menu_t() {
        ok = device_.ok;
        if (!ok)
            return;
        app = make_bench_gui_application();
        kdr_global_data = &data;

        load_gui_materials({"guitexture.mtl", "font.mtl"});
        load_texture("textures/bench/menu", 16);
        load_texture("fonts/bench", 256);
        font_file_t file;
        file.layout = font_layout::raw0;
        file.normaliser = 256;
        file.glyph_scale = 256;
        file.padding = 0.001f;
        for (uint32_t c = 0x20; c < 0x7F; ++c)
            file.glyphs.push_back({0.01f * float(c % 90), 0.5f, 0.03f, 0.05f, 0, 0, 0.03f, c});
        const std::vector<uint8_t> bytes = font_file_write(file);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        font_load_from_package("fonts/bench", stream, 0);

        platform::reset_input_devices();
        platform::register_window_class({"bench menu", platform::default_window_procedure});
        create_input(platform::create_window({"bench menu", "bench", 0, 0, 0, 1280, 720}), false);

        std::string items;
        for (int i = 0; i < 3 * items_per_kind; ++i)
            items += std::string(i ? ", " : "") + item(i);
        scene = create_from_text(R"({"gui_scene_t": {"child": {"gui_menu_t": {"child": {
            "gui_elem_t": {"name": "menuitems", "child": {)" + items + "}}}}, " + help_line() + "}}}");
        if (!scene) {
            ok = false;
            return;
        }
        scene->activate(false);
        for (entity_t* e = scene->find_by_name("menuitems")->first_child; e; e = e->next_sibling) {
            auto* m = static_cast<gui_menuitem_t*>(e);
            m->index = int32_t(menu.size());
            m->reset();
            menu.push_back(m);
        }
        line = static_cast<gui_helpline_t*>(scene->find_by_name("helpline"));
        ok = menu.size() == size_t(3 * items_per_kind) && line && font_find("fonts/bench") &&
             qor3d::find_material("font.mtl") && qor3d::find_material("guitexture.mtl");
    }
    ~bench_menu_t() {
        destroy_tree(scene);
        destroy_input();
        platform::reset_input_devices();
        font_system_shutdown();
        kdr_global_data = nullptr;
        app.reset();
    }

    // The menu screen's work of one update with `selected` the selected item, then the draw.
    void frame(int selected, int32_t& button_out) {
        menuitem_visual_t visual;
        visual.title_name = name_hash("title");
        visual.lock_name = name_hash("lock");
        visual.fade = 0.2f;
        for (gui_menuitem_t* m : menu)
            m->update_focus(m->index == selected);
        for (gui_menuitem_t* m : menu) {
            visual.selected = m->index == selected;
            visual.selectable = m->is_selectable();
            visual.color = visual.selected ? float4{0, 0, 0, 1} : float4{0.6f, 0.6f, 0.6f, 1};
            m->update_visuals(visual);
        }
        const ui_input_t in = get_ui_input();
        bool changed = false;
        benchmark::DoNotOptimize(menu[size_t(selected)]->handle_input(in, false, changed));
        bool clicked = false;
        benchmark::DoNotOptimize(line->get_button_under_mouse(in, button_out, clicked));
        app->draw_overlay();
    }

    bool ok = false;
    std::unique_ptr<application_t> app;
    kdr_global_data_t data;
    entity_t* scene = nullptr;
    std::vector<gui_menuitem_t*> menu;
    gui_helpline_t* line = nullptr;
};

void BM_MenuFrame(benchmark::State& state) {
    bench_menu_t m;
    if (!m.ok) {
        state.SkipWithError("no device, font or menu");
        return;
    }
    platform::gpu_device_t& d = *qorrender::device();

    // The right arrow held throughout; a fresh click on the last help-line zone in every frame
    // (the zones sit at x 300 + 150 i, y 500 of the 544-high space: 588 in the 720-high picture).
    input->keyboard.keys[205] = 0x80;
    input->keyboard.previous_keys[205] = 0x80;
    input->mouse.cursor_x = 300 + 150 * (helpline_zones - 1) + 70;
    input->mouse.cursor_y = 500 + 10 + 88;
    input->mouse.current.buttons[0] = 1;
    input->mouse.previous.buttons[0] = 0;

    // The frame must draw every item and find the zone.
    int32_t button = -1;
    qorrender::begin_frame();
    d.start_recording();
    m.frame(0, button);
    d.stop_recording();
    const size_t draws = d.recorded_draws().size();
    qorrender::end_frame(true);
    if (button != 12 + (helpline_zones - 1) % 4 || draws < size_t(3 * items_per_kind)) {
        state.SkipWithError("the menu did not draw or the click found no zone");
        return;
    }

    double frame_total = 0, draw_total = 0;
    int selected = 0, frames = 0;
    for (auto _ : state) {
        if (++frames % 20 == 0)
            selected = (selected + 1) % int(m.menu.size());
        qorrender::begin_frame();
        m.app->draw_overlay();
        auto start = std::chrono::steady_clock::now();
        m.frame(selected, button);
        const double frame = seconds_since(start);
        qorrender::end_frame(true);

        qorrender::begin_frame();
        m.app->draw_overlay();
        start = std::chrono::steady_clock::now();
        m.app->draw_overlay();
        const double draw = seconds_since(start);
        qorrender::end_frame(true);

        frame_total += frame;
        draw_total += draw;
        state.SetIterationTime(frame);
    }
    const double n = double(state.iterations());
    state.counters["frame_us"] = frame_total / n * 1e6;
    state.counters["draw_alone_us"] = draw_total / n * 1e6;
    state.counters["items_us"] = (frame_total - draw_total) / n * 1e6;
    state.counters["items_share_pct"] = (frame_total - draw_total) / frame_total * 100.0;
    state.counters["pct_of_frame"] = frame_total / n / bench_frame_seconds * 100.0;
    state.counters["draws"] = double(draws);
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        state.SkipWithError("the device refused a call");
}
BENCHMARK(BM_MenuFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
