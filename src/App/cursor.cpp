/*
 * Draws the mouse cursor and the finger sprites as single textured quads, animated by stepping
 * through a strip texture. setup_cursor fills the shared cursor_values, and the draw methods take
 * their textures, material and frame counts from there. Touch reports enter through
 * set_touch_pointer into two lists, which draw_touch_pointers ages and draws; both kinds of sprite
 * end in draw_sprite. Counters advance per draw call, so animation and fading follow the frame
 * rate.
 */
#include "App/cursor.h"

#include <algorithm>
#include <cstring>

#include "App/application.h"
#include "Gui/gui_quad.h"
#include "Gui/input.h"
#include "Render/draw_calls.h"
#include "Render/material.h"
#include "Render/resources.h"
#include "Render/shader_constants.h"
#include "Render/vertex_streams.h"

// draw_sprite writes gui_vertex_t records into buffers created with the sprite format, so the two
// layouts must match.
static_assert(sprite_vertex_format == gui_vertex_format, "sprites are GUI quads");

cursor_values_t cursor_values;
uint8_t cursor_setup_done = 0;

std::unique_ptr<vertexbuffer_t> make_sprite_buffer() {
    auto buffer = std::make_unique<vertexbuffer_t>();
    buffer->create(0, sprite_vertex_format);
    return buffer;
}

void forget_cursor() {
    cursor_values.cursor_texture.clear();
    cursor_values.finger_texture.clear();
    cursor_setup_done = 0;
}

namespace {

// Frame size and count of a strip texture from its level 0. A strip taller than wide still has one
// frame, and a height of 0 counts as no texture, so no count is ever 0.
void strip_frames(const qor3d::texture_record_t* record, int32_t& size, int32_t& count) {
    // Set first, so that each early return below leaves usable values.
    size = 32;
    count = 1;
    platform::gpu_base_texture_t* texture = record ? record->texture.get() : nullptr;
    if (!texture)
        return;
    uint32_t width = 0, height = 0;
    // The size query belongs to the derived texture types, so the type is checked before the cast.
    // A failed query leaves both sizes at 0.
    switch (texture->get_type()) {
    case platform::gpu_rtype::texture: {
        platform::gpu_surface_desc_t d;
        if (platform::gpu_succeeded(static_cast<platform::gpu_texture_t*>(texture)->get_level_desc(0, &d)))
            width = d.width, height = d.height;
        break;
    }
    case platform::gpu_rtype::cube_texture: {
        platform::gpu_surface_desc_t d;
        if (platform::gpu_succeeded(static_cast<platform::gpu_cube_texture_t*>(texture)->get_level_desc(0, &d)))
            width = d.width, height = d.height;
        break;
    }
    case platform::gpu_rtype::volume_texture: {
        platform::gpu_volume_desc_t d;
        if (platform::gpu_succeeded(static_cast<platform::gpu_volume_texture_t*>(texture)->get_level_desc(0, &d)))
            width = d.width, height = d.height;
        break;
    }
    default:
        break;
    }
    if (height == 0)
        return;
    size = int32_t(std::min<uint32_t>(height, INT32_MAX));
    // A 256 by 32 strip gives 8 frames of size 32; a 16 by 32 one divides to 0 and is raised to 1.
    count = int32_t(std::clamp<uint32_t>(width / height, 1, INT32_MAX));
}

} // namespace

void application_t::setup_cursor() {
    if (cursor_setup_done)
        return;
    cursor_values_t& c = cursor_values;
    c.cursor_texture.bind("textures/gui/mouse/cursor");
    c.finger_texture.bind("textures/gui/mouse/finger_cursor");
    // Set whatever the lookups gave: a missing texture is not looked up again until forget_cursor
    // clears the flag.
    cursor_setup_done = 1;
    if (c.cursor_texture.get() && c.finger_texture.get()) {
        c.material = qor3d::find_material("guitexture.mtl");
        if (!cursor_sprite)
            cursor_sprite = make_sprite_buffer();
    }
    strip_frames(c.cursor_texture.get(), c.cursor_frame_size, c.cursor_frame_count);
    c.countdown = 4;
    strip_frames(c.finger_texture.get(), c.finger_frame_size, c.finger_frame_count);
}

void application_t::draw_cursor(uint32_t pass) {
    cursor_values_t& c = cursor_values;
    const qor3d::texture_record_t* texture = c.cursor_texture.get();
    // Written as a negated comparison so that a NaN alpha also returns. Returning here skips the
    // countdown too, so the animation pauses while the cursor is hidden.
    if (!(cursor_alpha > 0.0f) || !texture || !c.material || pass >= qor3d::material_pass_count ||
        !c.material->passes[pass].block || !cursor_sprite)
        return;
    if (--c.countdown <= 0) {
        c.countdown = 4;
        c.frame = (c.frame + 1) % c.cursor_frame_count;
    }
    const float a = cursor_alpha;
    // Smooths the linear fade at both ends: 0.25 becomes about 0.16, while 0, 0.5 and 1 stay as
    // they are.
    const float alpha = (3.0f - 2.0f * a) * a * a;
    // Dropping green and blue turns the cursor red while the front panel is touched.
    const float g = input && input->front_touch.is_touching() ? 0.0f : 1.0f;
    const float x = input ? float(input->mouse.cursor_x) : 0.0f;
    const float y = input ? float(input->mouse.cursor_y) : 0.0f;
    // The pivot is the arrow's tip inside its frame.
    draw_sprite(pass, *cursor_sprite, texture, c.cursor_frame_count, x, y, c.frame, 0.296875f, 0.0625f,
                float(c.cursor_frame_size), 0.2f, {1.0f, g, g, alpha});
}

void application_t::set_touch_pointer(bool back_panel, int32_t index, int32_t x, int32_t y, bool touching) {
    // A finger number from outside would otherwise grow the list without bound.
    if (index < 0 || index >= touch_pointer_limit)
        return;
    std::vector<touch_pointer_t>& list = back_panel ? touch_pointers_back : touch_pointers_front;
    // The list grows to reach the finger number and does not shrink: finger 3 in an empty list
    // makes four entries, the unused ones invisible at alpha 0.
    if (list.size() <= size_t(index))
        list.resize(size_t(index) + 1);
    touch_pointer_t& p = list[size_t(index)];
    // Position, alpha and hold are kept, so the released finger fades out where it was last seen.
    if (!touching) {
        p.active = false;
        return;
    }
    // Only a new touch restarts the sprite; further reports of a held finger just move it.
    if (!p.active) {
        p.active = true;
        p.alpha = 1.0f;
        p.frame = 0;
    }
    p.x = x;
    p.y = y;
    // Renewed by each touching report and counted down only after release: 16 draws at full alpha,
    // then about 20 more to fade by 0.05 each.
    p.hold = 16;
}

void application_t::draw_touch_pointers(uint32_t pass) {
    if (!cursor_values.finger_texture.get())
        return;
    // Back panel first, so front fingers are drawn over it.
    update_touch_pointers(pass, touch_pointers_back, true);
    update_touch_pointers(pass, touch_pointers_front, false);
}

void application_t::update_touch_pointers(uint32_t pass, std::vector<touch_pointer_t>& list, bool back_panel) {
    const cursor_values_t& c = cursor_values;
    const qor3d::texture_record_t* texture = c.finger_texture.get();
    for (touch_pointer_t& p : list) {
        if (!p.active) {
            if (p.hold > 0)
                --p.hold;
            else
                p.alpha = std::max(p.alpha - 0.05f, 0.0f);
        }
        if (++p.frame_tick >= 4) {
            p.frame_tick = 0;
            p.frame = (p.frame + 1) % c.finger_frame_count;
        }
        // Back-panel fingers lose their blue and look yellow, which tells them from the front
        // ones.
        if (p.alpha > 0.0f && p.sprite)
            draw_sprite(pass, *p.sprite, texture, c.finger_frame_count, float(p.x), float(p.y), p.frame,
                        0.5f, 0.5f, float(c.finger_frame_size), 0.6f, {1.0f, 1.0f, back_panel ? 0.0f : 1.0f, p.alpha});
    }
}

void application_t::draw_sprite(uint32_t pass, vertexbuffer_t& buffer, const qor3d::texture_record_t* texture,
                                int32_t n, float x, float y, int32_t frame, float pivot_x, float pivot_y, float size,
                                float scale, const float4& colour) {
    const qor3d::material_t* material = cursor_values.material;
    // The frame count is a divisor below, so a count under 1 must not get past here.
    if (!material || pass >= qor3d::material_pass_count || !material->passes[pass].complete() || n < 1)
        return;
    uint8_t* memory = buffer.lock(4 * sizeof(gui_vertex_t));
    if (!memory)
        return;

    const float s = size * scale;
    // The pivot is a fraction of the scaled sprite: a 32-pixel cursor frame at scale 0.2 is 6.4
    // wide, so its left edge lies 1.9 left of x.
    const float left = x - s * pivot_x, top = y - s * pivot_y;
    const float2 corners[4] = {{left, top}, {left + s, top}, {left + s, top + s}, {left, top + s}};
    // Frame 2 of 8 spans u from 0.25 to 0.375.
    const float u0 = float(frame) / float(n), u1 = u0 + 1.0f / float(n);
    const float2 uv[4] = {{u0, 0.0f}, {u1, 0.0f}, {u1, 1.0f}, {u0, 1.0f}};
    const uint32_t colour_bytes = gui_color_bytes_rounded(colour);
    gui_vertex_t vertices[4];
    for (int i = 0; i < 4; ++i) {
        gui_vertex_t& v = vertices[i];
        // GUI pixels to clip space, with y flipped: (0, 0) becomes (-1, 1), the top left corner.
        v.x = 2.0f * corners[i].x / gui_width - 1.0f;
        v.y = 1.0f - 2.0f * corners[i].y / gui_height;
        std::memcpy(v.color, &colour_bytes, 4); // R in the lowest byte
        v.u = uv[i].x;
        v.v = uv[i].y;
    }
    std::memcpy(memory, vertices, sizeof vertices); // the reservation need not be aligned for the type
    buffer.unlock();

    static const uint32_t diffuse_slot = qorrender::register_sampler("QOR_TEXTURE_DIFFUSE", 1);
    // Drops the streams of earlier draws, leaving the quad's buffer as the only one.
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(buffer);
    qorrender::set_texture(diffuse_slot, texture ? texture->texture.get() : nullptr, nullptr);
    qor3d::apply_material_pass(material->passes[pass]);
    qorrender::draw_quads(1);
}
