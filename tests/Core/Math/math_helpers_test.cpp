/*
 * Pins the exact results of the scalar, vector, box and matrix helpers, including their behaviour
 * outside the usual range. Most inputs are chosen so that floats hold the answers exactly, which
 * allows equality instead of a tolerance.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "Core/Math/math_helpers.h"
#include "support/matrix_expect.h"

TEST(MathHelpers, ScalarCurvesAndClamps) {
    EXPECT_EQ(smoothstep(0.0f), 0.0f);
    EXPECT_EQ(smoothstep(0.5f), 0.5f);
    EXPECT_EQ(smoothstep(1.0f), 1.0f);
    // 3t² - 2t³ at t = 2 is 12 - 16 = -4, so callers must limit t themselves.
    EXPECT_EQ(smoothstep(2.0f), -4.0f); // not clamped

    EXPECT_EQ(clamp_int(-3, 1, 10), 1);
    EXPECT_EQ(clamp_int(11, 1, 10), 10);
    EXPECT_EQ(clamp_int(5, 1, 10), 5);
    // With the bounds reversed, 5 is below 7 and the lower bound is returned before 3 is looked
    // at.
    EXPECT_EQ(clamp_int(5, 7, 3), 7); // lo is tested first

    EXPECT_EQ(lerp(2.0f, 6.0f, 0.25f), 3.0f);
    EXPECT_EQ(lerp(2.0f, 6.0f, 1.0f), 6.0f);

    EXPECT_TRUE(bit_test(0x80000u, 1u << 19));
    EXPECT_FALSE(bit_test(0x80000u, 1u << 18));

    EXPECT_EQ(pack_color(0x11, 0x22, 0x33, 0x44), 0x11223344u);
    EXPECT_EQ(tangent(0.0f), 0.0f);
    EXPECT_EQ(tangent(0.78539816f), float(std::tan(double(0.78539816f))));
}

TEST(MathHelpers, VectorsLengthsAndNormalising) {
    EXPECT_EQ(float4(2, 4, 6, 8) / 2.0f, float4(1, 2, 3, 4));
    EXPECT_EQ(length(float2{3, 4}), 5.0f);
    EXPECT_EQ(length_squared(float3(1, 2, 2)), 9.0f);

    float3 v(0, 3, 4);
    normalize_in_place(v);
    EXPECT_EQ(v, float3(0, 0.6f, 0.8f));
    float3 out;
    normalize_into(out, float3(-2, 0, 0));
    EXPECT_EQ(out, float3(-1, 0, 0));
    // Dividing by a length of 0 gives NaN, so callers must rule out zero vectors.
    normalize_in_place(v = float3(0, 0, 0)); // no zero test
    EXPECT_TRUE(std::isnan(v.x));
}

TEST(MathHelpers, BoxesGrowFromEmpty) {
    // A new box is empty, so the first point becomes both of its corners.
    aabb_t box;
    aabb_grow(box, {1, -2, 3});
    EXPECT_EQ(box.min, float3(1, -2, 3));
    EXPECT_EQ(box.max, float3(1, -2, 3));
    aabb_grow(box, {-1, 4, 3});
    EXPECT_EQ(box.min, float3(-1, -2, 3));
    EXPECT_EQ(box.max, float3(1, 4, 3));
    EXPECT_EQ(aabb_center(box), float3(0, 1, 3));
    EXPECT_EQ(aabb_half_extent(box), float3(1, 3, 0));
}

TEST(MathHelpers, TransposeSwapsTheOffDiagonalPairs) {
    const float4x4 m = matrix_rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    EXPECT_EQ(transpose(m), matrix_rows({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
    EXPECT_EQ(transpose(transpose(m)), m);
}
