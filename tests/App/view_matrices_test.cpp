#include <gtest/gtest.h>

#include <cmath>

#include "App/view_matrices.h"
#include "support/matrix_expect.h"

namespace {

float4x4 perspective(float t, float aspect, float n, float f) {
    float4x4 p;
    make_perspective_matrix(p, t, aspect, n, f);
    return p;
}

} // namespace

TEST(ViewMatrices, PerspectiveIsLeftHandedWithDepthZeroToOne) {
    const float4x4 p = perspective(0.5f, 2.0f, 1.0f, 101.0f);
    expect_near(p, matrix_rows({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0}));
    // The near plane maps to depth 0, the far plane to depth 1.
    EXPECT_NEAR(transform({0, 0, 1, 1}, p).z, 0.0f, 1e-6f);
    const float4 far_point = transform({0, 0, 101, 1}, p);
    EXPECT_NEAR(far_point.z / far_point.w, 1.0f, 1e-6f);
}

TEST(ViewMatrices, ReflectionMirrorsAboutTheNormalisedPlane) {
    float4x4 r;
    make_reflection_matrix(r, {0, 2, 0, -4}); // y = 2, given unnormalised
    expect_near(r, matrix_rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 4, 0, 1}));
    const float3 p = transform_point({3, 5, 1}, r);
    EXPECT_NEAR(p.y, -1.0f, 1e-6f);

    make_reflection_matrix(r, {1, 1, 0, 0}); // the diagonal x = -y swaps and negates x and y
    expect_near(r, matrix_rows({0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(ViewMatrices, ObliqueProjectionMovesTheNearPlaneOntoTheClipPlane) {
    const float4x4 view = float4x4::identity_matrix();
    const float4x4 p = perspective(1.0f, 1.0f, 1.0f, 100.0f);
    // (view x projection)^-1 has rows (1 0 0 0), (0 1 0 0), (0 0 0 -0.99), (0 0 1 1); the plane
    // y = 2 becomes c = (0, 1, 1.98, -2), divided by |(0, 1, 1.98)| = 2.2181975.
    const float len = std::sqrt(1.0f + 1.98f * 1.98f);
    const float c1 = 1.0f / len, c2 = 1.98f / len, c3 = -2.0f / len;
    float4x4 out;
    make_oblique_clip_projection(out, view, p, {0, 1, 0, -2});
    float4x4 expected = p;
    for (int r = 0; r < 4; ++r)
        expected.m[r][2] = p.m[r][1] * c1 + p.m[r][2] * c2 + p.m[r][3] * c3;
    expect_near(out, expected);

    // The same plane facing the other way: w comes out positive, so the direction flips and w
    // becomes 1 - w.
    make_oblique_clip_projection(out, view, p, {0, -1, 0, 2});
    for (int r = 0; r < 4; ++r)
        expected.m[r][2] = p.m[r][1] * c1 + p.m[r][2] * c2 + p.m[r][3] * (1.0f + c3);
    expect_near(out, expected);

    // A plane whose clip-space w is exactly 0 leaves the projection unchanged, also in place.
    float4x4 same = p;
    make_oblique_clip_projection(same, view, same, {0, 1, 0, 0});
    EXPECT_EQ(same, p);
}
