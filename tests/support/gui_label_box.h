#pragma once
// Where a GUI label's glyphs go, for tests that look at them on a drawn frame.
#include <algorithm>

#include "Core/Math/vector.h"
#include "Gui/font.h"
#include "Gui/gui_text.h"

struct gui_label_box_t {
    float left = 0, top = 0, right = 0, bottom = 0; // virtual GUI pixels
};

// From the label's pen over its measured width (left of the pen as it is aligned), down from the line's
// top over its glyphs' rows as the font's table places them, the quads' padding included. False
// without a font, which draws nothing.
inline bool gui_label_box(gui_text_t& t, gui_label_box_t& out) {
    const font_t* font = t.get_font();
    if (!font)
        return false;
    float2 at;
    float angle;
    t.get_absolute_position(at, angle);
    const float unit = font->glyph_scale * t.get_size() * 0.5f; // virtual pixels a font unit
    const float pad = font->padding * unit;
    float top = 1e9f, bottom = -1e9f;
    for (unsigned char c : t.get_display_text())
        if (const glyph_t* g = font->find_glyph(c)) {
            top = std::min(top, g->y_offset * unit);
            bottom = std::max(bottom, (g->y_offset + g->h) * unit);
        }
    float left = at.x;
    if (t.alignment == gui_text_t::ALIGN_RIGHT)
        left -= t.width();
    else if (t.alignment == gui_text_t::ALIGN_CENTER)
        left -= t.width() * 0.5f;
    out = {left - pad, at.y + top - pad, left + t.width() + pad, at.y + bottom + pad};
    return true;
}
