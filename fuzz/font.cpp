// Font glyph tables: the bytes as a dat entry through font_load_from_package on a headless render device,
// once as they stand under a name with a colour texture and once through a swapping stream under a
// name with a one-channel texture, at a level of 1 to 3, then released with the level. The font must
// exist with its texture; its glyphs must be exactly those the plain reader takes from the bytes (none
// when it calls them damaged), sorted by code, and found again by code; the reader's tables must write
// back to the bytes they came from. Every lookup must stay in the table. A text element then shows the
// same bytes as its text in each font: at most one glyph per byte, and drawn in at most as many quads
// as it measured. Releasing the level must leave no font and give back the textures' references, and
// the device must refuse nothing.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/memfile.h"
#include "Core/package_entry.h"
#include "Core/startup_values.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/font.h"
#include "Gui/font_file.h"
#include "Gui/gui_text.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/resources.h"
#include "Render/shader_cache.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "fuzz_target.h"
#include "support/fuzz_entries.h"
#include "support/fuzz_files.h"

namespace {

intptr_t procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
}

constexpr const char* gui_source = "float4 main() : COLOR { return 1; } // text";

// The two text materials with a pass for "OPAQUE" whose pixel shader samples the diffuse slot.
void load_text_materials() {
    load_text_entry("text.hlsl", gui_source, qor3d::load_hlsl);
    platform::shader_code_layout_t vs;
    vs.inputs = {{platform::gpu_declusage::position, 0, 0},
                 {platform::gpu_declusage::color, 0, 1},
                 {platform::gpu_declusage::texcoord, 0, 2}};
    serve(qor3d::shader_cache_file_name("vs_3_0", gui_source, "vs_text", 0), platform::shader_code_write(vs));
    platform::shader_code_layout_t ps;
    ps.vertex = false;
    ps.constants.push_back({"QOR_TEXTURE_DIFFUSE", platform::register_set::sampler, 0, 1,
                            platform::parameter_class::object, platform::parameter_type::sampler2d, 1, 1, 1, {}});
    serve(qor3d::shader_cache_file_name("ps_3_0", gui_source, "ps_text", 0), platform::shader_code_write(ps));
    load_text_entry("text.rsb", R"({"RS_CULLMODE": "CULL_NONE"})", qor3d::load_renderstate_block);
    const char* material = R"({"OPAQUE": {"RENDERSTATEBLOCK": "text.rsb", "VERTEXSHADER": ["text.hlsl", "vs_text"],
                                          "PIXELSHADER": ["text.hlsl", "ps_text"]}})";
    load_text_entry("font.mtl", material, qor3d::load_material);
    load_text_entry("font_mono.mtl", material, qor3d::load_material);
    const uint32_t opaque = uint32_t(qor3d::layer_id("OPAQUE"));
    for (const char* name : {"font.mtl", "font_mono.mtl"})
        if (!qor3d::find_material(name) || !qor3d::find_material(name)->passes[opaque].complete())
            __builtin_trap();
}

void load_texture(const char* name, uint32_t format, uint32_t width) {
    platform::dds_image_t image;
    image.width = image.height = width;
    image.format = format;
    const std::vector<uint8_t> bytes = platform::dds_write(image);
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    stringhash h(name);
    qor3d::load_texture(h, stream, 0);
    if (!qor3d::find_texture(name) || !qor3d::find_texture(name)->texture)
        __builtin_trap();
}

struct fuzz_device_t {
    kdr_global_data_t data;
    gui_text_t* text = nullptr;

    fuzz_device_t() {
        platform::register_window_class({"fuzz font", procedure});
        platform::window_t* window = platform::create_window({"fuzz font", "fuzz", 0, 0, 0, 64, 64});
        startup_values.videomode = 1;
        // The start-up writes its settings file into the working folder: a scratch folder for that
        // moment, since the fuzzer's own paths are relative to the folder it started in.
        const std::filesystem::path started_in = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(fuzz_scratch_path("font")).parent_path());
        const bool started = qorrender::device_init(window);
        std::filesystem::current_path(started_in);
        if (!started)
            __builtin_trap();
        qor3d::resources_init("render");
        load_texture("fonts/colour", platform::gpu_fmt::a8r8g8b8, 256);
        load_texture("fonts/mono", platform::gpu_fmt::l8, 64);
        load_text_materials();
        kdr_global_data = &data;
        text = static_cast<gui_text_t*>(gui_text_t::get_factory()->create());
    }
    // Before the graphics stand-in's own state goes at exit.
    ~fuzz_device_t() {
        destroy_tree(text);
        kdr_global_data = nullptr;
        font_system_shutdown();
        qor3d::resources_shutdown();
        qorrender::device_shutdown();
    }
};

size_t expected_glyphs(const font_file_t& f) {
    switch (f.layout) {
    case font_layout::grid: return font_grid_glyph_count(f);
    case font_layout::raw0: return f.glyphs.size();
    case font_layout::spr0: return f.sprites.size();
    case font_layout::unknown: return 0;
    }
    return 0;
}

bool inside(const font_t& font, const glyph_t* g) {
    return g >= font.glyphs.data() && g < font.glyphs.data() + font.glyphs.size();
}

void check(const char* name, const uint8_t* data, size_t size, bool swap, uint32_t level, uint32_t width,
           bool texture_mono) {
    binary_stream_t stream;
    stream.open_memory(data, uint32_t(size), swap);
    font_load_from_package(name, stream, level);
    const font_t* font = font_find(name);
    if (!font || !font->texture)
        __builtin_trap();

    font_file_t file;
    const bool ok = font_file_read(data, size, swap, file) == font_file_status::ok;
    if (font->glyphs.size() != (ok ? expected_glyphs(file) : 0))
        __builtin_trap();
    if (!std::is_sorted(font->glyphs.begin(), font->glyphs.end(),
                        [](const glyph_t& a, const glyph_t& b) { return a.code < b.code; }))
        __builtin_trap();
    if (font->buttons != (ok && file.layout == font_layout::spr0))
        __builtin_trap();
    const bool raw0 = ok && file.layout == font_layout::raw0;
    if ((font->normaliser != float(width) && !raw0) || font->mono != (raw0 ? file.mono != 0 : texture_mono))
        __builtin_trap();

    // The tables write back to the bytes they were read from.
    if (ok && file.layout != font_layout::unknown) {
        const std::vector<uint8_t> written = font_file_write(file, swap);
        if (written.size() > size || std::memcmp(written.data(), data, written.size()) != 0)
            __builtin_trap();
    }

    for (int32_t device : {0, 1, 2, 3, 7}) {
        kdr_global_data->last_input_device = device;
        for (const glyph_t& g : font->glyphs) {
            const glyph_t* found = font->find_glyph(g.code);
            if (found && !inside(*font, found))
                __builtin_trap();
            // Outside a button font every code of the table finds a glyph of that code.
            if (!font->buttons && (!found || found->code != g.code))
                __builtin_trap();
        }
        for (uint32_t code : {0u, uint32_t('A'), uint32_t('7'), 0x4E00u, 0xFFFDu, 0x10041u})
            if (const glyph_t* found = font->find_glyph(code); found && !inside(*font, found))
                __builtin_trap();
    }
}

// The bytes up to the first zero byte, at most 200 of them, as the text of an element in the font.
void show(gui_text_t& text, const char* font, const uint8_t* data, size_t size, bool remap) {
    const std::string bytes(reinterpret_cast<const char*>(data), std::min<size_t>(size, 200));
    text.font_name = font;
    text.alignment = int32_t(size % 3);
    text.use_utf8_remap = remap ? 1 : 0;
    text.text = "";
    text.activate(false);
    text.set_text(bytes.c_str());
    const size_t shown = std::strlen(bytes.c_str());
    if (text.get_text().size() != std::min<size_t>(shown, gui_text_t::max_text_bytes) ||
        text.get_glyph_count() > text.get_text().size())
        __builtin_trap();
    platform::gpu_device_t& d = *qorrender::device();
    const uint64_t primitives = d.counters().primitives;
    if (!qorrender::begin_frame())
        __builtin_trap();
    text.draw(uint32_t(qor3d::layer_id("OPAQUE")), 100, 100, 0, {1, 1, 1, 1});
    qorrender::end_frame(true);
    if ((d.counters().primitives - primitives) / 2 > text.get_glyph_count())
        __builtin_trap();
    text.deactivate();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_device_t device;
    if (size > 0xFFFFFFFFu)
        return 0;
    const uint32_t textures_before = platform::gpu_census(platform::gpu_kind::texture);
    const uint32_t level = 1 + uint32_t(size % 3);
    check("fonts/colour", data, size, false, level, 256, false);
    check("fonts/mono", data, size, true, level, 64, true);
    show(*device.text, "fonts/colour", data, size, true);
    show(*device.text, "fonts/mono", data, size, false);

    font_release_levels(1);
    if (font_find("fonts/colour") || font_find("fonts/mono"))
        __builtin_trap();
    if (platform::gpu_census(platform::gpu_kind::texture) != textures_before)
        __builtin_trap();
    const platform::gpu_device_t& d = *qorrender::device();
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        __builtin_trap();
    return 0;
}
