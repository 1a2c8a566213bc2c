#include "Game/Actors/Bullets/tracer.h"

#include <cmath>
#include <cstring>

#include "App/application.h"
#include "Core/Math/math_helpers.h"
#include "Game/Actors/Bullets/bullet_action_terms.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Platform/Gpu/gpu_types.h"
#include "Render/draw_calls.h"
#include "Render/material.h"
#include "Render/shader_constants.h"
#include "Render/vertex_streams.h"

namespace {

// Nodes a single point may lay: far more than the ring holds, so the count never wraps, and small
// enough that count arithmetic on it cannot overflow.
constexpr int64_t max_laid_nodes = int64_t(1) << 40;

// A node count from a distance over the section length: truncated, NaN giving 0, never beyond the bound.
int64_t whole_sections(double sections) {
    if (!(sections > 0.0))
        return 0;
    if (sections >= double(max_laid_nodes))
        return max_laid_nodes;
    return int64_t(sections);
}

bool usable_section(float s) { return s > 0.0f && std::isfinite(s); }

// Frame counts below 1 act as 1, and a loop start outside the frames as 0, so the wrap never divides
// by zero.
int32_t frame_count_of(const kdr_tracer_params_t& p) { return p.frame_count < 1 ? 1 : p.frame_count; }
int32_t loop_start_of(const kdr_tracer_params_t& p) {
    const int32_t loop = p.loop_start_frame;
    return loop >= 0 && loop < frame_count_of(p) ? loop : 0;
}

} // namespace

kdr_tracer_t::kdr_tracer_t() = default;

kdr_tracer_t::~kdr_tracer_t() { remove_from_render_world(); }

void kdr_tracer_t::init(const kdr_tracer_params_t& block) {
    params = block;
    if (params.mode == 3)
        params.mode = params.screen_relative ? 1 : 0;
    ring.head = 0;
    ring.count = 0;
    ring.anim_time = 0.0f;
    ring.fade = params.initial_fade;
    attached = 1;
    stream.create(0, tracer_vertex_format);
    set_material(params.material_3d ? stringhash("tracer.mtl") : stringhash("tracer2d.mtl"));
    texture.bind(params.texture);
}

// ---- the trail

void kdr_tracer_t::add_point(const float3& p) {
    const float life = params.node_lifespan;
    if (ring.count < 2) {
        ring.at(ring.count) = {p, life};
        ++ring.count;
        return;
    }
    const float s = params.section_length;
    if (!usable_section(s)) {
        ring.at(uint32_t(ring.count) - 1) = {p, life};
        return;
    }
    // Laid after e, the second newest: n nodes a section apart, then p itself over the former newest.
    const uint32_t e_index = uint32_t(ring.count) - 2;
    const float3 e = ring.at(e_index).position;
    const float3 to_p = p - e;
    const float d = length(to_p);
    const int64_t n = whole_sections(double(d) / double(s));
    const float3 step = to_p * (s / d);

    // The trail as a sequence from the oldest node: e at e_index, the k-th new node at e_index + k.
    const int64_t total = int64_t(e_index) + 1 + n + 1;
    const int64_t kept = total < int64_t(capacity) ? total : int64_t(capacity);
    const uint64_t dropped = uint64_t(total - kept);
    // Only the newest nodes that stay are written.
    const int64_t first_k = total - kept > int64_t(e_index) + 1 ? total - kept - int64_t(e_index) : 1;
    for (int64_t k = first_k; k <= n; ++k)
        ring.nodes[uint32_t(ring.head + uint32_t(uint64_t(e_index + k))) % capacity] = {e + step * float(k), life};
    ring.nodes[uint32_t(ring.head + uint32_t(uint64_t(e_index + n + 1))) % capacity] = {p, life};
    // The head counts modulo 2^32, a multiple of the capacity, so node places stay where they were.
    ring.head += uint32_t(dropped);
    ring.count = uint8_t(kept);
}

void kdr_tracer_t::set_line(const float3& start, const float3& end) {
    const float life = params.node_lifespan;
    ring.head = 0;
    ring.nodes[0] = {start, life};
    ring.count = 1;
    const float3 along = end - start;
    const float length_total = length(along);
    const float s = params.section_length;
    float remaining = length_total;
    if (usable_section(s)) {
        // One node is kept back for the end.
        for (uint32_t k = 1; remaining >= s && ring.count < capacity - 1; ++k) {
            ring.nodes[ring.count++] = {start + along * (s * float(k) / length_total), life};
            remaining = length_total - s * float(k);
        }
    }
    // The end closes the line when it is apart from the last node, and always when the line ran out of
    // nodes before reaching it.
    if (remaining > 0.001f || (usable_section(s) && remaining >= s))
        ring.nodes[ring.count++] = {end, life};
}

void kdr_tracer_t::update(float dt) {
    uint32_t dead = 0;
    for (uint32_t i = 0; i < ring.count; ++i) {
        kdr_tracer_node_t& node = ring.at(i);
        node.life -= dt;
        // A life that is not a number ends too, so a bad lifespan cannot hold a slot forever.
        if (!(node.life > 0.0f))
            ++dead;
    }
    ring.head += dead;
    ring.count = uint8_t(ring.count - dead);

    // Without a stage the fixed step; an unscaled ribbon keeps the replay's pace, not the slow motion.
    float frame_time = 1.0f / 60.0f;
    if (current_stage)
        frame_time = params.unscaled_time ? current_stage->replay_speed / 60.0f : current_stage->scaled_dt;
    ring.anim_time += params.anim_speed * frame_time;
    const int32_t frames = frame_count_of(params);
    if (ring.anim_time >= float(frames)) {
        const float loop = float(loop_start_of(params));
        ring.anim_time = std::fmod(ring.anim_time - loop, float(frames) - loop) + loop;
    }
}

// ---- drawing

void kdr_tracer_t::draw(uint32_t layer) {
    const uint32_t c = ring.count;
    if (c < 2 || !material || layer >= qor3d::material_pass_count || !material->passes[layer].complete())
        return;
    const qor3d::material_pass_t& pass = material->passes[layer];

    uint8_t* out = stream.lock(2 * c * uint32_t(sizeof(kdr_tracer_vertex_t)));
    if (!out)
        return;

    // Weights: rising from the oldest node, falling again over the fade-in share at the newest end.
    float fade_in = params.fade_in;
    fade_in = !(fade_in > 0.0f) ? 0.0f : fade_in > 1.0f ? 1.0f : fade_in;
    const uint32_t m = uint32_t((1.0f - fade_in) * float(c - 1));

    const float tiles = params.tiles_per_section;
    const double start_u = double(ring.head) * double(tiles); // the head grows without bound
    const float frames = float(frame_count_of(params));
    const float time = ring.anim_time;
    const float row = float(truncate_saturated(time));
    const float fraction = time - std::trunc(time);
    const float v0 = row / frames, v1 = (row + 1.0f) / frames;
    const float width = params.width;

    float u = float(start_u - std::floor(start_u));
    float3 to_next;
    for (uint32_t i = 0; i < c; ++i) {
        const float3& p = ring.at(i).position;
        if (i + 1 < c)
            to_next = ring.at(i + 1).position - p; // the newest repeats the vector before it

        float w = 1.0f;
        if (i == 0 || i == c - 1)
            w = 0.0f;
        else if (!params.no_taper)
            w = i < m ? float(i) / float(m) : 1.0f - float(i - m) / float(c - m - 1);

        float node_u = u;
        if (i == c - 1 && usable_section(params.section_length))
            node_u += length(p - ring.at(i - 1).position) / params.section_length * tiles;

        kdr_tracer_vertex_t pair[2];
        for (int side = 0; side < 2; ++side) {
            kdr_tracer_vertex_t& v = pair[side];
            v.position = p;
            v.to_next = to_next;
            v.shape[0] = side == 0 ? width : -width;
            v.shape[1] = w;
            v.shape[2] = fraction;
            v.shape[3] = ring.fade;
            const float vv = side == 0 ? v0 : v1;
            v.uv[0] = node_u;
            v.uv[1] = vv;
            v.uv[2] = node_u;
            v.uv[3] = vv;
        }
        std::memcpy(out + size_t(i) * sizeof pair, pair, sizeof pair); // the reservation need not be aligned
        u += tiles;
    }
    stream.unlock();

    static const uint32_t world_first = qorrender::register_constant("worldMtx", 4);
    static const uint32_t diffuse_slot = qorrender::register_sampler("QOR_TEXTURE_DIFFUSE", 1);
    const float4x4 world = params.screen_relative && current_camera ? current_camera->virtual3d_to_world_matrix
                                                                     : float4x4::identity_matrix();
    if (float4* r = qorrender::constant_register(world_first, 4))
        std::memcpy(r, world.m, sizeof world.m);
    qorrender::mark_constants_dirty();

    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(stream);
    qorrender::set_texture(diffuse_slot, qor3d::texture_of(texture), nullptr);
    qor3d::apply_material_pass(pass);
    qorrender::draw(platform::gpu_pt::triangle_strip, 0, 2 * c - 2);
}

// ---- material and render world

void kdr_tracer_t::set_material(stringhash name) {
    material = qor3d::find_material(name);
    layer_mask = material ? material->layer_mask : 0;
}

void kdr_tracer_t::add_to_render_world() {
    if (application)
        application->render_world.add_object(this);
}

void kdr_tracer_t::remove_from_render_world() {
    if (application)
        application->render_world.remove_object(this);
}
