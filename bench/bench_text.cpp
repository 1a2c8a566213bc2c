// Glyph lookup and one-line texts on the headless device.
//
// BM_FindGlyph: font_t::find_glyph over a 3,000-glyph table (Latin, then CJK codes with gaps) for
// 4,096 codes of the table in a scattered order. In the same iterations the baseline looks the same
// codes up with std::lower_bound over the same table. "ns_per_lookup" is find_glyph's time per code,
// "baseline_ns" the baseline's, "x_baseline" the ratio.
//
// BM_DrawTexts: one frame's draw of 200 text elements of 40 glyphs each (8,000 quads) in the "OPAQUE"
// layer, through the GUI draw recursion from a parent element, each text decoded, looked up and
// written again as it is every frame. In the same iterations the baseline draws the same quads,
// precomputed, straight into the dynamic buffer with the same binds (lock, copy, unlock, stream,
// texture, pass, one draw of 40 quads per text). "baseline_us" is its time, "x_baseline" the texts'
// time over it, "pct_of_frame" the texts' share of a 16.7 ms frame (budget: 1 ms, 6 %).
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "Gui/font.h"
#include "Gui/font_file.h"
#include "Gui/gui_quad.h"
#include "Gui/gui_text.h"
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

constexpr size_t table_size = 3000;
constexpr size_t lookups = 4096;
constexpr int text_count = 200;
constexpr int glyphs_per_text = 40;

std::vector<glyph_t> glyph_table() {
    std::vector<glyph_t> glyphs;
    for (uint32_t c = 0x20; c < 0x7F; ++c)
        glyphs.push_back({0.01f * float(c % 97), 0.5f, 0.02f, 0.03f, 0, 0, 0.02f, c});
    for (uint32_t c = 0x4E00; glyphs.size() < table_size; c += 1 + c % 3)
        glyphs.push_back({0.3f, 0.1f, 0.03f, 0.03f, 0, 0, 0.03f, c});
    return glyphs;
}

void BM_FindGlyph(benchmark::State& state) {
    font_t font;
    font.glyphs = glyph_table();
    std::vector<uint32_t> codes(lookups);
    uint32_t seed = 1;
    for (uint32_t& c : codes) {
        seed = seed * 1103515245u + 12345u;
        c = font.glyphs[(seed >> 8) % font.glyphs.size()].code;
    }
    double find_total = 0, baseline_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (uint32_t c : codes)
            benchmark::DoNotOptimize(font.find_glyph(c));
        const double find = seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (uint32_t c : codes) {
            auto it = std::lower_bound(font.glyphs.begin(), font.glyphs.end(), c,
                                       [](const glyph_t& g, uint32_t code) { return g.code < code; });
            const glyph_t* g = it != font.glyphs.end() && it->code == c ? &*it : nullptr;
            benchmark::DoNotOptimize(g);
        }
        const double baseline = seconds_since(start);
        find_total += find;
        baseline_total += baseline;
        state.SetIterationTime(find);
    }
    const double n = double(state.iterations()) * double(lookups);
    state.counters["ns_per_lookup"] = find_total / n * 1e9;
    state.counters["baseline_ns"] = baseline_total / n * 1e9;
    state.counters["x_baseline"] = find_total / baseline_total;
}
BENCHMARK(BM_FindGlyph)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A device with the text material, a 3,000-glyph font with its texture, an application publishing
// the 1280 x 720 GUI size, and a parent element holding the 200 texts, active.
class bench_texts_t {
    bench_device_t device_{true}; // first member: made first and released last

public:
    bench_texts_t() {
        ok = device_.ok;
        if (!ok)
            return;
        app = make_bench_gui_application();
        opaque = uint32_t(qor3d::layer_id("OPAQUE"));

        load_gui_materials({"font.mtl"});
        material = qor3d::find_material("font.mtl");

        platform::dds_image_t image;
        image.width = image.height = 512;
        const std::vector<uint8_t> dds = platform::dds_write(image);
        binary_stream_t stream;
        stream.open_memory(dds.data(), uint32_t(dds.size()));
        stringhash name("fonts/bench");
        qor3d::load_texture(name, stream, 0);
        font_file_t file;
        file.layout = font_layout::raw0;
        file.normaliser = 512;
        file.glyph_scale = 512;
        file.padding = 0.001f;
        file.glyphs = glyph_table();
        const std::vector<uint8_t> bytes = font_file_write(file);
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        font_load_from_package(name, stream, 0);

        std::string children;
        for (int i = 0; i < text_count; ++i) {
            std::string line;
            for (int g = 0; g < glyphs_per_text; ++g)
                line += char('A' + (i * 7 + g * 3) % 58); // letters and the punctuation between them
            std::replace(line.begin(), line.end(), '\\', '/');
            std::replace(line.begin(), line.end(), '"', '\'');
            children += std::string(i ? ", " : "") + R"("gui_text_t": {"font": "fonts/bench", "text": ")" + line +
                        R"(", "pos": [)" + std::to_string(20 + i % 4 * 300) + ", " + std::to_string(20 + i / 4 * 13) +
                        R"(, 0], "alignment": )" + std::to_string(i % 3) + "}";
        }
        root = create_from_text(R"({"gui_elem_t": {"child": {)" + children + "}}}");
        ok = material && material->passes[opaque].complete() && root && font_find("fonts/bench") &&
             font_find("fonts/bench")->glyphs.size() == table_size;
        if (ok)
            root->activate(false);
    }
    ~bench_texts_t() {
        destroy_tree(root);
        font_system_shutdown();
        app.reset();
    }

    bool ok = false;
    uint32_t opaque = 0;
    std::unique_ptr<application_t> app;
    qor3d::material_t* material = nullptr;
    entity_t* root = nullptr;
};

void BM_DrawTexts(benchmark::State& state) {
    bench_texts_t texts;
    if (!texts.ok) {
        state.SkipWithError("no device, font or texts");
        return;
    }
    platform::gpu_device_t& d = *qorrender::device();
    auto* root = static_cast<gui_elem_t*>(texts.root);
    const float4 white{1, 1, 1, 1};

    // The quads of one frame's draw, read back from the dynamic buffer, one block per text.
    std::vector<std::vector<gui_vertex_t>> blocks;
    qorrender::begin_frame();
    d.start_recording();
    root->draw(texts.opaque, 0, 0, 0, white);
    d.stop_recording();
    const uint8_t* bytes = qorrender::dynamic_vertexbuffer()->buffer->bytes();
    size_t quads = 0;
    for (const platform::gpu_draw_record_t& r : d.recorded_draws()) {
        const uint32_t count = r.primitive_count / 2;
        std::vector<gui_vertex_t> block(count * 4);
        std::memcpy(block.data(), bytes + r.streams[0].offset, block.size() * sizeof(gui_vertex_t));
        blocks.push_back(std::move(block));
        quads += count;
    }
    qorrender::end_frame(true);
    if (blocks.size() != size_t(text_count) || quads != size_t(text_count * glyphs_per_text)) {
        state.SkipWithError("the texts did not draw every glyph");
        return;
    }

    const uint32_t diffuse = qorrender::register_sampler("QOR_TEXTURE_DIFFUSE", 1);
    platform::gpu_base_texture_t* texture = font_find("fonts/bench")->texture.get();
    vertexbuffer_t record;
    gui_create_vertex_record(record);
    double texts_total = 0, baseline_total = 0;
    for (auto _ : state) {
        qorrender::begin_frame();
        auto start = std::chrono::steady_clock::now();
        root->draw(texts.opaque, 0, 0, 0, white);
        const double drawn = seconds_since(start);

        start = std::chrono::steady_clock::now();
        for (const std::vector<gui_vertex_t>& block : blocks) {
            const uint32_t size = uint32_t(block.size() * sizeof(gui_vertex_t));
            uint8_t* memory = record.lock(size);
            if (!memory)
                break;
            std::memcpy(memory, block.data(), size);
            record.unlock();
            qorrender::reset_vertex_streams();
            qorrender::set_vertex_stream(record);
            qorrender::set_texture(diffuse, texture, nullptr);
            qor3d::apply_material_pass(texts.material->passes[texts.opaque]);
            qorrender::draw_quads(uint32_t(block.size() / 4));
        }
        const double baseline = seconds_since(start);
        qorrender::end_frame(true);

        texts_total += drawn;
        baseline_total += baseline;
        state.SetIterationTime(drawn);
    }
    const double n = double(state.iterations());
    state.counters["baseline_us"] = baseline_total / n * 1e6;
    state.counters["x_baseline"] = texts_total / baseline_total;
    state.counters["pct_of_frame"] = texts_total / n / bench_frame_seconds * 100.0;
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        state.SkipWithError("the device refused a call");
}
BENCHMARK(BM_DrawTexts)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
