#pragma once
// Projection helpers of the frame: row-vector matrices, as every float4x4 of the engine.
#include "Core/Math/matrix.h"

// Left-handed perspective with depth 0..1; t is the tangent of half the vertical field of view.
void make_perspective_matrix(float4x4& out, float t, float aspect, float near_plane, float far_plane);

// The projection with its near plane moved onto the world-space plane (a, b, c, d), so that
// nothing on the plane's negative side is drawn (the water reflection). When the plane's
// clip-space w is exactly 0 the projection is returned unchanged. out may be projection.
void make_oblique_clip_projection(float4x4& out, const float4x4& view, const float4x4& projection, const float4& plane);

// The mirror about the plane (a, b, c, d), normalised first by the length of (a, b, c).
void make_reflection_matrix(float4x4& out, const float4& plane);
