/*
 * Provides vector values with zero defaults, component arithmetic and the products built on it.
 * The binary operators return new values, while the compound ones change their left side and
 * return it, so both forms chain. The float3 dot feeds length, and the float4 dot serves slerp,
 * the one function whose body lives in a source file. Nothing here checks for a zero divisor or
 * normalises a result, so a caller that needs a unit vector must divide by a length it knows is
 * not zero.
 */
#pragma once
// float3 and float4: plain 32-bit float vectors. A rotation quaternion is a float4 (x, y, z, w).
#include <cmath>
#include <cstdint>

struct int2 {
    int32_t x = 0, y = 0;

    constexpr int2() = default;
    constexpr int2(int32_t x_, int32_t y_) : x(x_), y(y_) {}

    friend constexpr bool operator==(const int2&, const int2&) = default;
};

struct float2 {
    float x = 0, y = 0;

    constexpr float2() = default;
    constexpr float2(float x_, float y_) : x(x_), y(y_) {}

    friend constexpr bool operator==(const float2&, const float2&) = default;
};

struct float3 {
    float x = 0, y = 0, z = 0;

    constexpr float3() = default;
    constexpr float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    void set(float x_, float y_, float z_) { x = x_, y = y_, z = z_; }
    // The index steps from x, so it must be 0, 1 or 2, and the members must stay declared in x, y,
    // z order with nothing between them.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    float3& operator+=(const float3& o) { x += o.x, y += o.y, z += o.z; return *this; }
    float3& operator-=(const float3& o) { x -= o.x, y -= o.y, z -= o.z; return *this; }
    float3& operator*=(float s) { x *= s, y *= s, z *= s; return *this; }
    float3& operator/=(float s) { x /= s, y /= s, z /= s; return *this; }

    friend constexpr float3 operator+(const float3& a, const float3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr float3 operator-(const float3& a, const float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr float3 operator-(const float3& a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr float3 operator*(const float3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr float3 operator*(float s, const float3& a) { return {a.x * s, a.y * s, a.z * s}; }
    // Multiplies component by component: (1, 2, 3) * (4, 5, 6) gives (4, 10, 18), where dot would
    // give 32.
    friend constexpr float3 operator*(const float3& a, const float3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend constexpr float3 operator/(const float3& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    // Exact comparison with no tolerance: 0 equals -0, a NaN component makes a vector unequal even
    // to itself, and rounding can separate results that are equal on paper.
    friend constexpr bool operator==(const float3& a, const float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

struct float4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr float4() = default;
    constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr float4(const float3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    void set(float x_, float y_, float z_, float w_) { x = x_, y = y_, z = z_, w = w_; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    // Views the first three components in place, so writing through the result changes this float4
    // and leaves w alone; it relies on x, y, z coming first, as in float3.
    float3& xyz() { return *reinterpret_cast<float3*>(&x); }
    const float3& xyz() const { return *reinterpret_cast<const float3*>(&x); }

    float4& operator+=(const float4& o) { x += o.x, y += o.y, z += o.z, w += o.w; return *this; }
    float4& operator-=(const float4& o) { x -= o.x, y -= o.y, z -= o.z, w -= o.w; return *this; }
    float4& operator*=(float s) { x *= s, y *= s, z *= s, w *= s; return *this; }

    friend constexpr float4 operator+(const float4& a, const float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    friend constexpr float4 operator-(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    friend constexpr float4 operator-(const float4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
    friend constexpr float4 operator*(const float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
    friend constexpr float4 operator*(float s, const float4& a) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
    friend constexpr bool operator==(const float4& a, const float4& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};

// A colour: red, green, blue, alpha.
using color4f = float4;

inline float dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// The operand order matters, as swapping a and b negates the result. (1, 0, 0) with (0, 1, 0)
// gives (0, 0, 1).
inline float3 cross(const float3& a, const float3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const float3& v) { return std::sqrt(dot(v, v)); }
// b*t + a*(1-t), per component, in that form.
inline float3 lerp(const float3& a, const float3& b, float t) { return b * t + a * (1.0f - t); }

// Spherical interpolation of unit quaternions along the shorter arc; not normalised.
float4 slerp(const float4& a, const float4& b, float t);
