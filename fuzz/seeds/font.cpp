/*
 * Fills font structures by hand, has font_file_write turn them into bytes, and stores those bytes
 * whole or damaged. grid, raw0 and spr0 give a regular font for each layout; the seeds then change
 * the structure before writing, or the bytes after it.
 */
#include "Gui/font_file.h"
#include "seeds/seed_registry.h"

namespace {

font_file_t grid(uint32_t cell, uint8_t first) {
    font_file_t f;
    f.texture_width = f.texture_height = 256;
    f.cell_width = f.cell_height = cell;
    f.first_code = first;
    // Widths run from 2 to 17 and repeat every 16 codes.
    for (int i = 0; i < 256; ++i)
        f.widths[size_t(i)] = uint8_t(i % 16 + 2);
    return f;
}

glyph_t glyph(uint32_t code, float u) { return {u, 0.5f, 0.0625f, 0.125f, 0.01f, -0.02f, 0.07f, code}; }

font_file_t raw0() {
    font_file_t f;
    f.layout = font_layout::raw0;
    f.normaliser = 512;
    f.glyph_scale = 384;
    f.line_height = 0.06f;
    f.padding = 0.004f;
    f.mono = 1;
    // Codes are added in rising order: 96 from space to 0x7F, then three more, 99 in all.
    for (uint32_t c = ' '; c < 0x80; ++c)
        f.glyphs.push_back(glyph(c, float(c) / 256));
    f.glyphs.push_back(glyph(0xE9, 0.1f));
    f.glyphs.push_back(glyph(0x4E00, 0.2f));
    f.glyphs.push_back(glyph(0xFFFD, 0.3f));
    return f;
}

// A button font: four banks of pictures for 'A', 'U' and '7', a plain letter and U+FFFD.
font_file_t spr0() {
    font_file_t f;
    f.layout = font_layout::spr0;
    // A bank is 1024 codes. Base 2048 with index 10 gives code 2058 at x 80, y 64.
    for (uint32_t base : {0u, 1024u, 2048u, 3072u})
        for (uint32_t index : {0u, 10u, 18u})
            f.sprites.push_back({base + index, index * 8, base / 32, 64, 64});
    f.sprites.push_back({'Q', 0, 200, 32, 32});
    f.sprites.push_back({0xFFFD, 32, 200, 32, 32});
    return f;
}

} // namespace

// The three layouts as the data holds them, their edges, and damage: a table out of code order, cut
// files, counts that lie, an unknown tag and a 274-byte grid.
KD_FUZZ_SEEDS(font) {
    sink.add("grid.dat", font_file_write(grid(16, 0)));
    sink.add("grid_from_250.dat", font_file_write(grid(16, 250)));
    sink.add("grid_cell_0.dat", font_file_write(grid(0, 32)));
    font_file_t one = grid(1, 0);
    // Only the width is changed; the height stays 256.
    one.texture_width = 0xFFFFFFFF;
    sink.add("grid_huge.dat", font_file_write(one));
    std::vector<uint8_t> long_grid = font_file_write(grid(16, 0));
    long_grid.push_back(0);
    sink.add("grid_274.dat", long_grid);

    const std::vector<uint8_t> raw = font_file_write(raw0());
    sink.add("raw0.dat", raw);
    sink.add("raw0_swapped.dat", font_file_write(raw0(), true));
    font_file_t unsorted = raw0();
    // Puts U+FFFD first and the space last, which breaks the rising order.
    std::swap(unsorted.glyphs.front(), unsorted.glyphs.back());
    sink.add("raw0_unsorted.dat", font_file_write(unsorted));
    font_file_t empty = raw0();
    empty.glyphs.clear();
    sink.add("raw0_empty.dat", font_file_write(empty));
    sink.add("raw0_cut.dat", std::vector<uint8_t>(raw.begin(), raw.begin() + 100));
    // 26 bytes end in the middle of the glyph count.
    sink.add("raw0_header_cut.dat", std::vector<uint8_t>(raw.begin(), raw.begin() + 26));
    // The glyph count (bytes 24 to 27) claims every glyph there could be.
    std::vector<uint8_t> lying(raw.begin(), raw.begin() + 24);
    lying.insert(lying.end(), 4, 0xFF);
    // Resuming at byte 28 keeps the glyph data at its place.
    lying.insert(lying.end(), raw.begin() + 28, raw.end());
    sink.add("raw0_count_ffffffff.dat", lying);

    const std::vector<uint8_t> spr = font_file_write(spr0());
    sink.add("spr0.dat", spr);
    sink.add("spr0_swapped.dat", font_file_write(spr0(), true));
    std::vector<uint8_t> spr_lying = spr;
    // spr0 has 14 sprites, so the count byte becomes 15 with no data for the last.
    spr_lying[12] = uint8_t(spr0().sprites.size() + 1);
    sink.add("spr0_count_plus_one.dat", spr_lying);
    sink.add("spr0_cut.dat", std::vector<uint8_t>(spr.begin(), spr.begin() + 45));

    font_file_t unknown;
    unknown.layout = font_layout::unknown;
    unknown.tag = 0x31574152;
    sink.add("unknown_tag.dat", font_file_write(unknown));
    // Three bytes are too few for a 32-bit tag.
    sink.add("short.dat", std::vector<uint8_t>{0x30, 0x57, 0x41});
    sink.add("empty.dat", std::vector<uint8_t>{});
}
