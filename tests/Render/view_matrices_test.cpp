#include <gtest/gtest.h>

#include "Render/view_matrices.h"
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
    // A camera at (0, 1, -5) looking along +z; the world plane y = 2, kept side y > 2.
    float4x4 view = float4x4::identity_matrix();
    view.translation() = {0, -1, 5};
    const float4x4 p = perspective(1.0f, 1.0f, 1.0f, 100.0f);
    float4x4 out;
    make_oblique_clip_projection(out, view, p, {0, 1, 0, -2});
    for (int r = 0; r < 4; ++r) // only the depth column changes
        for (int c : {0, 1, 3})
            EXPECT_EQ(out.m[r][c], p.m[r][c]) << r << " " << c;
    const float4x4 to_clip = view * out;
    const auto clip = [&](float x, float y, float z) { return transform({x, y, z, 1}, to_clip); };
    // Points of the plane land at depth 0 wherever they are in view; the kept side lies beyond it,
    // the other side before the near plane.
    for (const float3& q : {float3(0, 2, 5), float3(-3, 2, 0), float3(4, 2, 40)}) {
        const float4 h = clip(q.x, q.y, q.z);
        EXPECT_GT(h.w, 0.0f);
        EXPECT_NEAR(h.z / h.w, 0.0f, 1e-6f) << q.x << " " << q.z;
    }
    EXPECT_GT(clip(0, 3, 5).z, 0.0f);
    EXPECT_LT(clip(0, 1.5f, 5).z, 0.0f);

    // The same plane facing the other way: its clip-space w comes out positive, so the direction
    // flips and w becomes 1 - w, which leaves the plane's points at depth 1 instead.
    make_oblique_clip_projection(out, view, p, {0, -1, 0, 2});
    const float4x4 flipped = view * out;
    for (const float3& q : {float3(0, 2, 5), float3(-3, 2, 0), float3(4, 2, 40)}) {
        const float4 h = transform({q.x, q.y, q.z, 1}, flipped);
        EXPECT_NEAR(h.z / h.w, 1.0f, 1e-5f) << q.x << " " << q.z;
    }

    // A plane whose clip-space w is exactly 0 (through the camera) leaves the projection unchanged,
    // also in place.
    float4x4 same = p;
    make_oblique_clip_projection(same, float4x4::identity_matrix(), same, {0, 1, 0, 0});
    EXPECT_EQ(same, p);
}
