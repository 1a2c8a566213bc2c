/*
 * Checks the matrix, quaternion, box, ray and vector functions against hand-worked values and
 * against identities such as a matrix times its inverse. The expected numbers fix the conventions
 * callers depend on: a point is a row multiplied from the left, the translation is the fourth row,
 * the left matrix of a product applies first, and quaternions are stored x, y, z, w. EXPECT_EQ
 * marks results that must be exact, and expect_near allows for rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Core/Math/aabb.h"
#include "support/matrix_expect.h"

namespace {

void expect_near(const float3& a, const float3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

const float4x4 I = float4x4::identity_matrix();
// Sine and cosine of 45 degrees, about 0.7071. A quaternion holds the half angle, so {0, 0, r2,
// r2} is a turn of 90 degrees about z.
const float r2 = std::sqrt(0.5f);

} // namespace

TEST(Matrix, MulWithIdentityAndAliasingFirstArgument) {
    float4x4 m = matrix_rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    float4x4 r;
    r.mul(m, I);
    EXPECT_EQ(r, m);
    r.mul(I, m);
    EXPECT_EQ(r, m);

    float4x4 expected;
    expected.mul(m, m);
    float4x4 a = m;
    // Each element in a row of the product needs that whole row of the first argument, so storing
    // an element before the row has been read would spoil the others.
    a.mul(a, m); // result is the first argument
    EXPECT_EQ(a, expected);
}

TEST(Matrix, MulAffineKeepsFourthColumn) {
    float4x4 a = matrix_rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    float4x4 b = matrix_rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1});
    // The fourth column starts as 7, 8, 9, 6 so that any write to it shows; an ordinary product
    // would put 0, 0, 0, 1 there.
    float4x4 r = matrix_rows({0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 6});
    r.mul_affine(a, b);
    // The last row is a's translation taken through b: (1, 2, 3) * 2 + (10, 20, 30) = (12, 24,
    // 36).
    expect_near(r, matrix_rows({0, 2, 0, 7, -2, 0, 0, 8, 0, 0, 2, 9, 12, 24, 36, 6}));
}

TEST(Matrix, ScaleRotationTranslation) {
    float4x4 m;
    m.from_scale_rotation_translation({1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0});
    EXPECT_EQ(m, I);
    m.from_scale_rotation_translation({2, 3, 4}, {0, 0, 0, 1}, {5, 6, 7});
    expect_near(m, matrix_rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}));
    m.from_scale_rotation_translation({1, 1, 1}, {0, 0, r2, r2}, {0, 0, 0});
    // The first row is where the x axis lands, (0, 1, 0), and the second where y lands, (-1, 0,
    // 0). The transposed matrix would turn the other way.
    expect_near(m, matrix_rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    expect_near(transform_point({1, 0, 0}, m), {0, 1, 0});
}

TEST(Matrix, InvertAffine) {
    float4x4 m = matrix_rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 4, 0, 0, 1});
    float4x4 inv;
    inv.invert_affine(m);
    // The inverse translation is the negated one taken through the inverse scale: -4 * 0.5 = -2.
    expect_near(inv, matrix_rows({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, -2, 0, 0, 1}));
    expect_near(m * inv, I);

    // rotated, non-uniformly scaled axes
    float4x4 n;
    // Transposing the axes inverts a pure rotation only. With lengths 1, 2 and 3 each axis needs
    // its own division by its squared length, so one shared scale would fail here.
    n.from_scale_rotation_translation({1, 2, 3}, {0, 0, r2, r2}, {1, -2, 5});
    inv.invert_affine(n);
    expect_near(n * inv, I);
}

TEST(Matrix, InvertGeneral) {
    // A projective matrix (no affine shortcut applies), inverted out of place and in place.
    const float4x4 m = matrix_rows({2, 1, 0, 3, 0, 1, 4, 1, 5, 0, 1, 0, 1, 2, 0, 1});
    float4x4 inv;
    inv.invert(m);
    expect_near(m * inv, I);
    expect_near(inv * m, I);
    float4x4 same = m;
    same.invert(same);
    // With a tolerance of 0 both inverses must agree exactly, so the in-place one may not read an
    // element it has already overwritten.
    expect_near(same, inv, 0.0f);
    // Known values: a diagonal matrix with a translation.
    inv.invert(matrix_rows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 2, 4, 8, 1}));
    // Each translation component is negated and divided by its own scale: -2/2, -4/4 and -8/8 all
    // give -1.
    expect_near(inv, matrix_rows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -1, -1, -1, 1}));
}

TEST(Matrix, RotateAndToRotation) {
    float4x4 m = I;
    m.translation() = {7, 8, 9};
    m.rotate({0, 0, 1}, float(std::numbers::pi / 2));
    expect_near(m.axis(0), {0, 1, 0});
    m.rotate({0, 0, 1}, -float(std::numbers::pi / 2));
    float4x4 full = m;
    full.rotate({r2, r2, 0}, float(2 * std::numbers::pi));
    expect_near(full, m);
    // Compared exactly: rotate turns the axes and leaves the translation row as it was, even after
    // three turns.
    EXPECT_EQ(full.translation(), (float3{7, 8, 9}));

    float e1, e2, e3;
    I.to_rotation(e1, e2, e3);
    EXPECT_EQ(e1, 0);
    EXPECT_EQ(e2, 0);
    EXPECT_EQ(e3, 0);
    for (float sign : {1.0f, -1.0f}) {
        // The middle angle is at plus or minus 90 degrees here, where the first and third turn
        // about the same line and only their combination is defined. The expected answer puts e3
        // at 0.
        float4x4 g = matrix_rows({1, 0, 0, 0, 0, 0, -sign, 0, 0, sign, 0, 0, 0, 0, 0, 1});
        g.to_rotation(e1, e2, e3);
        EXPECT_FLOAT_EQ(e2, sign * 1.5707964f);
        EXPECT_EQ(e3, 0);
    }
}

TEST(Quaternion, Slerp) {
    const float4 a{0, 0, 0, 1}, b{0, 0, r2, r2};
    EXPECT_EQ(slerp(a, b, 0), a);
    float4 end = slerp(a, b, 1);
    EXPECT_NEAR(end.z, r2, 1e-6f);
    EXPECT_NEAR(end.w, r2, 1e-6f);
    float4 half = slerp(a, b, 0.5f);
    // Half of a 90-degree turn is 45 degrees, whose half angle is pi/8.
    EXPECT_NEAR(half.z, std::sin(float(std::numbers::pi / 8)), 1e-6f);

    // the shorter arc: b negated first
    float4 neg = slerp(a, -b, 1);
    // The dot product of a and -b is -r2, so the end is flipped back to b and z comes out as +r2,
    // not -r2.
    EXPECT_NEAR(neg.z, r2, 1e-6f);
    // Opposite signs describe the same rotation. Without the flip the angle would be pi, whose
    // sine is almost zero as a divisor.
    EXPECT_EQ(slerp({0, 0, 0, 1}, {0, 0, 0, -1}, 0.3f), (float4{0, 0, 0, 1}));

    // within the threshold: linear
    const float4 c{0, 0, 0.001f, 0.9999995f};
    float4 lin = slerp(a, c, 0.25f);
    EXPECT_FLOAT_EQ(lin.z, 0.25f * 0.001f);
}

TEST(Box, EmptyMergeAndValidity) {
    aabb_t empty;
    EXPECT_FALSE(empty.is_valid());
    aabb_t box;
    box.min = {-1, -1, -1};
    box.max = {1, 2, 3};
    aabb_t m = box;
    // A default box is neutral in a merge from either side, so bounds can be gathered starting
    // from one without treating the first item specially.
    m.merge(empty);
    EXPECT_EQ(m.min, box.min);
    EXPECT_EQ(m.max, box.max);
    aabb_t e;
    e.merge(box);
    EXPECT_EQ(e.min, box.min);
    EXPECT_EQ(e.max, box.max);
    aabb_t bad;
    bad.min = {1, -5, -5};
    // One inverted axis, x from 1 to 0, is enough to make the box invalid although y and z are in
    // order.
    bad.max = {0, 5, 5};
    EXPECT_FALSE(bad.is_valid());
    e.reset();
    EXPECT_FALSE(e.is_valid());
}

TEST(Box, TransformAndCube) {
    aabb_t box;
    box.min = {-1, -1, -1};
    box.max = {1, 1, 1};
    float4x4 rot;
    rot.from_scale_rotation_translation({1, 1, 1}, {0, 0, std::sin(float(std::numbers::pi / 8)), std::cos(float(std::numbers::pi / 8))}, {3, 0, 0});
    aabb_t t = aabb_t::transform(rot, box);
    // A square of half size 1 turned by 45 degrees reaches sqrt(2) along x and y. Turning only the
    // corners min and max would put both at x = 0 before the move, so all corners have to count.
    EXPECT_NEAR(t.max.x - 3, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(t.max.y, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(t.max.z, 1, 1e-6f);

    float4x4 place = I;
    place.translation() = {10, 0, 0};
    aabb_t cube = aabb_t::from_matrix_cube(place);
    // The cube reaches 60 to each side of the translation: 10 - 60 = -50 and 10 + 60 = 70.
    EXPECT_EQ(cube.min, (float3{-50, -60, -60}));
    EXPECT_EQ(cube.max, (float3{70, 60, 60}));
}

TEST(Ray, AgainstBox) {
    struct row {
        float3 origin, dir;
        bool hit;
        float distance;
    } rows[] = {
        {{0, 0, -5}, {0, 0, 1}, true, 4},
        {{0, 0, 0}, {0, 0, 1}, true, 0},        // inside
        {{0, 0, -5}, {0, 0.00005f, 1}, true, 4}, // y counts as parallel
        {{0, 2, -5}, {0, 0.00005f, 1}, false, 0},
        {{0, 0, -5}, {0, 0, -1}, false, 0},      // pointing away
        {{3, 0, -5}, {0, 0, 1}, false, 0},
    };
    for (const row& r : rows) {
        float d = -1;
        // From z = -5 the near face at -1 is 4 away; an origin inside gives 0, not the distance to
        // the exit. On an axis counted as parallel only the origin decides: y = 0 lies between -1
        // and 1, y = 2 does not.
        EXPECT_EQ(ray_aabb_intersect(r.origin, r.dir, {-1, -1, -1}, {1, 1, 1}, d), r.hit);
        if (r.hit) {
            EXPECT_FLOAT_EQ(d, r.distance);
        }
    }
}

TEST(Ray, AgainstTriangle) {
    // Counterclockwise seen from +z, so the front faces +z and only rays travelling towards -z can
    // hit. The slanted edge is x + y = 1, which 0.8 + 0.8 passes.
    const float3 v0{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0};
    struct row {
        float3 origin, dir;
        bool hit;
        float distance;
    } rows[] = {
        {{0.2f, 0.2f, 1}, {0, 0, -1}, true, 1},
        {{0.2f, 0.2f, -1}, {0, 0, 1}, false, 0}, // back side
        {{0, 0, 2}, {0, 0, -1}, true, 2},        // through the corner v0
        {{0.8f, 0.8f, 1}, {0, 0, -1}, false, 0}, // outside the edge
        {{0.2f, 0.2f, 0}, {1, 0, 0}, false, 0},  // in the plane
    };
    for (const row& r : rows) {
        float d = -1;
        EXPECT_EQ(ray_triangle_intersect(r.origin, r.dir, v0, v1, v2, d), r.hit);
        if (r.hit) {
            EXPECT_FLOAT_EQ(d, r.distance);
        }
    }
    float d = -1;
    // a degenerate triangle never hits and never yields a non-finite distance
    EXPECT_FALSE(ray_triangle_intersect({0, 0, 1}, {0, 0, -1}, v0, v1, {2, 0, 0}, d));
    // Here both edges are zero; in the case above they are (1, 0, 0) and (2, 0, 0), whose cross
    // product is zero. Either way the determinant to divide by is 0.
    EXPECT_FALSE(ray_triangle_intersect({0, 0, 1}, {0, 0, -1}, v0, v0, v0, d));
}

TEST(Vector, LerpAndCross) {
    EXPECT_EQ(lerp({0, 0, 0}, {2, 4, 6}, 0.5f), (float3{1, 2, 3}));
    EXPECT_EQ(cross({1, 0, 0}, {0, 1, 0}), (float3{0, 0, 1}));
    EXPECT_EQ(transform({1, 2, 3, 1}, I), (float4{1, 2, 3, 1}));
}
