// The GUI overlay on the headless device.
//
// BM_GuiOverlay: one overlay draw of a GUI scene of 1,000 textured elements in four levels (8, 32,
// 160 and 800; every seventh one turned, two textures in turn), through the frame's own overlay pass
// (application_t::draw_overlay: the overlays by depth, each renderer in the "OPAQUE" layer, touch
// pointers and cursor). In the same iterations the baseline draws the same quads, precomputed,
// straight into the dynamic buffer with the same binds and draws (lock, copy, unlock, stream, texture,
// pass, one draw each). "baseline_us" is its time, "x_baseline" the overlay's time over it,
// "pct_of_frame" the overlay's share of a 16.7 ms frame (budget: 1 ms, 6 %). "walk_us" is each overlay
// renderer drawn in a layer that has no pass: the tree walk, placement and colour composition without
// vertices or device calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/entity.h"
#include "Core/scene_loader.h"
#include "Gui/gui_quad.h"
#include "Gui/gui_scene.h"
#include "Gui/gui_texture.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/draw_calls.h"
#include "Render/dynamic_vertexbuffer.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/shader_cache.h"
#include "Render/shader_constants.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "Render/vertex_streams.h"
#include "support/bench_application.h"
#include "support/bench_device.h"
#include "support/bench_entries.h"

namespace {

constexpr int element_count = 1000;

// Children of one element: five below the second level, four below the first; the top has eight.
std::string elements(int level, int& serial) {
    const int count = level == 0 ? 8 : level == 1 ? 4 : 5;
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int n = serial++;
        text += std::string(i ? ", " : "") + R"("gui_texture_t": {"texture_name": ")" +
                (n % 2 ? "textures/bench/a" : "textures/bench/b") + R"(", "width": 24, "height": 16, "pos": [)" +
                std::to_string(10 + n % 37) + ", " + std::to_string(8 + n % 23) + R"(, 0], "rotation": )" +
                (n % 7 == 0 ? "15" : "0") + R"(, "color": [1, 1, 1, 0.9])";
        if (level < 3)
            text += R"(, "child": {)" + elements(level + 1, serial) + "}";
        text += "}";
    }
    return text;
}

// A device with the GUI material and two textures, an application publishing the 1280 x 720 GUI
// size, and the scene of 1,000 elements, active.
class bench_gui_t {
    bench_device_t device_{true}; // first member: made first and released last

public:
    bench_gui_t() {
        ok = device_.ok;
        if (!ok)
            return;
        app = make_bench_gui_application();
        opaque = uint32_t(qor3d::layer_id("OPAQUE"));

        load_gui_materials({"guitexture.mtl"});
        material = qor3d::find_material("guitexture.mtl");
        for (const char* name : {"textures/bench/a", "textures/bench/b"}) {
            platform::dds_image_t image;
            image.width = image.height = 16;
            const std::vector<uint8_t> bytes = platform::dds_write(image);
            binary_stream_t stream;
            stream.open_memory(bytes.data(), uint32_t(bytes.size()));
            stringhash h(name);
            qor3d::load_texture(h, stream, 1);
        }

        int serial = 0;
        const std::string text = R"({"gui_scene_t": {"child": {)" + elements(0, serial) + "}}}";
        scene = create_from_text(text);
        ok = material && material->passes[opaque].complete() && scene && serial == element_count;
        if (ok)
            scene->activate(false);
    }
    ~bench_gui_t() {
        destroy_tree(scene);
        app.reset();
    }

    // Each overlay renderer in the layer, in the overlay's order.
    void walk(uint32_t layer) {
        for (const gui_overlay_t& o : app->gui_overlays)
            o.renderer->draw(layer);
    }

    bool ok = false;
    uint32_t opaque = 0;
    std::unique_ptr<application_t> app;
    qor3d::material_t* material = nullptr;
    entity_t* scene = nullptr;
};

// One recorded quad: its four vertices and its texture.
struct precomputed_quad_t {
    gui_vertex_t vertices[4];
    platform::gpu_base_texture_t* texture = nullptr;
};

void BM_GuiOverlay(benchmark::State& state) {
    bench_gui_t gui;
    if (!gui.ok) {
        state.SkipWithError("no device or no scene");
        return;
    }
    platform::gpu_device_t& d = *qorrender::device();

    // The quads of one overlay draw, read back from the dynamic buffer.
    std::vector<precomputed_quad_t> quads;
    qorrender::begin_frame();
    d.start_recording();
    gui.app->draw_overlay();
    d.stop_recording();
    const uint8_t* bytes = qorrender::dynamic_vertexbuffer()->buffer->bytes();
    for (const platform::gpu_draw_record_t& r : d.recorded_draws()) {
        precomputed_quad_t q;
        std::memcpy(q.vertices, bytes + r.streams[0].offset, sizeof q.vertices);
        q.texture = r.textures[0] == qor3d::find_texture("textures/bench/a")->texture->id()
                        ? qor3d::find_texture("textures/bench/a")->texture.get()
                        : qor3d::find_texture("textures/bench/b")->texture.get();
        quads.push_back(q);
    }
    qorrender::end_frame(true);
    if (quads.size() != size_t(element_count)) {
        state.SkipWithError("the overlay did not draw every element");
        return;
    }

    const uint32_t diffuse = qorrender::register_sampler("QOR_TEXTURE_DIFFUSE", 1);
    const uint32_t no_pass = uint32_t(qor3d::layer_id("BENCH_GUI_NO_PASS"));
    vertexbuffer_t record;
    gui_create_vertex_record(record);
    double overlay_total = 0, baseline_total = 0, walk_total = 0;
    for (auto _ : state) {
        qorrender::begin_frame();
        auto start = std::chrono::steady_clock::now();
        gui.app->draw_overlay();
        const double overlay = seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (const precomputed_quad_t& q : quads) {
            uint8_t* memory = record.lock(sizeof q.vertices);
            if (!memory)
                break;
            std::memcpy(memory, q.vertices, sizeof q.vertices);
            record.unlock();
            qorrender::reset_vertex_streams();
            qorrender::set_vertex_stream(record);
            qorrender::set_texture(diffuse, q.texture, nullptr);
            qor3d::apply_material_pass(gui.material->passes[gui.opaque]);
            qorrender::draw_quads(1);
        }
        const double baseline = seconds_since(start);

        start = std::chrono::steady_clock::now();
        gui.walk(no_pass);
        const double walk = seconds_since(start);
        qorrender::end_frame(true);

        overlay_total += overlay;
        baseline_total += baseline;
        walk_total += walk;
        state.SetIterationTime(overlay);
    }
    const double n = double(state.iterations());
    state.counters["baseline_us"] = baseline_total / n * 1e6;
    state.counters["walk_us"] = walk_total / n * 1e6;
    state.counters["x_baseline"] = overlay_total / baseline_total;
    state.counters["pct_of_frame"] = overlay_total / n / bench_frame_seconds * 100.0;
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        state.SkipWithError("the device refused a call");
}
BENCHMARK(BM_GuiOverlay)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
