// The menu font: a grid glyph table of 16 x 16-texel cells from the space on, and its texture. The
// texture goes into the render package and the table into the logo package, so that the texture is
// there when the table loads (a package loads its entries in path order, and "x.dat" sorts before
// "x.dds") and the logo screen's texts find the font when they activate.
#include "Gui/font_file.h"
#include "assets.h"
#include "image.h"

namespace content {

namespace {

constexpr uint32_t cell = 16;
constexpr uint8_t first_code = 32;

// Narrow punctuation, wide capitals, the rest in between.
uint8_t advance_of(uint32_t code) {
    if (code == ' ' || code == '.' || code == ',' || code == ':' || code == ';' || code == '!' || code == '\'' ||
        code == 'i' || code == 'l' || code == '|')
        return 6;
    if (code == 'M' || code == 'W' || code == 'm' || code == 'w' || code == '%' || code == '@')
        return 14;
    if (code >= 'A' && code <= 'Z')
        return 12;
    return 10;
}

} // namespace

void make_font(const stage_t& stage) {
    font_file_t table;
    table.layout = font_layout::grid;
    table.texture_width = table.texture_height = 256;
    table.cell_width = table.cell_height = cell;
    table.first_code = first_code;
    for (uint32_t code = first_code; code < 127; ++code)
        table.widths[code] = advance_of(code);
    stage.write(logo_package, "fonts/menu.dat", font_file_write(table));

    // Each printable cell holds a light box as wide as the glyph, hollow for lower case; other cells
    // stay clear.
    stage.write(render_package, "fonts/menu.dds", image(256, 256, [&table](uint32_t x, uint32_t y) {
                    const uint32_t code = first_code + (y / cell) * (256 / cell) + x / cell;
                    const uint32_t u = x % cell, v = y % cell, w = code < 256 ? table.widths[code] : 0;
                    if (code == ' ' || w < 3 || u < 1 || u + 2 > w || v < 3 || v > 13)
                        return argb(1, 1, 1, 0);
                    const bool border = u == 1 || u + 2 == w || v == 3 || v == 13;
                    return argb(1, 1, 1, code >= 'a' && code <= 'z' && !border ? 0.0f : 1.0f);
                }));
}

} // namespace content
