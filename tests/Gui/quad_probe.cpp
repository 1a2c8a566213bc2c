/*
 * Draws a turned 10 x 10 quad through the GUI draw sequence and reports its unturned square as
 * extent. update and the extent methods also run the gui_elem_t versions, and the counters updates
 * and drawn let tests see what ran.
 */
#include "quad_probe.h"

#include <algorithm>
#include <cmath>

#include "Render/material.h"
#include "Render/resources.h"

KD_ENTITY_FACTORY(quad_probe_t, gui_elem_t, "Icons\\gui.png") {}

void quad_probe_t::update() {
    gui_elem_t::update();
    ++updates;
}

void quad_probe_t::draw_self(uint32_t layer, float x, float y, float angle, const float4& c) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    // Each corner is (x, y) plus the rotated edges (10cs, 10sn) and (-10sn, 10cs); a quarter turn
    // at the origin gives (0, 0), (0, 10), (-10, 10), (-10, 0).
    const float2 corners[4] = {{x, y}, {x + 10 * cs, y + 10 * sn}, {x + 10 * cs - 10 * sn, y + 10 * sn + 10 * cs},
                               {x - 10 * sn, y + 10 * cs}};
    const float2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    gui_vertex_t v[4];
    gui_make_quad(v, corners, uv, gui_color_bytes_rounded(c));
    const qor3d::texture_record_t* t = qor3d::find_texture(texture);
    drawn += gui_draw_quads(vertices, use_material ? qor3d::find_material("guitexture.mtl") : nullptr, layer,
                            t ? t->texture.get() : nullptr, v);
}

void quad_probe_t::bounds(float xo, float& min_x, float& max_x, float yo, float& min_y, float& max_y, bool skip) {
    // The range passed in is only widened: position.x 5 with xo 20 covers 25 to 35.
    min_x = std::min(min_x, position.x + xo), max_x = std::max(max_x, position.x + xo + 10);
    min_y = std::min(min_y, position.y + yo), max_y = std::max(max_y, position.y + yo + 10);
    gui_elem_t::bounds(xo, min_x, max_x, yo, min_y, max_y, skip);
}

void quad_probe_t::x_extent(float xo, float& min_x, float& max_x, bool skip) {
    min_x = std::min(min_x, position.x + xo), max_x = std::max(max_x, position.x + xo + 10);
    gui_elem_t::x_extent(xo, min_x, max_x, skip);
}

void quad_probe_t::y_extent(float yo, float& min_y, float& max_y, bool skip) {
    min_y = std::min(min_y, position.y + yo), max_y = std::max(max_y, position.y + yo + 10);
    gui_elem_t::y_extent(yo, min_y, max_y, skip);
}
