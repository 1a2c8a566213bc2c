/*
 * Builds row-vector matrices for a camera's projection, for clipping at an arbitrary plane and for
 * mirroring. The functions share no state and write their result to out.
 */
#include "Render/view_matrices.h"

#include <cmath>

// With near 1 and far 101 the depth terms are 1.01 and -1.01: z = 1 gives 0, and z = 101 gives
// 101, which the divide by w = z turns into 1. The planes must differ, and t and aspect must not
// be 0.
void make_perspective_matrix(float4x4& out, float t, float aspect, float near_plane, float far_plane) {
    out = float4x4{};
    out.m[0][0] = 1.0f / (t * aspect);
    out.m[1][1] = 1.0f / t;
    out.m[2][2] = far_plane / (far_plane - near_plane);
    out.m[2][3] = 1.0f;
    out.m[3][2] = -near_plane * far_plane / (far_plane - near_plane);
}

void make_oblique_clip_projection(float4x4& out, const float4x4& view, const float4x4& projection, const float4& plane) {
    float4x4 inverse;
    // Points go to clip space through view x projection, so the plane goes there through the
    // inverse.
    inverse.mul(view, projection);
    inverse.invert(inverse);
    // The plane taken as a column vector: each component is a row of the inverse dotted with it.
    float c[4];
    for (int r = 0; r < 4; ++r)
        c[r] = inverse.m[r][0] * plane.x + inverse.m[r][1] * plane.y + inverse.m[r][2] * plane.z +
               inverse.m[r][3] * plane.w;
    if (c[3] == 0.0f) {
        out = projection;
        return;
    }
    const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (float& v : c)
        v /= length;
    // In this case depth becomes 1 minus the plane distance: the plane lies at depth 1 and its
    // negative side beyond it. Otherwise the plane lies at depth 0.
    if (c[3] > 0.0f) {
        c[0] = -c[0];
        c[1] = -c[1];
        c[2] = -c[2];
        c[3] = 1.0f - c[3];
    }
    // Only the z column is replaced, so x, y and w, and with them the screen position, stay as
    // projected.
    float4x4 clip = float4x4::identity_matrix();
    for (int r = 0; r < 4; ++r)
        clip.m[r][2] = c[r];
    const float4x4 p = projection; // out may be projection
    out.mul(p, clip);
}

// Plane (0, 1, 0, -2) takes y = 5 to -5 + 4 = -1.
void make_reflection_matrix(float4x4& out, const float4& plane) {
    const float s = 1.0f / std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
    const float a = plane.x * s, b = plane.y * s, c = plane.z * s, d = plane.w * s;
    out.m[0][0] = 1 - 2 * a * a, out.m[0][1] = -2 * a * b, out.m[0][2] = -2 * a * c, out.m[0][3] = 0;
    out.m[1][0] = -2 * a * b, out.m[1][1] = 1 - 2 * b * b, out.m[1][2] = -2 * b * c, out.m[1][3] = 0;
    out.m[2][0] = -2 * a * c, out.m[2][1] = -2 * b * c, out.m[2][2] = 1 - 2 * c * c, out.m[2][3] = 0;
    out.m[3][0] = -2 * a * d, out.m[3][1] = -2 * b * d, out.m[3][2] = -2 * c * d, out.m[3][3] = 1;
}
