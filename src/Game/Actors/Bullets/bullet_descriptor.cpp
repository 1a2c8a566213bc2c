/*
 * Turns a bullet kind's properties into the data its bullets use. After loading, the sprite
 * sheet's pixel layout is converted once into a table of corner coordinates, padded to a power of
 * two so that a frame number can be wrapped with a mask. Each entry also carries the following
 * frame's coordinates for blending. The ribbon set-up is separate: it is assembled on request from
 * the nested tracer properties and a few fixed values.
 */
#include "Game/Actors/Bullets/bullet_descriptor.h"

#include <algorithm>

#include "Core/property_types.h"
#include "Core/utility.h"
#include "Game/Actors/Bullets/tracer.h"

namespace {

const file_hint_t texture_hint = {"*.dds", "textures"};

// Pixels in sprite units: 1/32767 of a 512-pixel width, truncated toward zero.
int64_t sprite_units(int32_t pixels) { return int64_t(pixels) * 32767 / 512; }

} // namespace

KD_ENTITY_FACTORY(kdr_bullet_descriptor_t, entity_t, nullptr) {
    using D = kdr_bullet_descriptor_t;
    using T = kdr_bullet_tracer_desc_t;
    add_int2_property(this, "uv_top_left", &D::uv_top_left);
    add_int2_property(this, "tile_size", &D::tile_size);
    add_int2_property(this, "tile_count", &D::tile_count);
    add_float_property(this, "anim_speed", &D::anim_speed);
    add_float2_property(this, "size", &D::size);
    add_float2_property(this, "hit_size", &D::hit_size);
    add_float_property(this, "damage", &D::damage);
    add_float_property(this, "damage_rank_multiplier", &D::damage_rank_multiplier);
    add_float_property(this, "hp", &D::hp);
    add_bool_property(this, "_3d", &D::_3d);
    add_bool_property(this, "additive", &D::additive);
    add_bool_property(this, "kepernyo_szeletol_nem_megijedo", &D::kepernyo_szeletol_nem_megijedo);
    add_stringhash_property(this, "explosion_effect", &D::explosion_effect);
    add_bool_property(this, "secondary_weapon", &D::secondary_weapon);
    // The tracer fields sit in a nested record, so each is registered with two member pointers,
    // one to the record and one to the field within it, under a dotted name.
    add_record_property<bool_property_t>(this, "tracer_params.tracer", property_bool, &D::tracer_params, &T::tracer);
    add_record_property<float_property_t>(this, "tracer_params.node_lifespan", property_float, &D::tracer_params,
                                          &T::node_lifespan);
    add_record_property<float_property_t>(this, "tracer_params.section_length", property_float, &D::tracer_params,
                                          &T::section_length);
    add_record_property<float_property_t>(this, "tracer_params.width", property_float, &D::tracer_params, &T::width);
    add_record_property<stringhash_property_t>(this, "tracer_params.texture", property_stringhash, &D::tracer_params,
                                               &T::texture, &texture_hint);
    add_record_property<int_property_t>(this, "tracer_params.animframe_count", property_int, &D::tracer_params,
                                        &T::animframe_count);
    add_record_property<int_property_t>(this, "tracer_params.anim_start_frame", property_int, &D::tracer_params,
                                        &T::anim_start_frame);
    add_record_property<float_property_t>(this, "tracer_params.anim_speed", property_float, &D::tracer_params,
                                          &T::anim_speed);
    add_record_property<float_property_t>(this, "tracer_params.tile_per_section", property_float, &D::tracer_params,
                                          &T::tile_per_section);
}

void kdr_bullet_descriptor_t::post_load() {
    entity_t::post_load();
    // The table is a snapshot of the properties. After a later change to the sheet's origin, tile
    // size or tile count, build_frames must run again before the frames show it.
    build_frames();
}

void kdr_bullet_descriptor_t::build_frames() {
    const uint32_t across = tiles(tile_count.x);
    const uint32_t n = frame_count();
    // The mask below works only for a power of two. Six frames give a table of 8 and a mask of 7,
    // with entries 6 and 7 repeating frames 0 and 1.
    const uint32_t table = next_power_of_two(n);
    frames.assign(table, kdr_bullet_frame_t{});
    frame_mask = table - 1;

    const int64_t u0 = sprite_units(uv_top_left.x), v0 = sprite_units(uv_top_left.y);
    // The tile size is converted once and then multiplied, so neighbouring frames share exactly
    // the same edge. A 64-pixel tile is 4095 units, which puts column 3 at 12285, while converting
    // 192 pixels directly would give 12287.
    const int64_t tu = sprite_units(tile_size.x), tv = sprite_units(tile_size.y);
    // Values past 16 bits wrap: the sheet must lie within the atlas.
    auto unit = [](int64_t v) { return int16_t(uint16_t(uint64_t(v))); };
    for (uint32_t i = 0; i < n; ++i) {
        // The last frame leads back to frame 0, and a sheet with one frame blends into itself.
        const uint32_t j = (i + 1) % n;
        // Frames run left to right, then down: with 4 across, frame 5 is column 1, row 1. The
        // divisor is the clamped count and so is at least 1.
        const int64_t u = u0 + int64_t(i % across) * tu, v = v0 + int64_t(i / across) * tv;
        const int64_t un = u0 + int64_t(j % across) * tu, vn = v0 + int64_t(j / across) * tv;
        // The corner order, clockwise from the top left, and the order within a corner, this
        // frame's u, v and then the next one's, are the layout kdr_bullet_frame_t promises its
        // readers.
        const int64_t corners[4][4] = {{u, v, un, vn},
                                       {u + tu, v, un + tu, vn},
                                       {u + tu, v + tv, un + tu, vn + tv},
                                       {u, v + tv, un, vn + tv}};
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                frames[i].corners[c][k] = unit(corners[c][k]);
    }
    // Copies whole entries, next-frame coordinates included, so blending carries on correctly in
    // the padding. i % n is below n, so the source is already filled.
    for (uint32_t i = n; i < table; ++i)
        frames[i] = frames[i % n];
}

// Builds a fresh block on every call, so property changes reach ribbons set up afterwards. The
// tracer flag is not looked at here; a block comes back even for a kind that has it off.
kdr_tracer_params_t kdr_bullet_descriptor_t::tracer_block(bool material_3d) const {
    kdr_tracer_params_t p;
    p.fade_in = 0.0f;
    p.section_length = tracer_params.section_length;
    p.width = tracer_params.width;
    p.node_lifespan = tracer_params.node_lifespan;
    p.tiles_per_section = tracer_params.tile_per_section;
    p.texture = tracer_params.texture;
    p.screen_relative = 1;
    p.mode = 3;
    p.frame_count = tracer_params.animframe_count;
    p.anim_speed = tracer_params.anim_speed;
    p.no_taper = 0;
    p.loop_start_frame = tracer_params.anim_start_frame;
    // Follows the caller's argument, not this descriptor's own _3d flag.
    p.material_3d = material_3d ? 1 : 0;
    p.initial_fade = 0.0f;
    p.unscaled_time = 0;
    return p;
}
