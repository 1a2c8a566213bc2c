// Font glyph tables: the bytes as a dat entry through font_load_from_package on a headless render device,
// once as they stand under a name with a colour texture and once through a swapping stream under a
// name with a one-channel texture, at a level of 1 to 3, then released with the level. The font must
// exist with its texture; its glyphs must be exactly those the plain reader takes from the bytes (none
// when it calls them damaged), sorted by code, and found again by code; the reader's tables must write
// back to the bytes they came from. Every lookup must stay in the table, and releasing the level must
// leave no font and give back the textures' references.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "App/startup_values.h"
#include "Core/binary_stream.h"
#include "Game/World/global_data.h"
#include "Gui/font.h"
#include "Gui/font_file.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/resources.h"
#include "fuzz_target.h"
#include "support/fuzz_files.h"

namespace {

intptr_t procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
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
        kdr_global_data = &data;
    }
    // Before the graphics stand-in's own state goes at exit.
    ~fuzz_device_t() {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_device_t device;
    if (size > 0xFFFFFFFFu)
        return 0;
    const uint32_t textures_before = platform::gpu_census(platform::gpu_kind::texture);
    const uint32_t level = 1 + uint32_t(size % 3);
    check("fonts/colour", data, size, false, level, 256, false);
    check("fonts/mono", data, size, true, level, 64, true);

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
