#include "Game/Actors/Bullets/bullet_system.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "App/application.h"
#include "Core/Math/math_helpers.h"
#include "Game/Actors/Bullets/bullet_action_terms.h"
#include "Game/Actors/Bullets/bullet_actions.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "Game/World/Collision/trimesh_part.h"
#include "Game/World/GlobalData/global_data.h"
#include "Platform/Gpu/gpu_types.h"
#include "Render/draw_calls.h"
#include "Render/material.h"
#include "Render/shader_constants.h"
#include "Render/vertex_streams.h"

namespace {

constexpr uint32_t quad_bytes = 4 * sizeof(kdr_bullet_vertex_t);
// A bullet that moved less than this (squared) in its step is standing: it neither hits nor grazes.
constexpr float standing_move_squared = 0.000001f;
// The colours of live and of dying (dead or fading) bullets, as the device reads them.
constexpr uint32_t live_color = 0x00FFFFFFu;
constexpr uint32_t dying_color = 0xFF7F7F7Fu;
constexpr float fade_frames = 30.0f;
// Up to this many parts of level geometry in a frame, a bullet tries each; more go through a grid.
constexpr size_t few_parts = 4;
// How far ahead of the pass the records are fetched.
constexpr size_t prefetch_ahead = 6;

float length_squared(const float2& v) { return v.x * v.x + v.y * v.y; }

// Touching counts as overlapping; a box holding a NaN overlaps nothing.
bool boxes_overlap(const aabb_t& a, const aabb_t& b) {
    // Without early exits: six compares cost less than the branches they would save.
    return (a.min.x <= b.max.x) & (b.min.x <= a.max.x) & (a.min.y <= b.max.y) & (b.min.y <= a.max.y) &
           (a.min.z <= b.max.z) & (b.min.z <= a.max.z);
}

// The camera's virtual3d_to_world of (p, 0) written out here, so the pass's two points a bullet cost no
// calls: the same products summed in the same order, so the same floats.
inline float3 on_focus_plane(const kelodrav_camera_t* camera, const float2& p) {
    if (!camera)
        return {p.x, p.y, 0.0f};
    const float4x4& m = camera->virtual3d_to_world_matrix;
    const float z = 0.0f;
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};
}

// The corner code's byte across the flight: 128 - c for corners 0 and 1, c - 128 for 2 and 3, mod 256.
uint8_t across_byte(int32_t c, int corner) {
    const uint32_t u = uint32_t(c);
    return uint8_t(corner < 2 ? 128u - u : u - 128u);
}

// The sweep test, inlined into the pass, which runs it for every enemy bullet and ship.
inline bool sweep_hits(const float2& start, const float2& d, const float2& centre, float r) {
    const float2 f{start.x - centre.x, start.y - centre.y};
    const float c = length_squared(f) - r * r;
    const float a = length_squared(d);
    const float b = d.x * f.x + d.y * f.y;
    const float disc = b * b - a * c;
    // Taken together: whether a bullet heads toward a ship is a coin toss for the bullets all around
    // it, and one branch on the whole is cheaper than one on each part.
    if (!((c < 0.0f) | ((a > 0.0f) & (b < 0.0f) & (disc >= 0.0f))))
        return false;
    if (c < 0.0f)
        return true; // starts inside
    const float t = (-b - std::sqrt(disc)) / a;
    return t >= 0.0f && t <= 1.0f;
}

// The camera's world_to_virtual3d of an anchor, x and y, written out here as on_focus_plane is: the
// same products summed in the same order.
inline float2 anchor_in_view(const kelodrav_camera_t* camera, const float3& p) {
    const float4x4& m = camera->world_to_virtual3d_matrix;
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1]};
}

// fmod of an animation time past its frames: one lap over (t - frames, exact there, as fmod is) needs
// no division.
inline float wrap_frames(float t, float frames) {
    return t >= frames && t < frames + frames ? t - frames : std::fmod(t, frames);
}

// Asks for the line at p to be written soon: the save beside the draw read it last, from another core,
// and a write to it must first take it back. A plain fetch on processors without the instruction.
inline void fetch_to_write(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1);
#endif
}

// A record copied a cache line at a time: as one block of its size the compiler makes it a string
// move, which starts slowly, and a pass removing thousands of records pays that start for each.
inline void copy_by_lines(kdr_bullet_t& to, const kdr_bullet_t& from) {
    static_assert(sizeof(kdr_bullet_t) % 64 == 0);
    auto* out = reinterpret_cast<char*>(&to);
    const auto* in = reinterpret_cast<const char*>(&from);
    for (size_t at = 0; at < sizeof(kdr_bullet_t); at += 64)
        std::memcpy(out + at, in + at, 64);
}

// The largest magnitude of each coordinate within the box.
inline float3 magnitude_bound(const aabb_t& box) {
    return {std::max(std::fabs(box.min.x), std::fabs(box.max.x)), std::max(std::fabs(box.min.y), std::fabs(box.max.y)),
            std::max(std::fabs(box.min.z), std::fabs(box.max.z))};
}

} // namespace

std::array<float, 4> kdr_fire_path(const kdr_bullet_t& b) {
    // Judged on the ends themselves: min and max would quietly drop a coordinate that is no number.
    const bool placeable = !(b.descriptor && b.descriptor->_3d) && std::isfinite(b.prev_pos.x) &&
                           std::isfinite(b.prev_pos.y) && std::isfinite(b.pos.x) && std::isfinite(b.pos.y);
    if (!placeable)
        return {NAN, NAN, NAN, NAN};
    return {b.prev_pos.x + 0.0f, b.prev_pos.y + 0.0f, b.pos.x + 0.0f, b.pos.y + 0.0f};
}

bool swept_circle_hits(const float2& start, const float2& d, const float2& centre, float r) {
    return sweep_hits(start, d, centre, r);
}

kdr_bullet_system_t::~kdr_bullet_system_t() { shut_down(); }

void kdr_bullet_system_t::init(bool is_player) {
    touch();
    bullets.clear();
    bullets.reserve(reserved_bullets);
    incoming.clear();
    incoming.reserve(reserved_incoming);
    passing = false;
    descriptors.clear();
    parts.clear();
    parts.reserve(reserved_parts);
    probes.clear();
    probes.reserve(reserved_bullets);
    fire_paths.clear();
    fire_paths.reserve(is_player ? reserved_bullets : 0);
    wall_may.clear();
    wall_may.reserve(reserved_bullets);
    wall_candidates.clear();
    wall_candidates.reserve(reserved_bullets);
    part_cells.clear();
    part_cells.reserve(reserved_parts);
    part_boxes.clear();
    part_boxes.reserve(reserved_parts);
    part_worlds.clear();
    part_worlds.reserve(reserved_parts);
    part_grid.reserve(reserved_parts);

    stream.create(0, bullet_vertex_format);
    indices.create(max_drawn * 6);
    if (uint16_t* out = indices.lock()) {
        for (uint32_t q = 0; q < max_drawn; ++q) {
            const uint16_t g = uint16_t(4 * q);
            const uint16_t quad[6] = {g, uint16_t(g + 2), uint16_t(g + 1), uint16_t(g + 2), g, uint16_t(g + 3)};
            std::memcpy(out + 6 * q, quad, sizeof quad);
        }
        indices.unlock();
    }
    set_material("kdrbullet.mtl");
    if (kelodrav_scene_t* stage = current_stage)
        texture.bind(stage->stage_bullet_atlas);
    else
        texture.clear();
    sort_value = -10000.0f;
    if (application) {
        application->render_world.remove_object(this); // listed once, however often it starts
        application->render_world.add_object(this);
    }
}

void kdr_bullet_system_t::shut_down() {
    if (application)
        application->render_world.remove_object(this);
}

void kdr_bullet_system_t::set_material(const char* name) {
    material_name = name;
    material = qor3d::find_material(stringhash(name));
    layer_mask = material ? material->layer_mask : 0;
}

void kdr_bullet_system_t::remove_at(size_t i) {
    touch();
    if (kdr_tracer_t* t = bullets[i].tracer)
        t->attached = 0; // it fades out by itself; the controller frees its slot
    if (i + 1 != bullets.size())
        copy_by_lines(bullets[i], bullets.back());
    bullets.pop_back();
    // Removals come in runs (a volley into a wall, a burst on a ship): the record that moves in next
    // is on its way while the pass goes on.
    if (bullets.size() > 1) {
        const auto* next = reinterpret_cast<const char*>(&bullets.back());
        for (size_t at = 0; at < sizeof(kdr_bullet_t); at += 64)
            __builtin_prefetch(next + at);
    }
}

kdr_bullet_t kdr_bullet_system_t::take_at(size_t i) {
    touch();
    const kdr_bullet_t b = bullets[i];
    if (i + 1 != bullets.size())
        bullets[i] = bullets.back();
    bullets.pop_back();
    return b;
}

void kdr_bullet_system_t::append(const kdr_bullet_t& bullet) {
    touch();
    std::vector<kdr_bullet_t>& to = passing ? incoming : bullets;
    to.push_back(bullet);
    to.back().pool = this;
}

void kdr_bullet_system_t::take_incoming() {
    if (incoming.empty())
        return;
    bullets.insert(bullets.end(), incoming.begin(), incoming.end());
    incoming.clear();
}

// ---- the pass

void kdr_bullet_system_t::update(bool is_player) {
    kelodrav_scene_t* stage = current_stage;
    const kelodrav_camera_t* camera = current_camera;
    const float dt = is_player || !stage ? 1.0f : stage->time_scale;
    passing = true;
    kdr_bullet_action_container_t::shared_steps = kdr_bullet_action_container_t::steps_per_pass;
    // The box of the world positions of the bullets that stay, grown as each one passes: those it keeps
    // are the array's records in order, and nothing moves them once passed; so the probe a kept record
    // leaves sits at the record's own index.
    aabb_t box, reach;
    probes.clear();
    fire_paths.clear();
    for (size_t i = 0; i < bullets.size();) {
        // The records are walked once, and their first two lines hold what the pass reads: asked for a
        // few records ahead, they are there when the pass comes to them.
        if (i + prefetch_ahead < bullets.size()) {
            const char* ahead = reinterpret_cast<const char*>(&bullets[i + prefetch_ahead]);
            fetch_to_write(ahead);
            fetch_to_write(ahead + 64);
            fetch_to_write(ahead + 127);
        }
        const float2 old = bullets[i].pos;
        {
            kdr_bullet_t& b = bullets[i];
            if (!b.tracer && b.descriptor && b.descriptor->tracer_params.tracer && controller)
                b.set_tracer(controller->allocate_tracer(b.descriptor->tracer_block(controller->bullets_3d)));
            b.step(dt);
        }
        // What the step fired joins the array only now: it runs later in this pass.
        if (!incoming.empty())
            take_incoming();
        kdr_bullet_t& b = bullets[i];
        if (after_step(b, old, is_player, dt, camera, stage)) {
            aabb_grow(box, b.world);
            // The wall test's path: from one step's travel behind the previous position to the current
            // one, so a fast bullet that reached the wall's far side in one step still meets it.
            const float3 from = b.prev_world * 2.0f - b.world;
            aabb_grow(reach, from);
            probes.push_back({from, b.vanish == 0, b.world});
            if (is_player)
                fire_paths.push_back(kdr_fire_path(b));
            ++i;
            continue;
        }
        remove_at(i); // the last record now sits at i and runs next
    }
    kdr_bullet_action_container_t::shared_steps = kdr_bullet_action_container_t::unshared;
    passing = false;
    touch(); // every record has moved
    if (is_player) {
        fire_paths_revision = revision;
        fire_paths_pass = ++kdr_bullet_passes;
    }
    aabb_grow(reach, box.min);
    aabb_grow(reach, box.max);
    collide_with_meshes(box, reach);
}

bool kdr_bullet_system_t::after_step(kdr_bullet_t& b, const float2& old, bool is_player, float dt,
                                     const kelodrav_camera_t* camera, kelodrav_scene_t* stage) {
    const kdr_bullet_descriptor_t* d = b.descriptor;

    const float2 offset = camera && d && d->_3d ? anchor_in_view(camera, b.anchor) : float2{0.0f, 0.0f};
    const float2 from{old.x + offset.x, old.y + offset.y};
    const float2 to{b.pos.x + offset.x, b.pos.y + offset.y};
    b.prev_world = on_focus_plane(camera, from);
    b.world = on_focus_plane(camera, to);

    const float2 move{to.x - from.x, to.y - from.y};
    if (!is_player && stage && length_squared(move) > standing_move_squared) {
        const float hit_radius = d ? 0.5f * d->hit_size.x : 0.0f;
        kdr_global_data_t* data = kdr_global_data;
        for (int32_t p = 0; p < stage->player_count && p < 2; ++p) {
            const kelodrav_player_t* ship = stage->players[p];
            if (!ship)
                continue;
            if (sweep_hits(from, move, ship->hit_circle.center, hit_radius + ship->hit_circle.radius)) {
                const float level = float(data ? data->get_rank_level() : 1);
                stage->hit_player(p, (d ? level * d->damage_rank_multiplier : 0.0f) + b.damage, false);
                b.vanish = 1; // whatever the ship made of it
            }
            const playfield_circle_t& graze = ship->graze_circle;
            if (data && graze.radius * graze.radius > length_squared({to.x - graze.center.x, to.y - graze.center.y})) {
                data->rank -= data->rank_system_properties.bullet_scratching_rank_decrease;
                data->add_score(data->rank_system_properties.bullet_scratching_score, true);
                if (data->rank < 0.0f)
                    data->rank = 0.0f;
            }
        }
    }

    if (d) {
        // fmod returns a value already within the frames as it is: only a wrap needs the division.
        const float t = b.anim_time + d->anim_speed * dt, frames = float(d->frame_count());
        b.anim_time = std::fabs(t) < frames ? t : wrap_frames(t, frames);
    }
    if (b.vanish == 1)
        return false;
    const bool stays_off_screen = d && d->kepernyo_szeletol_nem_megijedo;
    return stays_off_screen || !camera || camera->is_playfield_point_visible(to, false);
}

// ---- the walls

void kdr_bullet_system_t::collide_with_meshes(const aabb_t& box, const aabb_t& reach) {
    kelodrav_scene_t* stage = current_stage;
    if (bullets.empty() || !stage || stage->mesh_colliders.empty())
        return;
    stage->collect_mesh_colliders(box, parts);
    if (parts.empty())
        return;
    // Each part's world box, matrix and grid of occupied cells once a frame: a segment that stays clear
    // of the box or of the occupied cells cannot cross the part, so most bullets skip the part's own
    // test, and the grid over the boxes spares them even the box tests of the parts far from them.
    part_boxes.clear();
    part_worlds.clear();
    part_cells.clear();
    const float3 bound = magnitude_bound(reach);
    for (const trimesh_part_t* part : parts) {
        aabb_t local;
        local.min = part->bounds_min.xyz();
        local.max = part->bounds_max.xyz();
        part_boxes.push_back(aabb_t::transform(part->collider->get_world_matrix(), local));
        part_worlds.push_back(part->world_matrix());
        part_cells.push_back(part->world_grid(part_worlds.back(), bound));
    }
    // A level's geometry near the playfield is a part or two. The probes are sifted first, four at a
    // time, against each part's box and grid of occupied cells: only the few that may cross a part are
    // kept, and they alone, in order, take the exact tests below. With more parts the probes go through
    // the grid over the parts' boxes.
    const bool few = parts.size() <= few_parts;
    wall_candidates.resize(probes.size());
    size_t candidates = 0;
    if (few) {
        wall_may.assign(probes.size(), 0);
        for (size_t k = 0; k < parts.size(); ++k)
            wall_probes_sift(probes.data(), probes.size(), part_boxes[k], part_cells[k], wall_may.data());
        for (size_t i = 0; i < probes.size(); ++i) {
            wall_candidates[candidates] = uint32_t(i);
            candidates += size_t(probes[i].live != 0) & size_t(wall_may[i] != 0);
        }
    } else {
        part_grid.build(part_boxes);
        for (size_t i = 0; i < probes.size(); ++i)
            if (probes[i].live)
                wall_candidates[candidates++] = uint32_t(i);
    }
    for (size_t c = 0; c < candidates; ++c) {
        const size_t i = wall_candidates[c];
        const wall_probe_t& w = probes[i];
        aabb_t path;
        aabb_grow(path, w.from);
        aabb_grow(path, w.to);
        // The first part crossed, in list order. The record itself is read only for a crossing: a
        // bullet that died since the probe was made (dying ones made none) meets nothing.
        auto crossed = [&](size_t k) {
            if (!boxes_overlap(path, part_boxes[k]) || part_cells[k].rules_out(w.from, w.to))
                return false;
            float3 hit, normal;
            if (!kdr_trianglemesh_collider_t::intersect_segment(*parts[k], part_worlds[k], hit, normal, w.from, w.to))
                return false;
            kdr_bullet_t& b = bullets[i];
            if (b.vanish != 0)
                return true;
            b.vanish = 1;
            stage->spawn_bullet_explosion(hit);
            return true;
        };
        if (few) {
            for (size_t k = 0; k < parts.size() && !crossed(k); ++k) {
            }
        } else if (part_grid.rows_reached(path.min.y, path.max.y)) {
            // Its y range mostly decides alone in a level scrolling sideways.
            part_grid.for_candidates(path, crossed);
        }
    }
}

// ---- kill queries

void kdr_bullet_system_t::kill_in_circle(const float2& centre, float radius) {
    const kelodrav_camera_t* camera = current_camera;
    for (kdr_bullet_t& b : bullets) {
        const float2 p = b.effective_position(camera);
        if (length_squared({p.x - centre.x, p.y - centre.y}) < radius * radius)
            b.vanish = 1;
    }
}

void kdr_bullet_system_t::kill_in_rect(const float2& lo, const float2& hi) {
    const kelodrav_camera_t* camera = current_camera;
    for (kdr_bullet_t& b : bullets) {
        const float2 p = b.effective_position(camera);
        if (lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y) {
            b.vanish = 1;
            if (b.tracer)
                b.tracer->start_fade();
        }
    }
}

void kdr_bullet_system_t::kill_along_sweep(const float2& from, const float2& to, float radius) {
    const kelodrav_camera_t* camera = current_camera;
    const float2 d{to.x - from.x, to.y - from.y};
    for (kdr_bullet_t& b : bullets)
        if (swept_circle_hits(from, d, b.effective_position(camera), radius))
            b.vanish = 1;
}

// ---- drawing

void kdr_bullet_system_t::draw(uint32_t layer) {
    if (bullets.empty() || !material || layer >= qor3d::material_pass_count || !material->passes[layer].complete())
        return;
    const qor3d::material_pass_t& pass = material->passes[layer];
    const kelodrav_camera_t* camera = current_camera;
    const size_t n = std::min(bullets.size(), size_t(max_drawn));

    static const uint32_t world_first = qorrender::register_constant("worldMtx", 4);
    static const uint32_t color_register = qorrender::register_constant("particle_color", 1);
    static const uint32_t diffuse_slot = qorrender::register_sampler("QOR_TEXTURE_DIFFUSE", 1);
    const float4x4 world = camera ? camera->virtual3d_to_world_matrix : float4x4::identity_matrix();

    // The device's report counts the pools' draws under the material's name.
    qorrender::begin_draw_event(material_name);
    // Both batches counted in one walk; a batch without bullets is not walked again.
    uint32_t counts[2] = {0, 0};
    for (size_t i = 0; i < n; ++i)
        if (const kdr_bullet_descriptor_t* d = bullets[i].descriptor)
            ++counts[d->additive != 0];
    for (const uint8_t additive : {uint8_t(0), uint8_t(1)}) {
        const uint32_t count = counts[additive];
        if (count == 0)
            continue;
        uint8_t* out = stream.lock(count * quad_bytes);
        if (!out)
            continue; // no room this frame: nothing of this batch is drawn
        kdr_bullet_vertex_t quad[4];
        uint32_t k = 0;
        for (size_t i = 0; i < n; ++i) {
            const kdr_bullet_t& b = bullets[i];
            const kdr_bullet_descriptor_t* d = b.descriptor;
            if (!d || (d->additive != 0) != (additive != 0))
                continue;
            // The effective position: plus 0, as the offset of a bullet that is not anchored adds.
            const float2 o = d->_3d ? b.anchor_offset(camera) : float2{0.0f, 0.0f};
            const float2 p{b.pos.x + o.x, b.pos.y + o.y};
            const bool dying = b.vanish != 0;
            const float fade = dying ? float(b.vanish) / fade_frames : 1.0f;
            const float whole = std::trunc(b.anim_time);
            const float blend = b.anim_time - whole;
            const kdr_bullet_frame_t* frame =
                d->frames.empty() ? nullptr : &d->frames[uint32_t(truncate_saturated(whole)) & d->frame_mask];
            const int32_t c = truncate_saturated(d->size.y * 127.0f / d->size.x);
            const uint32_t color = dying ? dying_color : live_color;
            for (int corner = 0; corner < 4; ++corner) {
                kdr_bullet_vertex_t& v = quad[corner];
                v.position[0] = p.x;
                v.position[1] = p.y;
                v.position[2] = 0.0f;
                v.position[3] = b.direction;
                v.shape[0] = d->size.x;
                v.shape[1] = d->size.x;
                v.shape[2] = fade;
                v.shape[3] = blend;
                if (frame)
                    std::memcpy(v.frame_uv, frame->corners[corner], sizeof v.frame_uv);
                else
                    std::memset(v.frame_uv, 0, sizeof v.frame_uv);
                v.corner[0] = corner == 1 || corner == 2 ? 255 : 0;
                v.corner[1] = across_byte(c, corner);
                v.corner[2] = v.corner[3] = 0;
                std::memcpy(v.color, &color, 4); // little-endian: blue in the lowest byte
            }
            std::memcpy(out + size_t(k++) * quad_bytes, quad, quad_bytes); // the reservation need not be aligned
        }
        stream.unlock();

        if (float4* r = qorrender::constant_register(world_first, 4))
            std::memcpy(r, world.m, sizeof world.m);
        if (float4* r = qorrender::constant_register(color_register))
            *r = float4(1.0f, 1.0f, 1.0f, additive ? 0.0f : 1.0f);
        qorrender::mark_constants_dirty();
        qorrender::reset_vertex_streams();
        qorrender::set_vertex_stream(stream);
        qorrender::set_index_buffer(&indices);
        qorrender::set_texture(diffuse_slot, qor3d::texture_of(texture), nullptr);
        qor3d::apply_material_pass(pass);
        qorrender::draw_indexed(platform::gpu_pt::triangle_list, 0, 0, count * 4, 0, count * 2);
    }
    qorrender::end_draw_event();
}
