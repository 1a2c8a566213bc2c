/*
 * Computes boxes around transformed boxes and the distances at which rays enter a box or hit a
 * triangle. Transforming a box and placing the fixed cube share one helper, which works from a
 * centre and half sizes instead of eight corners.
 */
#include "Core/Math/aabb.h"

#include <algorithm>
#include <utility>

void aabb_t::reset() { *this = aabb_t{}; }

void aabb_t::merge(const aabb_t& o) {
    for (int i = 0; i < 3; ++i) {
        min[i] = std::min(min[i], o.min[i]);
        max[i] = std::max(max[i], o.max[i]);
    }
}

namespace {
// Absolute values make the half sizes add up whatever the signs of the axes. With h = (1, 2, 3)
// and a quarter turn about Z, e becomes (2, 1, 3).
aabb_t box_around(const float3& c, const float3& h, const float4x4& m) {
    const float3 e{std::fabs(m.m[0][0]) * h.x + std::fabs(m.m[1][0]) * h.y + std::fabs(m.m[2][0]) * h.z,
                   std::fabs(m.m[0][1]) * h.x + std::fabs(m.m[1][1]) * h.y + std::fabs(m.m[2][1]) * h.z,
                   std::fabs(m.m[0][2]) * h.x + std::fabs(m.m[1][2]) * h.y + std::fabs(m.m[2][2]) * h.z};
    aabb_t r;
    r.min = c - e;
    r.max = c + e;
    return r;
}
} // namespace

aabb_t aabb_t::transform(const float4x4& m, const aabb_t& box) {
    const float3 c = (box.min + box.max) * 0.5f;
    const float3 h = (box.max - box.min) * 0.5f;
    return box_around(transform_point(c, m), h, m);
}

aabb_t aabb_t::from_matrix_cube(const float4x4& m) { return box_around(m.translation(), {60, 60, 60}, m); }

bool ray_aabb_intersect(const float3& o, const float3& d, const float3& bmin, const float3& bmax, float& distance) {
    float tmin = 0, tmax = FLT_MAX;
    distance = tmin;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 0.0001f) {
            if (o[i] < bmin[i] || o[i] > bmax[i])
                return false;
            continue;
        }
        const float inv = 1.0f / d[i];
        float t1 = (bmin[i] - o[i]) * inv;
        float t2 = (bmax[i] - o[i]) * inv;
        if (t1 > t2)
            std::swap(t1, t2);
        // tmin starts at 0, so an origin inside the box gives 0, and a box behind the ray ends
        // with tmax below tmin. From x = -5 along +x, a slab from -1 to 1 gives t1 = 4 and t2 = 6.
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        distance = tmin;
        if (tmin > tmax)
            return false;
    }
    return true;
}

bool ray_triangle_intersect(const float3& o, const float3& d, const float3& v0, const float3& v1, const float3& v2,
                            float& distance) {
    const float3 e1 = v1 - v0, e2 = v2 - v0;
    const float3 n = cross(e1, e2);
    const float3 s = o - v0;
    const float3 q = cross(s, d);
    const float a = dot(s, n);
    if (a < 0)
        return false;
    const float det = -dot(n, d);
    if (!(det > 0)) // degenerate triangle, ray in the plane or leaving the front face
        return false;
    // u and v are still multiplied by det, hence the limit of det instead of 1; the one division
    // waits until a hit is certain.
    const float u = dot(q, e2);
    if (u < 0 || u > det)
        return false;
    const float v = -dot(q, e1);
    if (v < 0 || u + v > det)
        return false;
    distance = a * (1.0f / det);
    return true;
}
