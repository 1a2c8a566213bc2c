/*
 * Turns a system's live particles into quads and draws them with one call, using helpers that work
 * out size, fade and colour for each particle. The sprite table is built beforehand, and draw
 * indexes it with a mask. A draw checks its inputs, locks the quad stream, sorts far to near if
 * asked, fills the vertices, sets shader constants, adds the optional direction stream and then
 * applies the material. Sorted draws share one static scratch buffer, so two of them must not run
 * at the same time.
 */
#include "Render/particle_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Core/Math/math_helpers.h"
#include "Core/utility.h"
#include "Render/camera_state.h"
#include "Render/draw_calls.h"
#include "Render/material.h"
#include "Render/particles.h"
#include "Render/render_state.h"
#include "Render/shader_constants.h"
#include "Render/state_cache.h"
#include "Render/texture_record.h"
#include "Render/vertex_streams.h"

namespace {

constexpr uint32_t full = 32767; // the far edge of the texture in sprite coordinates
constexpr uint32_t quad_bytes = 4 * sizeof(particle_vertex_t);
constexpr uint32_t direction_bytes = 4 * sizeof(float3);

// 0 to 255, truncated; NaN gives 0.
inline uint32_t color_byte(float v) {
    // Written as a negated comparison so that NaN, for which v > 0 is false, also ends here.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uint32_t(v);
}

// The tile's edges: u0, u1, v0, v1.
struct tile_edges_t {
    uint16_t u0, u1, v0, v1;
};
// Frames count along a row first, then down. On a sheet 4 wide and 2 high, frame 5 is column 1,
// row 1: u from 8191 to 16383, v from 16383 to 32767. Neither h nor v may be 0.
tile_edges_t tile_edges(uint32_t frame, uint32_t h, uint32_t v) {
    const uint32_t c = frame % h, r = frame / h;
    return {uint16_t(c * full / h), uint16_t((c * full + full) / h), uint16_t(r * full / v),
            uint16_t((r * full + full) / v)};
}

// Drawing order of sorted draws: the key's sortable bits above the particle's index, and the room the
// sort moves them through. Shared by every sorted draw; they only grow.
struct sort_scratch_t {
    std::vector<uint64_t> entries, room;
};
sort_scratch_t& sort_scratch() {
    static sort_scratch_t scratch;
    return scratch;
}

// Orders the entries by their upper 32 bits, ascending: a byte radix sort, least significant byte
// first, that skips the bytes all entries share. A total order on the bits, whatever floats they
// came from.
void sort_by_key(std::vector<uint64_t>& entries, std::vector<uint64_t>& room) {
    // There must be at least one entry, since from[0] is read below; draw has already returned for
    // an empty system. The passes are stable, so equal keys keep the order of the particle index.
    const size_t n = entries.size();
    room.resize(n);
    uint32_t counts[4][256] = {};
    // One scan counts all four key bytes. The counts stay valid as passes move entries about,
    // because they do not depend on order.
    for (uint64_t e : entries)
        for (int b = 0; b < 4; ++b)
            ++counts[b][(e >> (32 + 8 * b)) & 0xFF];
    uint64_t* from = entries.data();
    uint64_t* to = room.data();
    for (int b = 0; b < 4; ++b) {
        const int shift = 32 + 8 * b;
        if (counts[b][(from[0] >> shift) & 0xFF] == n)
            continue; // one value for every entry: the order stays
        uint32_t offsets[256];
        uint32_t sum = 0;
        for (int v = 0; v < 256; ++v) {
            offsets[v] = sum;
            sum += counts[b][v];
        }
        for (size_t i = 0; i < n; ++i)
            to[offsets[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in room and is copied back; otherwise it is
    // already in place.
    if (from != entries.data())
        std::memcpy(entries.data(), from, n * sizeof(uint64_t));
}

// The corner order must match build_sprite_frames: corner 0 pairs code (0, 255) with the tile's
// u0, v0, so the second code falls as v rises.
constexpr uint8_t corner_codes[4][4] = {{0, 255, 0, 0}, {255, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}};

} // namespace

// ---- sprite frames

void particle_desc_t::build_sprite_frames() {
    // A 3 by 2 sheet has 6 frames and a table of 8, whose entries 6 and 7 repeat frames 0 and 1,
    // so every masked index in draw finds a filled entry. Each entry also holds the following
    // frame's tile for blending; the last frame leads back to frame 0.
    sprite_frames.clear();
    const uint32_t h = tiles_horizontal(), v = tiles_vertical();
    const uint32_t frames = h * v;
    sprite_frames.resize(next_power_of_two(frames));
    for (uint32_t j = 0; j < frames; ++j) {
        const tile_edges_t t = tile_edges(j, h, v);
        const tile_edges_t n = tile_edges((j + 1) % frames, h, v);
        sprite_frame_t& f = sprite_frames[j];
        const uint16_t corners[4][4] = {{t.u0, t.v0, n.u0, n.v0},
                                        {t.u1, t.v0, n.u1, n.v0},
                                        {t.u1, t.v1, n.u1, n.v1},
                                        {t.u0, t.v1, n.u0, n.v1}};
        std::memcpy(f.corners, corners, sizeof corners);
    }
    for (size_t k = frames; k < sprite_frames.size(); ++k)
        sprite_frames[k] = sprite_frames[k % frames];
}

// ---- per-particle values

float2 particle_size_scale(const particle_desc_t& d, float phase) {
    // At phase 1.25 the whole part is 1, the fraction 0.25 and the smoothstep 0.25 * 0.25 * 2.5 =
    // 0.156. NONE replaces that with 1, PINGPONG with 0.844, and REPEAT keeps it.
    const float whole = std::trunc(phase);
    const int32_t i = truncate_saturated(whole);
    const float f = phase - whole;
    float s = f * f * (3.0f - 2.0f * f);
    if (d.size_anim_loop == size_anim_none) {
        if (i != 0)
            s = 1.0f;
    } else if (d.size_anim_loop == size_anim_pingpong) {
        if (i & 1)
            s = 1.0f - s;
    }
    return {d.size_anim_start.x * (1.0f - s) + d.size_anim_end.x * s,
            d.size_anim_start.y * (1.0f - s) + d.size_anim_end.y * s};
}

// Age is rebuilt from the remaining life, so p.life must have started at this same total. With 1 s
// in, 2 s hold, 1 s out and a life factor of 0.5, the marks are 0.5, 1.5 and 2 s: a remaining life
// of 0.25 is age 1.75 and fade 0.5.
float particle_fade(const particle_desc_t& d, const particle_t& p) {
    const float total = (d.fadein_time + d.fadeout_time + d.maradjonugy_time) * p.life_factor;
    const float age = total - p.life;
    const float in = d.fadein_time * p.life_factor;
    const float hold = (d.fadein_time + d.maradjonugy_time) * p.life_factor;
    if (in > age) {
        const float fade = age / in;
        return (d.HACKFLAGS & 4) ? std::pow(fade, d.anim_speed) : fade;
    }
    if (hold > age)
        return 1.0f;
    const float out = d.fadeout_time * p.life_factor;
    if (out == 0.0f)
        return 0.0f;
    return 1.0f - (age - hold) / out;
}

uint32_t particle_color_bytes(const particle_desc_t& d, const particle_t& p) {
    const float total = (d.fadein_time + d.fadeout_time + d.maradjonugy_time) * p.life_factor;
    const float age = total - p.life;
    float t = age / (total * d.color_anim_duration);
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t; // NaN stays NaN and gives 0 bytes
    uint32_t bytes = 0;
    for (int c = 0; c < 4; ++c) {
        const float value = p.color[c] * (d.color_anim_start[c] * (1.0f - t) + d.color_anim_end[c] * t) * 255.0f;
        bytes |= color_byte(value) << (8 * c);
    }
    return bytes;
}

// ---- the draw

void particle_renderobject_t::draw(uint32_t layer) {
    const size_t count = particles.size();
    if (count == 0 || !desc || !material || layer >= qor3d::material_pass_count ||
        !material->passes[layer].complete() || count > particle_limit)
        return;
    const qor3d::material_pass_t& pass = material->passes[layer];
    const particle_desc_t& d = *desc;
    const uint32_t n = uint32_t(count);

    const uint32_t table = uint32_t(d.sprite_frames.size()); // a power of two, or 0 before the build
    // Masking wraps the frame number: in a table of 8, frame 9 is entry 1 and -1 is entry 7.
    const uint32_t frame_mask = table ? table - 1 : 0;

    uint8_t* out = quad_stream.lock(n * quad_bytes);
    if (!out)
        return;

    // Sorted: the farthest from the near plane first.
    sort_scratch_t& scratch = sort_scratch();
    std::vector<uint64_t>& order = scratch.entries;
    const bool sorted = d.sorting != 0;
    if (sorted) {
        const float4& plane = qor3d::view_frustum.planes[0];
        // Room for the list's room: the sort grows with the system's start, not frame by frame.
        if (order.capacity() < particles.capacity()) {
            order.reserve(particles.capacity());
            scratch.room.reserve(particles.capacity());
        }
        order.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const float3& q = particles[i].position;
            // Negated distance, so ascending order puts far particles first: distances 10 and 3
            // become -10 and -3.
            const float key = -(plane.x * q.x + plane.y * q.y + plane.z * q.z + plane.w);
            order[i] = uint64_t(qor3d::sortable_key(key)) << 32 | i;
        }
        sort_by_key(order, scratch.room);
    }
    // The cast drops the key and leaves the index. Both streams are filled through this, since
    // their vertices must belong to the same particle.
    auto at = [&](uint32_t k) -> const particle_t& { return particles[sorted ? uint32_t(order[k]) : k]; };

    // 16:9 only: HACKFLAGS 2 hides, else 1 stretches.
    const bool cinematic = render_state && render_state->cinematic;
    // Hidden particles are still written, as quads of zero size, so n holds for the buffer and the
    // draw call.
    const bool hide = !cinematic && (d.HACKFLAGS & 2);
    const bool stretch = !cinematic && !hide && (d.HACKFLAGS & 1);

    particle_vertex_t quad[4];
    for (int c = 0; c < 4; ++c)
        std::memcpy(quad[c].corner, corner_codes[c], 4);
    for (uint32_t k = 0; k < n; ++k) {
        const particle_t& p = at(k);
        float2 scale = particle_size_scale(d, p.size_phase);
        if (hide)
            scale = {0.0f, 0.0f};
        else if (stretch)
            scale = {scale.x * 0.88f, scale.y * 1.2f};
        const float fade = particle_fade(d, p);
        const uint32_t color = particle_color_bytes(d, p);
        const float whole = std::trunc(p.frame);
        const uint32_t frame = uint32_t(truncate_saturated(whole)) & frame_mask;
        const float fraction = p.frame - whole;
        const sprite_frame_t* sprite = table ? &d.sprite_frames[frame] : nullptr;
        for (int c = 0; c < 4; ++c) {
            particle_vertex_t& v = quad[c];
            v.position[0] = p.position.x;
            v.position[1] = p.position.y;
            v.position[2] = p.position.z;
            v.position[3] = p.rotation;
            v.shape[0] = p.size * scale.x;
            v.shape[1] = p.size * scale.y;
            v.shape[2] = fade;
            v.shape[3] = fraction;
            if (sprite)
                std::memcpy(v.frame_uv, sprite->corners[c], sizeof v.frame_uv);
            else
                std::memset(v.frame_uv, 0, sizeof v.frame_uv);
            std::memcpy(v.color, &color, 4); // little-endian: red in the lowest byte
        }
        std::memcpy(out + size_t(k) * quad_bytes, quad, quad_bytes); // the reservation need not be aligned
    }
    quad_stream.unlock();

    static const uint32_t world_first = qorrender::register_constant("worldMtx", 4);
    static const uint32_t color_register = qorrender::register_constant("particle_color", 1);
    static const uint32_t fade_register = qorrender::register_constant("qor_depth_fade_range", 1);
    static const uint32_t diffuse_slot = qorrender::register_sampler("QOR_TEXTURE_DIFFUSE", 1);
    if (float4* r = qorrender::constant_register(world_first, 4))
        std::memcpy(r, space_matrix.m, sizeof space_matrix.m);
    if (float4* r = qorrender::constant_register(color_register))
        *r = d.global_color;
    if (float4* r = qorrender::constant_register(fade_register))
        *r = d.soft_fade_depth != 0.0f ? float4(1.0f / d.soft_fade_depth, 0, 0, 0) : float4();
    qorrender::mark_constants_dirty();

    // The quad stream goes first and the direction stream second, because the direction's texture
    // coordinate is numbered after the quad stream's three.
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(quad_stream);

    // These indices are global, so they are saved here and put back after the draw call. The
    // return below for a failed lock comes before either is changed.
    const int32_t vertex_variant = qorrender::vertex_shader_variant_index;
    const int32_t pixel_variant = qorrender::pixel_shader_variant_index;
    if (d.autorotate) {
        uint8_t* directions = direction_stream.lock(n * direction_bytes);
        if (!directions)
            return;
        for (uint32_t k = 0; k < n; ++k) {
            const particle_t& p = at(k);
            const float3 point = p.position + p.velocity + float3(0, 0, 1);
            const float3 four[4] = {point, point, point, point};
            std::memcpy(directions + size_t(k) * direction_bytes, four, direction_bytes);
        }
        direction_stream.unlock();
        qorrender::set_vertex_stream(direction_stream);
        qorrender::vertex_shader_variant_index = 1;
    } else {
        qorrender::vertex_shader_variant_index = 0;
    }
    // A single-frame texture needs no blending between frames.
    qorrender::pixel_shader_variant_index = d.tiles_horizontal() == 1 && d.tiles_vertical() == 1 ? 1 : 0;

    qorrender::set_texture(diffuse_slot, qor3d::texture_of(texture), nullptr);
    qor3d::apply_material_pass(pass);
    qorrender::draw_quads(n);

    qorrender::vertex_shader_variant_index = vertex_variant;
    qorrender::pixel_shader_variant_index = pixel_variant;
}
