#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Gui/font_file.h"
#include "commands.h"
#include "file_io.h"

namespace {

constexpr size_t first_glyphs_shown = 8;

std::string code_text(uint32_t code) {
    char text[32];
    if (code >= 0x20 && code < 0x7F)
        std::snprintf(text, sizeof text, "0x%04x '%c'", code, char(code));
    else
        std::snprintf(text, sizeof text, "0x%04x", code);
    return text;
}

// The first few entries by code, and U+FFFD when the table has it further on.
template <class T, class Print>
void print_some(std::vector<T> entries, Print print) {
    std::stable_sort(entries.begin(), entries.end(), [](const T& a, const T& b) { return a.code < b.code; });
    for (size_t i = 0; i < entries.size() && i < first_glyphs_shown; ++i)
        print(entries[i]);
    if (entries.size() > first_glyphs_shown)
        std::printf("  ...\n");
    for (size_t i = first_glyphs_shown; i < entries.size(); ++i)
        if (entries[i].code == 0xFFFD) {
            print(entries[i]);
            break;
        }
}

void print_grid(const font_file_t& f) {
    const uint32_t columns = font_grid_columns(f), rows = font_grid_rows(f), count = font_grid_glyph_count(f);
    std::printf("layout grid\nglyphs %u\n", count);
    if (count)
        std::printf("line height %g (0.75 / %u rows)\n", double(0.75f / float(rows)), rows);
    else
        std::printf("line height none (no cells)\n");
    std::printf("texture %u x %u  cell %u x %u  first code %u  columns %u  rows %u\n", f.texture_width,
                f.texture_height, f.cell_width, f.cell_height, f.first_code, columns, rows);
    // Codes of a grid stop at 255: no U+FFFD to show.
    for (uint32_t i = 0; i < count && i < first_glyphs_shown; ++i) {
        const uint32_t code = f.first_code + i;
        std::printf("  glyph %s  x %u  y %u  width %u  height %u\n", code_text(code).c_str(),
                    (i % columns) * f.cell_width, (i / columns) * f.cell_height, f.widths[code], f.cell_height);
    }
    if (count > first_glyphs_shown)
        std::printf("  ...\n");
}

void print_raw0(const font_file_t& f) {
    std::printf("layout RAW0\nglyphs %zu\nline height %g\n", f.glyphs.size(), double(f.line_height));
    std::printf("normaliser %g  glyph scale %g  padding %g  mono %u\n", double(f.normaliser), double(f.glyph_scale),
                double(f.padding), f.mono);
    print_some(f.glyphs, [](const glyph_t& g) {
        std::printf("  glyph %s  u %g  v %g  w %g  h %g  x offset %g  y offset %g  advance %g\n",
                    code_text(g.code).c_str(), double(g.u), double(g.v), double(g.w), double(g.h),
                    double(g.x_offset), double(g.y_offset), double(g.advance));
    });
}

void print_spr0(const font_file_t& f) {
    std::printf("layout SPR0\nglyphs %zu\nline height -10 (pictures add none)\n", f.sprites.size());
    std::printf("unused %u %u  (rectangles in texels of a square texture; a button font)\n", f.unused[0],
                f.unused[1]);
    print_some(f.sprites, [](const font_sprite_t& s) {
        std::printf("  glyph %s  x %u  y %u  width %u  height %u\n", code_text(s.code).c_str(), s.x, s.y, s.width,
                    s.height);
    });
}

} // namespace

int cmd_font(const kdtool_args& args) {
    if (args.size() != 1)
        return kdtool_fail("font: give IN.dat");
    std::string bytes, why;
    if (!kdtool_read_file(args[0], bytes, &why))
        return kdtool_fail("font: " + args[0] + ": " + why);
    font_file_t file;
    font_file_error_t error;
    if (font_file_read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false, file, &error) !=
        font_file_status::ok)
        return kdtool_fail("font: " + args[0] + ": damaged at byte " + std::to_string(error.offset) + ": " +
                           error.reason);
    switch (file.layout) {
    case font_layout::grid: print_grid(file); break;
    case font_layout::raw0: print_raw0(file); break;
    case font_layout::spr0: print_spr0(file); break;
    case font_layout::unknown:
        std::printf("layout unknown tag 0x%08x (the game loads no glyphs)\nglyphs 0\n", file.tag);
        break;
    }
    return 0;
}
