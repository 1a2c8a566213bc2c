/*
 * Draws one line of text as a quad per glyph and keeps its width ready for placing it. Activation
 * copies properties into current values and picks the font and material; measure then derives the
 * display text, the glyph count and the width, and the setters run it again. draw_self walks the
 * same display text with the same skipping rules as measure, so the two loops have to change
 * together.
 */
#include "Gui/gui_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Core/property_types.h"
#include "Core/text_database.h"
#include "Gui/gui_controls.h"
#include "Gui/gui_quad.h"
#include "Json/utf8.h"
#include "Render/material.h"

namespace {

const char* const alignment_labels[] = {"ALIGN LEFT", "ALIGN RIGHT", "ALIGN CENTER", nullptr};

// The quads of the text being drawn; drawing is on the main thread only and the buffer keeps its room.
std::vector<gui_vertex_t> scratch;

bool is_digit(uint16_t code) { return code >= '0' && code <= '9'; }

} // namespace

// Text, width, font and the two fixed widths are copied or resolved on activation, so later writes
// to those properties show only after another activation. Alignment, localize and use_utf8_remap
// are read directly whenever the text is measured or drawn.
KD_ENTITY_FACTORY(gui_text_t, gui_elem_t, "Icons\\gui.png") {
    add_string_property(this, "text", &gui_text_t::text);
    add_float_property(this, "width", &gui_text_t::width_property);
    add_stringhash_property(this, "font", &gui_text_t::font_name);
    add_enum_property(this, "alignment", &gui_text_t::alignment, alignment_labels);
    add_float_property(this, "fixed_width", &gui_text_t::fixed_width);
    add_float_property(this, "fixed_width_numbers", &gui_text_t::fixed_width_numbers);
    add_bool_property(this, "localize", &gui_text_t::localize);
    add_bool_property(this, "use_utf8_remap", &gui_text_t::use_utf8_remap);
}

gui_text_t::gui_text_t(const gui_text_t& o)
    : gui_elem_t(o), text(o.text), width_property(o.width_property), font_name(o.font_name),
      alignment(o.alignment), fixed_width(o.fixed_width), fixed_width_numbers(o.fixed_width_numbers),
      localize(o.localize), use_utf8_remap(o.use_utf8_remap) {}

void gui_text_t::on_activated() {
    gui_elem_t::on_activated();
    current_size = width_property;
    current_text = text.substr(0, max_text_bytes);
    current_fixed_width = fixed_width;
    current_fixed_width_numbers = fixed_width_numbers;
    // The font must be selected before the material and the width, as both depend on it.
    font.select(font_name);
    gui_create_vertex_record(vertices);
    const font_t* f = font.get();
    material = qor3d::find_material(f && f->mono ? name_hash("font_mono.mtl") : name_hash("font.mtl"));
    measure();
}

void gui_text_t::update() {
    gui_elem_t::update();
    // A device of -1 marks a text without filled-in controls, which skips the comparison each
    // frame.
    if (controls_written.device >= 0 && gui_controls_now(controls_context) != controls_written)
        measure();
}

void gui_text_t::set_text(const char* new_text, int32_t length) {
    current_text = new_text ? new_text : "";
    // With a length of 5, "abc" gains two zero bytes; with a length of 2 it becomes "ab". The
    // 192-byte limit is applied afterwards, so it holds for padded texts too.
    if (length > 0)
        current_text.resize(size_t(length), '\0');
    if (current_text.size() > max_text_bytes)
        current_text.resize(max_text_bytes);
    measure();
}

void gui_text_t::set_fixed_width(float value) {
    current_fixed_width = value;
    measure();
}

void gui_text_t::set_fixed_width_numbers(float value) {
    current_fixed_width_numbers = value;
    measure();
}

void gui_text_t::set_size(float size) {
    current_size = size;
    measure();
}

// Rebuilds the display text from the current text before measuring it, so that control names
// replaced earlier are looked up afresh from their {{action}} form.
void gui_text_t::measure() {
    // The current text may hold zero bytes after its end (a padded set_text): both forms stop there.
    if (localize && !current_text.empty() && current_text[0] != '\0')
        display_text = text_database.lookup(current_text.c_str());
    else
        display_text.assign(current_text.c_str());
    // Reset first, so that a text that no longer names controls stops being rewritten by update.
    controls_written = {};
    if (display_text.find("{{") != std::string::npos) {
        controls_context = gui_control_context(*this);
        if (gui_fill_controls(display_text, controls_context))
            controls_written = gui_controls_now(controls_context);
    }
    measured_width = 0.0f;
    glyph_count = 0;
    // Without a font nothing is drawn, so the text takes no room either.
    const font_t* f = font.get();
    if (!f)
        return;

    const float w = gui_virtual_width();
    // Device units per font unit. The screen is 2 device units wide, so with a glyph scale of 1,
    // size 2 and width 1280, one font unit is 2 / 1280, which is one virtual pixel.
    const float scale = f->glyph_scale / w * current_size;
    const float fixed = current_fixed_width / w;
    // Without a width for digits, they fall back to the general fixed width. A fixed width of 20
    // is 20 / 1280 device units, or 10 virtual pixels.
    const float digit_fixed = current_fixed_width_numbers > 0.0f ? current_fixed_width_numbers / w : fixed;
    float sum = 0.0f;
    for (const char* cursor = display_text.c_str(); *cursor;) {
        const uint16_t code = utf8_decode(cursor, use_utf8_remap != 0);
        if (code == utf8_invalid)
            continue;
        const glyph_t* g = f->find_glyph(code);
        if (!g)
            continue;
        // Only characters with a glyph count; the number sizes the vertex buffer in draw_self.
        ++glyph_count;
        sum += std::max(g->advance * scale, is_digit(code) ? digit_fixed : fixed);
    }
    const float pixels = w * 0.5f * sum;
    // A centred width is rounded down to an even number so that half of it is a whole pixel: 101.7
    // gives 100 when centred and 102 otherwise.
    measured_width = alignment == ALIGN_CENTER ? std::floor(pixels * 0.5f) * 2.0f : std::floor(pixels + 0.49f);
}

void gui_text_t::draw_self(uint32_t layer, float x, float y, float, const float4& color) {
    if (!material || layer >= qor3d::material_pass_count || !material->passes[layer].complete())
        return;
    // The alpha test reads the element's own colour, whereas the vertices take the colour passed
    // in.
    if (current_color.w < 1.0f / 255.0f || glyph_count == 0)
        return;
    const font_t* f = font.get();
    if (!f)
        return;

    const float w = gui_virtual_width(), h = gui_virtual_height();
    float pen = x * 2.0f / w - 1.0f;
    const float top = 1.0f - y * 2.0f / h;
    const float scale_x = f->glyph_scale / w * current_size;
    // The factor w / h makes a font unit cover as many virtual pixels down as across: 2 / 1280
    // across becomes 2 / 720 down.
    const float scale_y = scale_x * w / h;
    const float pad = f->padding;
    const float pad_x = pad * scale_x, pad_y = pad * scale_y;
    if (alignment == ALIGN_RIGHT)
        pen -= measured_width * 2.0f / w;
    else if (alignment == ALIGN_CENTER)
        pen -= measured_width / w;
    const float fixed = current_fixed_width / w;
    const float digit_fixed = current_fixed_width_numbers > 0.0f ? current_fixed_width_numbers / w : fixed;
    uint32_t bytes = gui_color_bytes_truncated(color);
    uint8_t rgba[4];
    std::memcpy(rgba, &bytes, 4);

    // Room for the glyphs the last measuring found; the font of a name reloaded since may find more.
    // The one buffer every text shares is sized once for the longest text there is, so a longer text
    // shown for the first time in play does not allocate.
    if (scratch.capacity() < max_text_bytes * 4)
        scratch.reserve(max_text_bytes * 4);
    // Resizing to the measured count, together with the quads < glyph_count test in the loop,
    // keeps the writes inside the buffer.
    scratch.resize(size_t(glyph_count) * 4);
    uint32_t quads = 0;
    for (const char* cursor = display_text.c_str(); *cursor && quads < glyph_count;) {
        const uint16_t code = utf8_decode(cursor, use_utf8_remap != 0);
        if (code == utf8_invalid)
            continue;
        const glyph_t* g = f->find_glyph(code);
        if (!g)
            continue;
        const float advance = g->advance * scale_x;
        // The pen moves by the whole cell. A digit with an advance of 12 in a cell of 20 is
        // shifted right by 4, and the next character starts 20 further on, so a changing number
        // keeps its columns.
        const float cell = std::max(advance, is_digit(code) ? digit_fixed : fixed);
        // A glyph narrower than a fixed cell sits in its middle.
        const float x0 = g->x_offset * scale_x + pen + (cell - advance) * 0.5f - pad_x;
        // Glyph offsets count downwards while device y grows upwards, hence the subtractions here
        // and for y1.
        const float y0 = top - g->y_offset * scale_y - pad_y;
        const float x1 = x0 + g->w * scale_x + 2.0f * pad_x;
        const float y1 = y0 - (g->h * scale_y + 2.0f * pad_y);
        // The texture rectangle grows by the same padding as the quad, so the glyph itself is not
        // stretched.
        const float u0 = g->u - pad, v0 = g->v - pad, u1 = g->u + g->w + pad, v1 = g->v + g->h + pad;
        gui_vertex_t* q = &scratch[size_t(quads) * 4];
        // Corners run top-left, top-right, bottom-right, bottom-left, the order gui_make_quad
        // uses.
        q[0] = {x0, y0, {rgba[0], rgba[1], rgba[2], rgba[3]}, u0, v0, 0.0f};
        q[1] = {x1, y0, {rgba[0], rgba[1], rgba[2], rgba[3]}, u1, v0, 0.0f};
        q[2] = {x1, y1, {rgba[0], rgba[1], rgba[2], rgba[3]}, u1, v1, 0.0f};
        q[3] = {x0, y1, {rgba[0], rgba[1], rgba[2], rgba[3]}, u0, v1, 0.0f};
        ++quads;
        pen += cell;
    }
    gui_draw_quads(vertices, material, layer, f->texture.get(), std::span(scratch.data(), size_t(quads) * 4));
}

// For a position of 100 and a width of 40, right alignment with hcenter_fix gives 60 to 100, and
// without it 100 to 140.
void gui_text_t::widen_x(float x_offset, float& min_x, float& max_x) const {
    // Without hcenter_fix a right or centred text counts from x, although it is drawn left of it.
    float left = position.x + x_offset;
    if (hcenter_fix && alignment == ALIGN_RIGHT)
        left -= measured_width;
    else if (hcenter_fix && alignment == ALIGN_CENTER)
        left -= measured_width * 0.5f;
    min_x = std::min(min_x, left);
    max_x = std::max(max_x, left + measured_width);
}

void gui_text_t::widen_y(float y_offset, float& min_y, float& max_y) const {
    // A text counts as 32 pixels tall above its y, whatever its font and size.
    const float bottom = position.y + y_offset;
    min_y = std::min(min_y, bottom - 32.0f);
    max_y = std::max(max_y, bottom);
}

// The ranges are only ever widened here, so the caller must start them with usable values; the
// base call then adds its share with the same offsets.
void gui_text_t::bounds(float x_offset, float& min_x, float& max_x, float y_offset, float& min_y, float& max_y,
                        bool skip_ignored) {
    widen_x(x_offset, min_x, max_x);
    widen_y(y_offset, min_y, max_y);
    gui_elem_t::bounds(x_offset, min_x, max_x, y_offset, min_y, max_y, skip_ignored);
}

void gui_text_t::x_extent(float x_offset, float& min_x, float& max_x, bool skip_ignored) {
    widen_x(x_offset, min_x, max_x);
    gui_elem_t::x_extent(x_offset, min_x, max_x, skip_ignored);
}

void gui_text_t::y_extent(float y_offset, float& min_y, float& max_y, bool skip_ignored) {
    widen_y(y_offset, min_y, max_y);
    gui_elem_t::y_extent(y_offset, min_y, max_y, skip_ignored);
}
