/*
 * Draws one textured rectangle of the GUI and reports the box it covers. Activation copies the
 * reflected size into the run-time size and looks up what draw_self needs; before that the size is
 * 0 and there is no material, so nothing is drawn. Drawing turns four corners about the pivot and
 * hands them to gui_draw_quads. The three extent methods widen ranges that the caller has already
 * started, then pass the same ranges on to the base class.
 */
#include "Gui/gui_texture.h"

#include <algorithm>
#include <cmath>

#include "Core/property_types.h"
#include "Gui/gui_quad.h"
#include "Render/material.h"
#include "Render/resources.h"
#include "Render/texture_record.h"

KD_ENTITY_FACTORY(gui_texture_t, gui_elem_t, "Icons\\gui.png") {
    add_stringhash_property(this, "texture_name", &gui_texture_t::texture_name);
    add_stringhash_property(this, "material_name", &gui_texture_t::material_name);
    add_float_property(this, "width", &gui_texture_t::width_property);
    add_float_property(this, "height", &gui_texture_t::height_property);
    add_float2_property(this, "uv_topleft", &gui_texture_t::uv_topleft);
    add_float2_property(this, "uv_bottomright", &gui_texture_t::uv_bottomright);
    add_float_property(this, "pivotx", &gui_texture_t::pivotx);
    add_float_property(this, "pivoty", &gui_texture_t::pivoty);
    add_bool_property(this, "localize", &gui_texture_t::localize);
}

// The run-time members keep their defaults: a copy has a size of 0 and no material, so draw_self
// returns early until on_activated has run on it.
gui_texture_t::gui_texture_t(const gui_texture_t& o)
    : gui_elem_t(o), texture_name(o.texture_name), material_name(o.material_name), width_property(o.width_property),
      height_property(o.height_property), uv_topleft(o.uv_topleft), uv_bottomright(o.uv_bottomright),
      pivotx(o.pivotx), pivoty(o.pivoty), localize(o.localize) {}

void gui_texture_t::on_activated() {
    gui_elem_t::on_activated();
    // set_width and set_height change these working copies only, so a size set at run time lasts
    // until the next activation puts the reflected one back.
    current_width = width_property;
    current_height = height_property;
    gui_create_vertex_record(vertices);
    material = qor3d::find_material(material_name);
    set_texture(texture_name);
}

void gui_texture_t::set_texture(stringhash name) {
    // Held, the texture is looked up again only after textures came or went: naming the same one each
    // frame searches for nothing.
    if (!texture.bound() || texture.name() != name)
        texture.bind(name);
    current_texture = name;
}

void gui_texture_t::draw_self(uint32_t layer, float x, float y, float angle, const float4& color) {
    if (!material || layer >= qor3d::material_pass_count || !material->passes[layer].complete())
        return;
    if (current_width < 1.0f || current_height < 1.0f)
        return;
    float cs = std::cos(angle), sn = std::sin(angle);
    float px = pivotx, py = pivoty;
    float ax = x, ay = y;
    const float w = current_width, h = current_height;

    // The boss name plate is centred on the screen whatever its document says, and drawn larger
    // outside the 7:3 presentation.
    if (name == name_hash("boss_name_text") && (current_texture == name_hash("textures/gui/tira_place") ||
                                                current_texture == name_hash("textures/gui/tira_place2"))) {
        px = py = 0.5f;
        ax = 640.0f;
        ay = gui_is_cinematic() ? 272.0f : 360.0f;
        // At angle 0 the sine is 0 and each corner offset is a multiple of cs, so scaling the
        // cosine enlarges both width and height: a plate 400 wide spans 460, from 410 to 870.
        if (!gui_is_cinematic())
            cs *= 1.15f;
    }

    // The pivot offset (-w * px, -h * py) is turned and added to the anchor, which gives the
    // top-left corner. With w 200, h 100, both pivots 0.5, angle 0 and anchor (640, 360) it is
    // (540, 310), and the opposite corner is (740, 410).
    const float e = ax - w * px * cs + h * py * sn;
    const float f = ay - w * px * sn - h * py * cs;
    const float2 corners[4] = {
        {e, f}, {e + w * cs, f + w * sn}, {e + w * cs - h * sn, f + w * sn + h * cs}, {e - h * sn, f + h * cs}};
    const float2 uv[4] = {{uv_topleft.x, uv_topleft.y},
                          {uv_bottomright.x, uv_topleft.y},
                          {uv_bottomright.x, uv_bottomright.y},
                          {uv_topleft.x, uv_bottomright.y}};
    gui_vertex_t quad[4];
    gui_make_quad(quad, corners, uv, gui_color_bytes_rounded(color));
    gui_draw_quads(vertices, material, layer, qor3d::texture_of(texture), quad);
}

void gui_texture_t::bounds(float x_offset, float& min_x, float& max_x, float y_offset, float& min_y, float& max_y,
                           bool skip_ignored) {
    const float ox = position.x + x_offset, oy = position.y + y_offset;
    const float w = current_width, h = current_height;
    const float left = -pivotx * w, top = -pivoty * h;
    if (current_rotation == 0.0f) {
        min_x = std::min(min_x, ox + left);
        max_x = std::max(max_x, ox + left + w);
        min_y = std::min(min_y, oy + top);
        max_y = std::max(max_y, oy + top + h);
    } else {
        // Turning can bring any corner to the outside, so all four are tested. A 100 by 20 quad
        // with pivot 0, turned a quarter, reaches from ox - 20 to ox and from oy to oy + 100.
        const float cs = std::cos(current_rotation), sn = std::sin(current_rotation);
        const float2 local[4] = {{left, top}, {left + w, top}, {left + w, top + h}, {left, top + h}};
        for (const float2& c : local) {
            const float cx = ox + c.x * cs - c.y * sn, cy = oy + c.x * sn + c.y * cs;
            min_x = std::min(min_x, cx);
            max_x = std::max(max_x, cx);
            min_y = std::min(min_y, cy);
            max_y = std::max(max_y, cy);
        }
    }
    gui_elem_t::bounds(x_offset, min_x, max_x, y_offset, min_y, max_y, skip_ignored);
}

void gui_texture_t::x_extent(float x_offset, float& min_x, float& max_x, bool skip_ignored) {
    // The pivot shifts the left edge: at position 300, offset 0, width 100 and pivotx 0.5 the
    // range is widened to take in 250 to 350.
    const float left = position.x + x_offset - pivotx * current_width;
    min_x = std::min(min_x, left);
    max_x = std::max(max_x, left + current_width);
    gui_elem_t::x_extent(x_offset, min_x, max_x, skip_ignored);
}

void gui_texture_t::y_extent(float y_offset, float& min_y, float& max_y, bool skip_ignored) {
    const float top = position.y + y_offset - pivoty * current_height;
    min_y = std::min(min_y, top);
    max_y = std::max(max_y, top + current_height);
    gui_elem_t::y_extent(y_offset, min_y, max_y, skip_ignored);
}
