// The multi-line text box on the headless device.
//
// BM_FormatterLayout/N: set_text and the layout of a text of 20,000 characters with markup (bold words,
// size steps, line breaks and a text-database insertion) in a 1,000-pixel box, in font N: 0 a legacy grid
// font, 1 a "RAW0" Latin font, 2 a 3,000-glyph "RAW0" CJK font laid out in Japanese with per-character
// breaking. It runs on the frame that changes the text: "pct_of_frame" is its share of a 16.7 ms frame
// (budget: a quarter of a frame, 4.2 ms).
//
// BM_FormatterDrawScrolled/N: one frame's draw of the same laid-out text in a 544-pixel box scrolled to
// its middle, where only the runs in the window are written. In the same iterations the same text is
// drawn whole from a box that holds it all; "whole_us" is that draw's time and "x_culled" how many times
// longer it takes than the scrolled one. "pct_of_frame" is the scrolled draw's share of a 16.7 ms frame
// (budget: 0.3 ms, 2 %).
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
#include "Core/text_database.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/font.h"
#include "Gui/font_file.h"
#include "Gui/gui_textformatter.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/device.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/shader_cache.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "support/bench_application.h"
#include "support/bench_device.h"
#include "support/bench_entries.h"

namespace {

constexpr size_t text_characters = 20000;
const char* const font_names[3] = {"fonts/bench_grid", "fonts/bench_latin", "fonts/bench_cjk"};

void load_font(const char* name, const font_file_t& file) {
    platform::dds_image_t image;
    image.width = image.height = 512;
    const std::vector<uint8_t> dds = platform::dds_write(image);
    binary_stream_t stream;
    stream.open_memory(dds.data(), uint32_t(dds.size()));
    stringhash h(name);
    qor3d::load_texture(h, stream, 0);
    const std::vector<uint8_t> bytes = font_file_write(file);
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    font_load_from_package(name, stream, 0);
}

// 32 x 32 cells from ' ' on, 14 to 23 texels wide: about 18 pixels at size 2, lines of 24.
font_file_t grid_font() {
    font_file_t f;
    f.layout = font_layout::grid;
    f.texture_width = f.texture_height = 512;
    f.cell_width = f.cell_height = 32;
    f.first_code = 32;
    for (size_t c = 0; c < 256; ++c)
        f.widths[c] = uint8_t(14 + c % 10);
    return f;
}

// CJK codes with gaps, as many as the CJK font holds besides ASCII and two punctuation marks.
std::vector<uint32_t> cjk_codes() {
    std::vector<uint32_t> codes;
    for (uint32_t c = 0x4E00; codes.size() < 3000 - 95 - 2; c += 1 + c % 3)
        codes.push_back(c);
    return codes;
}

// Printable ASCII of about 10 pixels, then (for the CJK font) the Japanese punctuation and CJK codes
// with gaps up to 3,000 glyphs of 22 pixels; lines of 24 pixels.
font_file_t raw0_font(bool cjk) {
    font_file_t f;
    f.layout = font_layout::raw0;
    f.normaliser = f.glyph_scale = 512;
    f.line_height = 24.0f / 512.0f;
    for (uint32_t c = 0x20; c < 0x7F; ++c)
        f.glyphs.push_back({0.01f * float(c % 97), 0.5f, 0.02f, 0.04f, 0, 0, (8.0f + float(c % 5)) / 512.0f, c});
    if (cjk) {
        f.glyphs.push_back({0.9f, 0.9f, 0.04f, 0.04f, 0, 0, 22.0f / 512.0f, 0x3001});
        f.glyphs.push_back({0.9f, 0.8f, 0.04f, 0.04f, 0, 0, 22.0f / 512.0f, 0x3002});
        for (uint32_t c : cjk_codes())
            f.glyphs.push_back({0.3f, 0.1f, 0.04f, 0.04f, 0, 0, 22.0f / 512.0f, c});
    }
    return f;
}

void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// 20,000 characters in words (Latin) or phrases (CJK) with a bold word every 9, a size step every 23, a
// paragraph break every 40 and one insertion in the middle.
std::string bench_text(bool cjk) {
    const std::vector<uint32_t> codes = cjk_codes();
    std::string out;
    uint32_t seed = 7;
    size_t characters = 0;
    for (size_t word = 0; characters < text_characters; ++word) {
        seed = seed * 1103515245u + 12345u;
        const size_t length = 3 + (seed >> 16) % 7;
        if (word % 9 == 4)
            out += "<b>";
        if (word % 23 == 11)
            out += "<s+>";
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            append_utf8(out, cjk ? codes[(seed >> 16) % codes.size()] : 'a' + (seed >> 16) % 26);
        }
        characters += length;
        if (word % 9 == 4)
            out += "<b->";
        if (word % 23 == 11)
            out += "<s>";
        if (cjk)
            append_utf8(out, word % 5 == 4 ? 0x3002 : 0x3001);
        else
            out += word % 5 == 4 ? ". " : " ";
        characters += 1;
        if (word % 40 == 39)
            out += "<n>";
        if (word == 1500)
            out += "<k/bench:insert>";
    }
    return out;
}

// A device with the text material and the three fonts, an application publishing the 1280 x 720 GUI
// size, global data (Japanese for the CJK font) and the inserted text in both languages.
class bench_formatter_t {
    bench_device_t device_{true}; // first member: made first and released last

public:
    bench_formatter_t() {
        ok = device_.ok;
        if (!ok)
            return;
        app = make_bench_gui_application();
        opaque = uint32_t(qor3d::layer_id("OPAQUE"));
        kdr_global_data = &data;

        load_gui_materials({"font.mtl"});
        const qor3d::material_t* material = qor3d::find_material("font.mtl");

        load_font(font_names[0], grid_font());
        load_font(font_names[1], raw0_font(false));
        load_font(font_names[2], raw0_font(true));
        for (int language : {0, 8})
            text_database.tables[language][stringhash("bench:insert").value] = "<b>inserted<b-> words <s++>big<s>";
        ok = material && material->passes[opaque].complete() && font_find(font_names[0]) &&
             font_find(font_names[1]) && font_find(font_names[2])->glyphs.size() == 3000;
    }
    ~bench_formatter_t() {
        for (entity_t* e : boxes)
            destroy_tree(e);
        text_database.clear();
        kdr_global_data = nullptr;
        font_system_shutdown();
        app.reset();
    }

    // An active text box in font n (its bold font is the same face), the language set for it.
    gui_textformatter_t* box(int n, float height) {
        data.language_index = n == 2 ? 8 : 0;
        entity_t* e = create_from_text(std::string(R"({"gui_textformatter_t": {"font": ")") + font_names[n] +
                                       R"(", "font_bold": ")" + font_names[n] + R"(", "width": 1000, "height": )" +
                                       std::to_string(height) + "}}");
        if (!e)
            return nullptr;
        boxes.push_back(e);
        e->activate(false);
        return static_cast<gui_textformatter_t*>(e);
    }

    bool ok = false;
    uint32_t opaque = 0;
    std::unique_ptr<application_t> app;
    kdr_global_data_t data;
    std::vector<entity_t*> boxes;
};

void BM_FormatterLayout(benchmark::State& state) {
    bench_formatter_t bench;
    if (!bench.ok) {
        state.SkipWithError("no device, material or fonts");
        return;
    }
    const int n = int(state.range(0));
    gui_textformatter_t* t = bench.box(n, 544);
    const std::string text = bench_text(n == 2);
    t->set_text(text.c_str());
    t->update_layout();
    size_t laid = 0;
    for (const gui_font_batch_t& b : t->get_layout().batches)
        laid += b.count;
    if (laid < text_characters * 3 / 4) { // spaces take no glyph
        state.SkipWithError("the text did not lay out");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        t->set_text(text.c_str());
        t->update_layout();
        benchmark::DoNotOptimize(t->get_layout().runs.data());
        const double elapsed = seconds_since(start);
        total += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["glyphs"] = double(laid);
    state.counters["runs"] = double(t->get_layout().runs.size());
    state.counters["height_px"] = double(t->get_text_height());
    state.counters["pct_of_frame"] = total / double(state.iterations()) / bench_frame_seconds * 100.0;
}
BENCHMARK(BM_FormatterLayout)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FormatterDrawScrolled(benchmark::State& state) {
    bench_formatter_t bench;
    if (!bench.ok) {
        state.SkipWithError("no device, material or fonts");
        return;
    }
    const int n = int(state.range(0));
    const std::string text = bench_text(n == 2);
    gui_textformatter_t* scrolled = bench.box(n, 544);
    scrolled->set_text(text.c_str());
    const float range = scrolled->get_scroll_range();
    scrolled->set_scroll(range * 0.5f);
    gui_textformatter_t* whole = bench.box(n, 544);
    whole->set_text(text.c_str());
    whole->set_height(whole->get_text_height() + 1.0f);
    whole->update_layout();
    if (!(range > 544.0f) || whole->get_scroll_range() != 0.0f) {
        state.SkipWithError("the text is not taller than two boxes");
        return;
    }
    platform::gpu_device_t& d = *qorrender::device();
    const float4 white{1, 1, 1, 1};

    // Glyph counts written by each draw, from one recorded frame.
    const auto quads_of = [&](gui_textformatter_t* t) {
        qorrender::begin_frame();
        d.start_recording();
        t->draw(bench.opaque, 100, 100, 0, white);
        d.stop_recording();
        uint64_t quads = 0;
        for (const platform::gpu_draw_record_t& r : d.recorded_draws())
            quads += r.primitive_count / 2;
        qorrender::end_frame(true);
        return quads;
    };
    const uint64_t scrolled_quads = quads_of(scrolled), whole_quads = quads_of(whole);
    if (scrolled_quads == 0 || whole_quads <= scrolled_quads) {
        state.SkipWithError("the draws wrote nothing or culled nothing");
        return;
    }

    double scrolled_total = 0, whole_total = 0;
    for (auto _ : state) {
        qorrender::begin_frame();
        auto start = std::chrono::steady_clock::now();
        scrolled->draw(bench.opaque, 100, 100, 0, white);
        const double part = seconds_since(start);
        qorrender::end_frame(true);

        qorrender::begin_frame();
        start = std::chrono::steady_clock::now();
        whole->draw(bench.opaque, 100, 100, 0, white);
        const double all = seconds_since(start);
        qorrender::end_frame(true);

        scrolled_total += part;
        whole_total += all;
        state.SetIterationTime(part);
    }
    const double iterations = double(state.iterations());
    state.counters["quads"] = double(scrolled_quads);
    state.counters["whole_quads"] = double(whole_quads);
    state.counters["whole_us"] = whole_total / iterations * 1e6;
    state.counters["x_culled"] = whole_total / scrolled_total;
    state.counters["pct_of_frame"] = scrolled_total / iterations / bench_frame_seconds * 100.0;
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        state.SkipWithError("the device refused a call");
}
BENCHMARK(BM_FormatterDrawScrolled)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
