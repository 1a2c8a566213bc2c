/*
 * Each frame, render_shadows turns the scene light and camera into one shadow_projection_t, whose
 * path picks the work: without a shadow it binds stand-by inputs, otherwise draw_shadow_pass runs.
 * That pass queues the casters, draws their depth into the shadow map and gives receivers the map
 * with a world-to-texture matrix. Matrices act on row vectors, so products read left to right from
 * world to light to texture. The pass restores the shader variant index and the render states it
 * changed, but leaves the light's matrices set as the camera.
 */
#include "Render/shadow.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Core/Math/math_helpers.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/ortho_matrix.h"
#include "Render/camera_state.h"
#include "Render/device.h"
#include "Render/frame_helpers.h"
#include "Render/layers.h"
#include "Render/render_state.h"
#include "Render/render_targets.h"
#include "Render/resources.h"
#include "Render/shader_constants.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "Render/view_matrices.h"

namespace qor3d {
namespace {

// Below this squared length a cross product of unit vectors names no direction: the frame that
// would be built on it is undefined.
constexpr float degenerate_length_squared = 1e-12f;
// How far the caster projection reaches toward the light beyond the receivers.
constexpr float caster_reach = 100000.0f;

float4x4 ortho(float left, float right, float bottom, float top, float z_near, float z_far) {
    float4x4 m;
    platform::matrix_ortho_off_center_lh(m.m, left, right, bottom, top, z_near, z_far);
    return m;
}

// What the shadows ask for by name, looked up at their first frame and kept.
struct shadow_names_t {
    texture_ref_t white{"white"}, spot{"spot"};
    qorrender::sampler_ref_t shadow_map{"QOR_TEXTURE_SHADOWMAP"}, projector{"QOR_TEXTURE_PROJECTOR"};
    samplerstate_ref_t clamp_point{"clamp_point.ssb"}, clamp_bilinear{"clamp_bilinear.ssb"};
    qorrender::constant_ref_t fade{"qor_shadow_fade"}, light_pos{"light_pos"}, light_dir{"light_dir"};
    qorrender::matrix_constant_ref_t shadow_matrix{"mtxShadow"};
};

const shadow_names_t& shadow_names() {
    // Built on the first call and shared afterwards, so the names are resolved once and not every
    // frame.
    static const shadow_names_t names;
    return names;
}

platform::gpu_base_texture_t* named_texture(const texture_ref_t& texture) { return texture_of(texture); }

void bind(const qorrender::sampler_ref_t& sampler, platform::gpu_base_texture_t* texture,
          const samplerstate_ref_t& block) {
    qorrender::set_named_texture(sampler, texture, block.get());
}

uint32_t float_bits(float f) { return std::bit_cast<uint32_t>(f); }

// Clip space (x and y in -1..1, y up) to texture space (0..1, v down).
const float4x4 clip_to_texture = [] {
    float4x4 t = float4x4::identity_matrix();
    // With row vectors, x = -1 becomes -0.5 + 0.5 = 0, while y = 1 becomes -0.5 + 0.5 = 0 and y =
    // -1 becomes 1, which flips the vertical axis.
    t.m[0][0] = 0.5f;
    t.m[1][1] = -0.5f;
    t.m[3][0] = 0.5f;
    t.m[3][1] = 0.5f;
    return t;
}();

// A rotation with the columns X, Y, L: the world point p goes to (p.X, p.Y, p.L).
bool directional_view(float4x4& view, const float3& light, const float4x4& camera) {
    const float3 l = light / length(light);
    const float3 forward = camera.axis(2) / length(camera.axis(2));
    const float3 c = cross(forward, l);
    // The negated comparison also catches NaN, which a zero light vector produces in the division
    // above. A plain "less than" test would let NaN through into the view matrix.
    if (!(length_squared(c) > degenerate_length_squared))
        return false;
    float3 x, y;
    normalize_into(x, c);
    normalize_into(y, cross(l, x));
    view = float4x4::identity_matrix();
    for (int i = 0; i < 3; ++i) {
        view.m[i][0] = x[i];
        view.m[i][1] = y[i];
        view.m[i][2] = l[i];
    }
    return true;
}

void fit_directional(shadow_projection_t& s, int32_t mode, const float3 (&corners)[8], const float4x4& camera,
                     int32_t map_size) {
    if (mode == shadow_mode::world_fixed) {
        // A sphere around the slice: its radius does not change as the camera turns or moves, and its
        // centre moves in whole texels, so the map's texels stay put on the ground.
        aabb_t box;
        for (const float3& c : corners)
            aabb_grow(box, c);
        float3 m = transform_point(transform_point(aabb_center(box), camera), s.view);
        // The box is taken in view space, before the camera transform, so this half diagonal
        // depends on the projection slice alone.
        const float r = length(aabb_half_extent(box));
        // Texels per world unit. A map of 1024 and a radius of 256 give k = 2, so a centre
        // coordinate of 10.7 becomes 21.4, is cut to 21 and ends at 10.5, a whole number of
        // half-unit texels.
        const float k = float(map_size) / (2.0f * r);
        for (int i = 0; i < 3; ++i)
            m[i] = std::trunc(m[i] * k) / k;
        s.receiver = ortho(m.x - r, m.x + r, m.y - r, m.y + r, m.z - r, m.z + r);
        // Just the near bound moves, by caster_reach; the sides and far bound equal the
        // receiver's, so objects between the light and the slice can still cast into it.
        s.caster = ortho(m.x - r, m.x + r, m.y - r, m.y + r, m.z - r - caster_reach, m.z + r);
        return;
    }
    aabb_t box;
    // Corners go from view space through the camera to the world and then into light space, where
    // the box is measured. It fits closely, but its size changes as the camera turns.
    for (const float3& c : corners)
        aabb_grow(box, transform_point(transform_point(c, camera), s.view));
    s.receiver = ortho(box.min.x, box.max.x, box.min.y, box.max.y, box.min.z, box.max.z);
    s.caster = ortho(box.min.x, box.max.x, box.min.y, box.max.y, box.min.z - caster_reach, box.max.z);
}

// The light's frame from the world up axis and its axis, neither normalised; the view is its inverse.
bool spot_view(float4x4& view, const float4& position, const float4& direction) {
    const float3 d = direction.xyz() / length(direction.xyz());
    // This is the cross product of world up (0, 1, 0) and d. It shrinks to zero when d is
    // vertical, which the next test rejects. For d = (0, 0, 1) it is (1, 0, 0), and the cross
    // product for row 1 gives (0, 1, 0).
    const float3 r0(d.z, 0.0f, -d.x);
    if (!(length_squared(r0) > degenerate_length_squared))
        return false;
    float4x4 frame;
    frame.row(0) = float4(r0, 0.0f);
    frame.row(1) = float4(cross(d, r0), 0.0f);
    frame.row(2) = float4(d, 0.0f);
    frame.row(3) = float4(position.xyz(), 1.0f);
    view.invert_affine(frame);
    return true;
}

void draw_shadow_pass(render_state_t& app, const shadow_projection_t& s) {
    const uint32_t layer = uint32_t(shadowmap_layer);
    // The queue is built under the caster projection and drawn under the receiver one. For a
    // directional light this keeps casters that lie outside the receiver box on the light's side,
    // which culling with the receiver projection would drop.
    set_camera(nullptr, &s.view, &s.caster, nullptr);
    render_queue_t& queue = app.render_queues[2];
    app.render_world.build_queue(queue, 1u << layer, 0, 0, 0, nullptr, view_frustum);

    const float4x4 view_projection = s.view * s.receiver;
    set_camera(nullptr, &s.view, &s.receiver, &view_projection);

    qorrender::render_target_t& map = app.render_targets[render_target_role::shadow_map];
    qorrender::render_target_t& dummy = app.render_targets[render_target_role::shadow_dummy];
    platform::gpu_device_t* d = qorrender::device();
    if (d) {
        d->set_render_target(0, dummy.surface);
        d->set_depth_stencil_surface(map.surface);
        d->clear(0, nullptr, platform::gpu_clear::zbuffer, 0xFFFFFFFFu, 1.0f, 0);
        // Depth is all this pass needs, so colour writes are off and the dummy surface just fills
        // the colour target slot.
        d->set_render_state(platform::gpu_rs::colorwriteenable, 0);
        // The device takes state values as 32-bit words, so floats are passed by their bits: 2.0f
        // goes in as 0x40000000. The two biases push stored depth away from the light, which keeps
        // lit surfaces from shadowing themselves.
        d->set_render_state(platform::gpu_rs::slopescaledepthbias, float_bits(2.0f));
        d->set_render_state(platform::gpu_rs::depthbias, float_bits(0.01f));
    }

    // The index is global, so it is put back after the layer is drawn; otherwise later draws would
    // keep using variant 1.
    const int32_t saved_variant = qorrender::vertex_shader_variant_index;
    qorrender::vertex_shader_variant_index = 1;
    queue.draw_layer(layer, app.shadow_min_size, nullptr, nullptr, nullptr);
    qorrender::vertex_shader_variant_index = saved_variant;

    if (d) {
        // Zero bits are also 0.0f, so this turns both biases off, and 0xF opens all four colour
        // channels for the passes that follow.
        d->set_render_state(platform::gpu_rs::slopescaledepthbias, 0);
        d->set_render_state(platform::gpu_rs::depthbias, 0);
        d->set_render_state(platform::gpu_rs::colorwriteenable, 0xF);
    }
    map.resolve();

    const shadow_names_t& n = shadow_names();
    bind(n.shadow_map, map.texture, n.clamp_bilinear);
    qorrender::set_constant_matrix(n.shadow_matrix, view_projection * clip_to_texture);
}

} // namespace

void reset_shadow_settings(render_state_t& app) {
    app.shadow_type = shadow_mode::world_tight;
    // Slot 0 is the near limit of the receiving slice, slot 1 where the fade starts and slot 2
    // both the end of the fade and the far plane of the slice.
    app.shadow_planes[0] = 0.0f;
    app.shadow_planes[1] = 650.0f;
    app.shadow_planes[2] = 800.0f;
}

void shadow_slice_corners(float3 (&corners)[8], const float4x4& projection, float near_limit, float far_plane) {
    float4x4 p = projection;
    // Recovers the near plane from the projection's depth terms. For near 1 and far 101 they are
    // 1.01 and -1.01, so the quotient gives 1 back. A larger near_limit replaces it.
    const float slice_near = std::max(-p.m[3][2] / p.m[2][2], near_limit);
    p.m[2][2] = far_plane / (far_plane - slice_near);
    p.m[3][2] = -p.m[2][2] * slice_near;
    float4x4 inverse;
    inverse.invert(p);
    for (uint32_t i = 0; i < 8; ++i) {
        const float4 clip(i & 1 ? -1.0f : 1.0f, i & 2 ? -1.0f : 1.0f, i & 4 ? 0.0f : 1.0f, 1.0f);
        const float4 v = transform(clip, inverse);
        // The inverse of a perspective matrix leaves w different from 1, so the division is needed
        // to get real view-space points.
        corners[i] = v.xyz() / v.w;
    }
}

shadow_projection_t compute_shadow_projection(const render_state_t& app, const float4x4& camera,
                                              const float4x4& projection) {
    shadow_projection_t s;
    if (app.shadow_light_position.w > 0.5f) {
        // Returns a fresh default instead of s, so a failed frame yields path none with identity
        // matrices.
        if (!spot_view(s.view, app.shadow_light_position, app.shadow_light_direction))
            return {};
        make_perspective_matrix(s.receiver, app.shadow_light_tan_half_angle, 1.0f, 2.0f, 3000.0f);
        make_perspective_matrix(s.caster, app.shadow_light_tan_half_angle, 1.0f, 2.0f, 1000.0f);
        s.path = shadow_path::spot;
        return s;
    }
    if (app.shadow_type == shadow_mode::off)
        return s;
    if (!directional_view(s.view, app.shadow_light_position.xyz(), camera))
        return {};
    float3 corners[8];
    shadow_slice_corners(corners, projection, app.shadow_planes[0], app.shadow_planes[2]);
    fit_directional(s, app.shadow_type, corners, camera, app.shadow_map_size);
    s.path = shadow_path::directional;
    return s;
}

void render_shadows(render_state_t& app, const float4x4& camera, const float4x4& projection) {
    const shadow_projection_t s = compute_shadow_projection(app, camera, projection);
    const shadow_names_t& n = shadow_names();
    switch (s.path) {
    case shadow_path::none:
        qorrender::set_constant_float4(n.fade, {0.0f, 1.0f, 0.0f, 0.0f});
        bind(n.shadow_map, named_texture(n.white), n.clamp_point);
        qorrender::set_constant_matrix(n.shadow_matrix, float4x4::identity_matrix());
        break;
    case shadow_path::directional: {
        const float start = app.shadow_planes[1], range = app.shadow_planes[2] - start;
        // These are the slope and offset of a line over distance. With 650 and 800 they are 1/150
        // and -650/150, which gives 0 at 650 and 1 at 800. The case without a shadow uses slope 0
        // and offset 1, holding the line at its end value.
        qorrender::set_constant_float4(n.fade, {1.0f / range, -start / range, 0.0f, 0.0f});
        bind(n.projector, named_texture(n.white), n.clamp_bilinear);
        draw_shadow_pass(app, s);
        break;
    }
    case shadow_path::spot:
        bind(n.projector, named_texture(n.spot), n.clamp_bilinear);
        draw_shadow_pass(app, s);
        break;
    }
    // The camera matrix maps camera to world, so its translation is the eye, and the light
    // position is sent relative to it. The subtraction covers w as well: a light with w = 1 is
    // sent with 0.
    qorrender::set_constant_float4(n.light_pos, app.shadow_light_position - float4(camera.translation(), 1.0f));
    qorrender::set_constant_float4(n.light_dir, app.shadow_light_direction);
}

} // namespace qor3d
