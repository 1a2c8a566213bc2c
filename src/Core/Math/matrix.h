#pragma once
// float4x4: sixteen floats row after row. Vectors are row vectors: a point is (x, y, z, 1) x M, so
// rows 0-2 are the X, Y and Z axes and row 3 the translation; world = local x parent world.
#include "Core/Math/vector.h"

struct float4x4 {
    float m[4][4] = {};

    // Rows as vectors; row 3 read or written as a float3 is the translation.
    float3& axis(int r) { return *reinterpret_cast<float3*>(m[r]); }
    const float3& axis(int r) const { return *reinterpret_cast<const float3*>(m[r]); }
    float3& translation() { return axis(3); }
    const float3& translation() const { return axis(3); }
    float4& row(int r) { return *reinterpret_cast<float4*>(m[r]); }
    const float4& row(int r) const { return *reinterpret_cast<const float4*>(m[r]); }

    static float4x4 identity_matrix();
    void identity();
    // this := a x b. The result may be a, never b.
    void mul(const float4x4& a, const float4x4& b);
    // The affine product; the fourth column keeps what it held.
    void mul_affine(const float4x4& a, const float4x4& b);
    void from_scale_rotation_translation(const float3& scale, const float4& rotation, const float3& translation);
    // Inverse of an affine matrix with mutually orthogonal axis rows (any lengths).
    void invert_affine(const float4x4& src);
    // General inverse by cofactors, scaled by 1 / determinant; a singular matrix gives non-finite
    // values. The result may be src.
    void invert(const float4x4& src);
    // Rotates the axis rows about a unit axis by an angle in radians.
    void rotate(const float3& axis, float angle);
    void to_rotation(float& e1, float& e2, float& e3) const;

    friend bool operator==(const float4x4& a, const float4x4& b);
};

float4x4 operator*(const float4x4& a, const float4x4& b);

// (p, 1) x M without division by w.
float3 transform_point(const float3& p, const float4x4& m);
float4 transform(const float4& v, const float4x4& m);
