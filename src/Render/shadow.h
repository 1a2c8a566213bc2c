#pragma once
// The scene light's shadow. A directional light fits an orthographic projection around the slice
// of the camera frustum that receives shadows (a stable sphere snapped to whole shadow-map texels,
// or the slice's tight box); a spot light uses a fixed perspective. The SHADOWMAP layer is drawn
// into the shadow map from the light, and receivers get mtxShadow, qor_shadow_fade, the shadow-map
// and projector textures, light_pos and light_dir.
#include <cstdint>

#include "Core/Math/matrix.h"

struct render_state_t;

namespace qor3d {

// render_state_t::shadow_type, as the shadow trigger's enum writes it.
namespace shadow_mode {
constexpr int32_t off = 0;
constexpr int32_t world_fixed = 1;
constexpr int32_t world_tight = 2;
} // namespace shadow_mode

// What the stage scene restores when it activates: WORLD TIGHT, near limit 0, fade from 650 to 800.
void reset_shadow_settings(render_state_t& app);

enum class shadow_path : uint8_t { none, directional, spot };

struct shadow_projection_t {
    shadow_path path = shadow_path::none;
    float4x4 view = float4x4::identity_matrix();     // V: world to light space
    float4x4 receiver = float4x4::identity_matrix(); // A: the projection receivers are looked up in
    float4x4 caster = float4x4::identity_matrix();   // B: A reaching far toward the light, for culling
};

// The eight corners of the receiving slice in view space: the projection with its depth range
// replaced by [max(its own near, near_limit), far], inverted. Corner i takes x = -1 when bit 0 is
// set, y = -1 when bit 1 is set and the near plane when bit 2 is set (else +1, +1, the far plane).
void shadow_slice_corners(float3 (&corners)[8], const float4x4& projection, float near_limit, float far_plane);

// The light's view, projections and path for this frame from the application's scene light and
// shadow settings, the camera (camera to world) and the frame's projection. A spot light (w > 0.5)
// wins over the mode; mode OFF, and a light whose frame is undefined (a direction along the
// camera's forward axis, a spot pointing straight up or down, a zero vector), give no shadow.
shadow_projection_t compute_shadow_projection(const render_state_t& app, const float4x4& camera,
                                              const float4x4& projection);

// The whole shadow step of a frame: the projection, the pass into the shadow map when there is a
// shadow, and the receivers' constants and textures.
void render_shadows(render_state_t& app, const float4x4& camera, const float4x4& projection);

} // namespace qor3d
