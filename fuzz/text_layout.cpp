// The text box's layout over markup from the text database: three bytes choose the box (width, size,
// alignment, per-character breaking, the remap, columns and fonts), the rest up to the first zero byte is
// the markup, and each further zero-separated part is the text of key "T0" to "T3" (which may insert each
// other and themselves). The layout must end, keep only characters its fonts have glyphs for, chain every
// run into exactly one batch in reading order with the batch's counts, and give finite results for a
// finite box.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Core/text_database.h"
#include "Core/utility.h"
#include "Gui/font.h"
#include "Gui/gui_text_layout.h"
#include "fuzz_target.h"

namespace {

glyph_t glyph(uint32_t code, float advance, float y_offset = 0.0f, float height = 20.0f) {
    glyph_t g;
    g.code = code;
    g.advance = advance;
    g.w = advance;
    g.h = height;
    g.y_offset = y_offset;
    return g;
}

font_t make_font(float line_height, bool space, bool replacement, float advance) {
    font_t f;
    f.glyph_scale = 1.0f;
    f.line_height = line_height;
    for (uint32_t c = 0x21; c < 0x7F; ++c)
        f.glyphs.push_back(glyph(c, advance, float(c % 5), 10.0f + float(c % 13)));
    if (space)
        f.glyphs.push_back(glyph(' ', advance / 2));
    for (uint32_t c = 0x3041; c < 0x3097; ++c)
        f.glyphs.push_back(glyph(c, 24.0f));
    f.glyphs.push_back(glyph(0x30FC, 300.0f));
    f.glyphs.push_back(glyph(0x300C, 0.0f));
    f.glyphs.push_back(glyph(0x300D, -8.0f));
    if (replacement)
        f.glyphs.push_back(glyph(0xFFFD, 7.0f));
    std::sort(f.glyphs.begin(), f.glyphs.end(), [](const glyph_t& a, const glyph_t& b) { return a.code < b.code; });
    return f;
}

const std::vector<font_t>& fonts() {
    static const std::vector<font_t> all = {
        make_font(24.0f, true, true, 10.0f),  make_font(-0.5f, false, true, 12.0f),
        make_font(-1.0f, true, false, 9.0f),  make_font(0.0f, false, false, 10.0f),
    };
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t flags = data[0];
    gui_text_layout_input_t in;
    in.font = &fonts()[flags & 3];
    in.bold_font = flags & 4 ? &fonts()[(flags >> 3) & 3] : nullptr;
    in.per_character = flags & 32;
    in.remap = flags & 64;
    in.vertical = flags & 128;
    in.box_width = float(int8_t(data[1])) * 4.0f; // -512 to 508 pixels
    in.size = float(data[2] & 31) * 0.25f;          // 0 to 7.75
    in.h_align = int32_t(data[2] >> 5);            // 0 to 7: four alignments and unknown values
    in.virtual_width = 1280.0f;
    in.virtual_height = (data[2] & 16) ? 544.0f : 720.0f;

    std::vector<std::string> parts(1);
    for (size_t i = 3; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += char(data[i]);
    }
    text_database.clear();
    for (size_t t = 1; t < parts.size() && t <= 4; ++t)
        text_database.tables[0][stringhash(format_to_temp("T%zu", t - 1)).value] = parts[t];

    gui_text_layout_t layout;
    layout.build(parts[0].c_str(), in);

    std::vector<int> seen(layout.runs.size(), 0);
    for (const gui_font_batch_t& b : layout.batches) {
        uint32_t count = 0;
        int32_t previous = -1;
        for (int32_t r = b.first; r >= 0; r = layout.runs[size_t(r)].next) {
            if (size_t(r) >= layout.runs.size() || r <= previous || !b.font)
                __builtin_trap();
            previous = r;
            ++seen[size_t(r)];
            const gui_text_run_t& run = layout.runs[size_t(r)];
            if (run.count == 0)
                __builtin_trap();
            for (char16_t c : layout.text(run))
                if (!b.font->find_glyph(uint16_t(c)))
                    __builtin_trap();
            count += run.count;
        }
        if (previous != b.last || count != b.count)
            __builtin_trap();
    }
    for (int s : seen)
        if (s != 1)
            __builtin_trap();
    if (!std::isfinite(layout.total_height) || !std::isfinite(layout.widest_line))
        __builtin_trap();
    text_database.clear();
    return 0;
}
