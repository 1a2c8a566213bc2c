#pragma once
// Test fonts: glyph tables written with the project's glyph-table writer and loaded as a font with a
// texture of the same name, and the two text materials over the GUI fixture's shaders. Needs the
// GuiTest fixture's device and render resources.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Gui/font.h"
#include "Gui/font_file.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_types.h"
#include "Render/material.h"
#include "Render/resources.h"

// A glyph whose quad is as wide as its advance: one font unit is one virtual pixel in a font of glyph
// scale 1 at text size 2.
inline glyph_t test_glyph(uint32_t code, float advance, float height = 20.0f, float u = 0.0f) {
    glyph_t g;
    g.code = code;
    g.advance = advance;
    g.w = advance;
    g.h = height;
    g.u = u;
    return g;
}

// A "RAW0" table in pixel units (glyph scale 1), with the given glyphs and line height.
inline font_file_t test_font_file(std::vector<glyph_t> glyphs, float line_height = 0.0f, float padding = 0.0f) {
    font_file_t f;
    f.layout = font_layout::raw0;
    f.glyph_scale = 1;
    f.normaliser = 256;
    f.line_height = line_height;
    f.padding = padding;
    f.glyphs = std::move(glyphs);
    return f;
}

// Loads the table as the font `name` with a 256 x 256 texture of the same name (one channel with
// platform::gpu_fmt::l8, which makes a mono font). RAW0 tables keep their own glyph scale.
inline const font_t* load_test_font(const char* name, const font_file_t& file,
                                    uint32_t format = platform::gpu_fmt::a8r8g8b8, uint32_t level = 0) {
    platform::dds_image_t image;
    image.width = image.height = 256;
    image.format = format;
    const std::vector<uint8_t> dds = platform::dds_write(image);
    binary_stream_t stream;
    stream.open_memory(dds.data(), uint32_t(dds.size()));
    stringhash h(name);
    qor3d::load_texture(h, stream, level);
    const std::vector<uint8_t> bytes = font_file_write(file);
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    font_load_from_package(name, stream, level);
    return font_find(name);
}

// A text material ("font.mtl" or "font_mono.mtl") with the GUI fixture's state block and shaders.
inline qor3d::material_t* load_font_material(const char* name) {
    const std::string doc = R"({"OPAQUE": {"RENDERSTATEBLOCK": "gui.rsb",
                                           "VERTEXSHADER": ["gui_fixture.hlsl", "vs_gui"],
                                           "PIXELSHADER": ["gui_fixture.hlsl", "ps_gui"]}})";
    binary_stream_t stream;
    stream.open_memory(doc.data(), uint32_t(doc.size()));
    stringhash h(name);
    qor3d::load_material(h, stream);
    return qor3d::find_material(name);
}
