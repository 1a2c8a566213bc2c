#pragma once
// The small computing helpers of the render code: scalar curves and clamps, float to int, float4
// division, bit tests, lengths and normalising, box growth and measures, the transpose and colour packing.
#include <cmath>
#include <cstdint>

#include "Core/Math/aabb.h"
#include "Core/Math/matrix.h"

// (3 - 2x) x^2, without clamping x.
inline float smoothstep(float x) { return (3.0f - 2.0f * x) * x * x; }

// a below lo gives lo, above hi gives hi; lo is tested first, so lo wins when hi < lo.
inline int32_t clamp_int(int32_t a, int32_t lo, int32_t hi) { return a < lo ? lo : a > hi ? hi : a; }

// Truncated toward zero without leaving the int range: NaN gives 0, values beyond it the nearest end.
inline int32_t truncate_saturated(float f) {
    if (!(f == f))
        return 0;
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(f);
}

// (1 - t) a + t b, in that form.
inline float lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }

inline float4 operator/(const float4& a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }

inline bool bit_test(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }

// Lengths with the square root taken in double and rounded to float.
inline float length(const float2& v) { return float(std::sqrt(double(v.x * v.x + v.y * v.y))); }
inline float length_squared(const float3& v) { return dot(v, v); }

// Each component divided by the length; a zero vector becomes non-finite.
inline void normalize_in_place(float3& v) { v /= length(v); }
inline void normalize_into(float3& out, const float3& v) { out = v / length(v); }

// Widens the box to include the point (an empty box becomes the point).
inline void aabb_grow(aabb_t& box, const float3& p) {
    for (int i = 0; i < 3; ++i) {
        box.min[i] = p[i] < box.min[i] ? p[i] : box.min[i];
        box.max[i] = p[i] > box.max[i] ? p[i] : box.max[i];
    }
}
inline float3 aabb_center(const aabb_t& box) { return (box.max + box.min) / 2.0f; }
inline float3 aabb_half_extent(const aabb_t& box) { return (box.max - box.min) / 2.0f; }

inline float4x4 transpose(const float4x4& m) {
    float4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m.m[j][i];
    return r;
}

// a in the top byte, then r, g, b.
inline uint32_t pack_color(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The tangent computed in double.
inline float tangent(float x) { return float(std::tan(double(x))); }
