// The menu font: a real typeface (the configure step finds DejaVu Sans, KD_CONTENT_FONT) rasterised by
// FreeType at the GUI's text size into a "RAW0" glyph table, which carries each glyph's own advance,
// offsets and size, and one square texture of white texels whose alpha is the glyph's coverage (the
// font shader takes the coverage from alpha alone). One texel is one virtual pixel at text size 2.
//
// The texture goes into the render package and the table into the logo package, so that the texture is
// there when the table loads (a package loads its entries in path order, and "x.dat" sorts before
// "x.dds") and the logo screen's texts find the font when they activate.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "Gui/font_file.h"
#include "assets.h"
#include "image.h"

namespace content {

namespace {

// Pixels per em. At this size the face's advances average what the GUI documents' boxes and rows were
// laid out for (about 9 virtual pixels a character at text size 2), and its 21-pixel line fits the 32
// to 48 pixels between menu rows.
constexpr uint32_t pixel_size = 18;
// Clear texels between two glyphs' rectangles and from the texture's edges: a quad reaches one texel
// (the font's padding) past its rectangle and bilinear filtering one more, so no glyph ever samples
// another's ink.
constexpr uint32_t gap = 3;
constexpr uint32_t padding_texels = 1;

// Every character the content, the player's name and the text tables of Latin-script languages are
// likely to need: printable ASCII, Latin-1 and Latin Extended-A (Hungarian's double acutes among them),
// the typographic quotes, dashes and signs, and U+FFFD, which stands in for any other character.
std::vector<uint32_t> character_set() {
    std::vector<uint32_t> codes;
    for (uint32_t c = 0x20; c <= 0x7E; ++c)
        codes.push_back(c);
    for (uint32_t c = 0xA0; c <= 0x17F; ++c)
        codes.push_back(c);
    for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Au, 0x201Cu, 0x201Du, 0x201Eu, 0x2020u, 0x2021u,
                       0x2022u, 0x2026u, 0x2030u, 0x2039u, 0x203Au, 0x20ACu, 0x2122u, 0xFFFDu})
        codes.push_back(c);
    return codes;
}

struct rendered_t {
    uint32_t code = 0;
    int32_t left = 0, top = 0; // the bitmap's place from the pen on the baseline, pixels, up positive
    int32_t advance = 0;       // pixels
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> coverage; // width x height, row after row
    uint32_t x = 0, y = 0;         // its place in the texture
};

struct library_deleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct face_deleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using library_ptr = std::unique_ptr<std::remove_pointer_t<FT_Library>, library_deleter>;
using face_ptr = std::unique_ptr<std::remove_pointer_t<FT_Face>, face_deleter>;

std::string code_name(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", code);
    return text;
}

std::vector<rendered_t> rasterise(FT_Face face, const std::string& path) {
    std::vector<rendered_t> glyphs;
    for (const uint32_t code : character_set()) {
        if (FT_Get_Char_Index(face, code) == 0)
            throw std::runtime_error(path + ": the typeface has no glyph for " + code_name(code));
        if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            throw std::runtime_error(path + ": the glyph for " + code_name(code) + " cannot be rendered");
        const FT_GlyphSlot slot = face->glyph;
        rendered_t g;
        g.code = code;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.advance = int32_t((slot->advance.x + 32) >> 6);
        g.width = slot->bitmap.width;
        g.height = slot->bitmap.rows;
        g.coverage.resize(size_t(g.width) * g.height);
        for (uint32_t row = 0; row < g.height; ++row) {
            const uint8_t* line = slot->bitmap.buffer + ptrdiff_t(row) * slot->bitmap.pitch;
            std::copy(line, line + g.width, g.coverage.begin() + ptrdiff_t(row) * g.width);
        }
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

// Shelves, tallest glyphs first, in a square texture of size x size; false when they do not fit.
bool pack(std::vector<rendered_t>& glyphs, uint32_t size) {
    std::vector<rendered_t*> order;
    for (rendered_t& g : glyphs)
        order.push_back(&g);
    std::stable_sort(order.begin(), order.end(),
                     [](const rendered_t* a, const rendered_t* b) { return a->height > b->height; });
    uint32_t x = gap, y = gap, shelf = 0;
    for (rendered_t* g : order) {
        if (x + g->width + gap > size) {
            x = gap;
            y += shelf + gap;
            shelf = 0;
        }
        if (x + g->width + gap > size || y + g->height + gap > size)
            return false;
        g->x = x;
        g->y = y;
        x += g->width + gap;
        shelf = std::max(shelf, g->height);
    }
    return true;
}

} // namespace

void make_font(const stage_t& stage) {
    const std::string path = KD_CONTENT_FONT;
    FT_Library raw_library = nullptr;
    if (FT_Init_FreeType(&raw_library) != 0)
        throw std::runtime_error("FreeType cannot start");
    const library_ptr library(raw_library);
    // The hinting the bytecode interpreter does is chosen here, not by the environment
    // (FREETYPE_PROPERTIES), so that every build makes the same bytes.
    FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
    if (FT_Property_Set(library.get(), "truetype", "interpreter-version", &interpreter) != 0)
        throw std::runtime_error("FreeType's TrueType hinting cannot be set");
    FT_Face raw_face = nullptr;
    if (FT_New_Face(library.get(), path.c_str(), 0, &raw_face) != 0)
        throw std::runtime_error(path + ": not a typeface FreeType can read");
    const face_ptr face(raw_face);
    if (FT_Set_Pixel_Sizes(face.get(), 0, pixel_size) != 0)
        throw std::runtime_error(path + ": cannot be set to " + std::to_string(pixel_size) + " pixels");

    std::vector<rendered_t> glyphs = rasterise(face.get(), path);
    uint32_t size = 64;
    while (!pack(glyphs, size))
        size *= 2;

    // Font units are texels over the texture's width: the glyph scale of that width draws a texel as a
    // virtual pixel at size 2. The rectangles are the ink's, the padding adds the texel around each.
    const float n = float(size);
    const int32_t ascender = int32_t((face->size->metrics.ascender + 32) >> 6);
    font_file_t table;
    table.layout = font_layout::raw0;
    table.normaliser = n;
    table.glyph_scale = n;
    table.line_height = float((face->size->metrics.height + 32) >> 6) / n;
    table.padding = float(padding_texels) / n;
    table.mono = 0;
    for (const rendered_t& g : glyphs)
        table.glyphs.push_back({float(g.x) / n, float(g.y) / n, float(g.width) / n, float(g.height) / n,
                                float(g.left) / n, float(ascender - g.top) / n, float(g.advance) / n, g.code});
    std::stable_sort(table.glyphs.begin(), table.glyphs.end(),
                     [](const glyph_t& a, const glyph_t& b) { return a.code < b.code; });
    stage.write(logo_package, "fonts/menu.dat", font_file_write(table));

    std::vector<uint8_t> alpha(size_t(size) * size, 0);
    for (const rendered_t& g : glyphs)
        for (uint32_t row = 0; row < g.height; ++row)
            std::copy_n(g.coverage.begin() + ptrdiff_t(row) * g.width, g.width,
                        alpha.begin() + ptrdiff_t(g.y + row) * size + g.x);
    stage.write(render_package, "fonts/menu.dds", image(size, size, [&alpha, size](uint32_t x, uint32_t y) {
                    return uint32_t(alpha[size_t(y) * size + x]) << 24 | 0x00FFFFFFu;
                }));
}

} // namespace content
