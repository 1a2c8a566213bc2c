// Drawing of the text box: placement by vertical alignment or scroll, culling by run, one quad per
// glyph written per font batch, columns for vertical texts, and the glyph-by-glyph sweep.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "Gui/gui_quad.h"
#include "Gui/gui_textformatter.h"
#include "Render/material.h"

namespace {

// The quads of the batch being drawn; drawing is on the main thread only and the buffer keeps its room.
std::vector<gui_vertex_t> scratch;

bool turned_in_columns(uint16_t code) { return code == 0x300C || code == 0x300D || code == 0x30FC; }

const qor3d::material_t* batch_material(const font_t& font, uint32_t layer) {
    static const qor3d::material_ref_t colour{"font.mtl"}, mono{"font_mono.mtl"};
    const qor3d::material_t* m = (font.mono ? mono : colour).get();
    if (!m || layer >= qor3d::material_pass_count || !m->passes[layer].complete())
        return nullptr;
    return m;
}

void put_quad(gui_vertex_t* q, const float2 (&corners)[4], const float2 (&uv)[4], uint32_t color) {
    for (int i = 0; i < 4; ++i) {
        q[i].x = corners[i].x;
        q[i].y = corners[i].y;
        std::memcpy(q[i].color, &color, 4);
        q[i].u = uv[i].x;
        q[i].v = uv[i].y;
        q[i].w = 0.0f;
    }
}

} // namespace

void gui_textformatter_t::draw_self(uint32_t layer, float x, float y, float, const float4& color) {
    if (current_color.w < 1.0f / 255.0f)
        return;
    gui_ctypehack_scope_t pad_buttons(*this);
    update_layout();
    // Read after the layout, which restarts the stopwatch: a new text starts its sweep from nothing.
    const double sweep_time = sweep.elapsed_seconds() * double(sweep_fade_speed);
    const bool sweeping = sweep_time > 0.0;
    const double sweep_range = double(sweep_fade_range);

    const float w = gui_virtual_width(), h = gui_virtual_height();
    const float left = x * 2.0f / w - 1.0f;
    float top = 1.0f - y * 2.0f / h;
    const float extra = box_height() - layout.total_height;
    bool cull = false;
    float window_top = 0.0f, window_bottom = 0.0f;
    if (extra > 0.0f) {
        if (current_v_align == V_ALIGN_BOTTOM)
            top -= extra * 2.0f / h;
        else if (current_v_align == V_ALIGN_CENTERED)
            top -= extra / h;
    } else {
        float scroll = std::min(scroll_offset, -extra);
        if (!(scroll > 0.0f))
            scroll = 0.0f;
        top += scroll * 2.0f / h;
        cull = true;
        window_top = scroll * 2.0f / h;
        window_bottom = (scroll + box_height()) * 2.0f / h;
    }

    const std::vector<gui_text_run_t>& runs = layout.runs;
    const font_t* bold = bold_font.get();
    const float widest = layout.widest_line * 2.0f / w;
    uint32_t k = 0; // glyphs drawn so far over all batches, for the sweep
    for (size_t b = 0; b < layout.batches.size(); ++b) {
        const gui_font_batch_t& batch = layout.batches[b];
        const font_t& f = *batch.font;
        // Runs before the window are skipped and the first run below it ends the batch; runs that
        // cross its edges are drawn whole.
        int32_t first = batch.first;
        if (cull)
            while (first >= 0 && runs[size_t(first)].y + runs[size_t(first)].height < window_top)
                first = runs[size_t(first)].next;
        int32_t stop = first;
        uint32_t characters = 0;
        for (; stop >= 0 && !(cull && runs[size_t(stop)].y > window_bottom); stop = runs[size_t(stop)].next)
            characters += runs[size_t(stop)].count;
        if (characters == 0)
            continue;
        const qor3d::material_t* material = batch_material(f, layer);
        if (!material) {
            k += characters;
            continue;
        }

        scratch.resize(size_t(characters) * 4);
        uint32_t quads = 0;
        const float pad = f.padding;
        const bool white = reset_bold_color && &f == bold;
        const uint32_t rgb_bytes =
            gui_color_bytes_truncated(white ? float4{1, 1, 1, 0} : float4{color.x, color.y, color.z, 0});
        const uint32_t full_alpha = gui_color_bytes_truncated({0, 0, 0, color.w});
        for (int32_t r = first; r != stop; r = runs[size_t(r)].next) {
            const gui_text_run_t& run = runs[size_t(r)];
            const float scale_x = f.glyph_scale / w * run.size;
            const float scale_y = scale_x * w / h;
            const float pad_x = pad * scale_x, pad_y = pad * scale_y;
            float pen = vertical ? run.x / scale_x : left + run.x;
            const float line = vertical ? run.y / scale_y : top - run.y;
            for (const char16_t unit : layout.text(run)) {
                const uint16_t code = uint16_t(unit);
                const glyph_t* g = f.find_glyph(code);
                if (!g)
                    continue; // the button bank changed since the layout: nothing to draw
                const float u_size = g->w * scale_x + 2.0f * pad_x;
                const float v_size = g->h * scale_y + 2.0f * pad_y;
                float2 corners[4];
                if (!vertical) {
                    const float cx = g->x_offset * scale_x + pen - pad_x;
                    const float cy = line - g->y_offset * scale_y - pad_y;
                    corners[0] = {cx, cy};
                    corners[1] = {cx + u_size, cy};
                    corners[2] = {cx + u_size, cy - v_size};
                    corners[3] = {cx, cy - v_size};
                    pen += g->advance * scale_x;
                } else {
                    // Columns from the right edge of the widest line leftwards, characters down each.
                    const float cx = widest - ((g->x_offset + line) * scale_x - pad_x) + left;
                    const float cy = top - ((g->y_offset + pen) * scale_y - pad_y);
                    if (turned_in_columns(code)) {
                        // A quarter turn: half the height across the column, twice the width along it.
                        const float mx = cx + u_size * 0.5f + (code == 0x300C ? 0.02f : 0.0f);
                        const float my = cy - v_size * 0.5f;
                        corners[0] = {mx + v_size * 0.25f, my + u_size};
                        corners[1] = {mx + v_size * 0.25f, my - u_size};
                        corners[2] = {mx - v_size * 0.25f, my - u_size};
                        corners[3] = {mx - v_size * 0.25f, my + u_size};
                    } else {
                        corners[0] = {cx, cy};
                        corners[1] = {cx + u_size, cy};
                        corners[2] = {cx + u_size, cy - v_size};
                        corners[3] = {cx, cy - v_size};
                    }
                    pen += g->advance;
                }
                const float2 uv[4] = {{g->u - pad, g->v - pad},
                                      {g->u + g->w + pad, g->v - pad},
                                      {g->u + g->w + pad, g->v + g->h + pad},
                                      {g->u - pad, g->v + g->h + pad}};
                uint32_t alpha = full_alpha;
                if (sweeping) {
                    // Invisible while the sweep has not reached the glyph, then fading in over
                    // 1 / range glyph steps.
                    const double z = std::clamp((double(k) - sweep_time) * sweep_range + 1.0, 0.0, 1.0);
                    alpha = gui_color_bytes_truncated({0, 0, 0, float((1.0 - z) * double(color.w))});
                }
                put_quad(&scratch[size_t(quads) * 4], corners, uv, rgb_bytes | alpha);
                ++quads;
                ++k;
            }
        }
        const std::span<const gui_vertex_t> written(scratch.data(), size_t(quads) * 4);
        // A failed lock ends the drawing for this frame.
        if (gui_draw_quads(vertices[b == 0 ? 0 : 1], material, layer, f.texture.get(), written) < quads)
            return;
    }
}
