/*
 * Tests of spheres and segments against oriented boxes, made by taking the query into box space,
 * where the box is axis aligned. Both oriented tests rest on box_space_direction, which divides by
 * squared axis lengths, so no axis of the matrix may have zero length. The segment test hands its
 * entry parameter back unchanged, because an affine map keeps the parameter along a line.
 */
#include "Game/World/Collision/collision_geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

constexpr float parallel_threshold = 1e-4f;

} // namespace

float3 box_space_point(const float3& p, const float4x4& m) { return box_space_direction(p - m.translation(), m); }

float3 box_space_direction(const float3& v, const float4x4& m) {
    return {dot(v, m.axis(0)) / dot(m.axis(0), m.axis(0)), dot(v, m.axis(1)) / dot(m.axis(1), m.axis(1)),
            dot(v, m.axis(2)) / dot(m.axis(2), m.axis(2))};
}

bool sphere_box_penetration(const float3& c, float r, const float4x4& m, const float3& e, float& depth,
                            float3& normal) {
    const float a0 = dot(m.axis(0), m.axis(0));
    const float3 l = box_space_point(c, m);
    // q is the centre's offset from the nearest point of the box: l = (3, 0, -1.5) with e = (1, 1,
    // 1) gives (2, 0, -0.5). It is zero for a centre inside or on the surface.
    float3 q;
    for (int k = 0; k < 3; ++k)
        q[k] = l[k] > e[k] ? l[k] - e[k] : l[k] < -e[k] ? l[k] + e[k] : 0.0f;
    const float j = dot(q, q);
    if (j > r * r / a0)
        return false;

    float3 n;
    if (j > 0.0f) {
        depth = r - std::sqrt(a0 * j);
        n = q;
    } else {
        int axis = 0;
        float room = e[0] - std::fabs(l[0]);
        for (int k = 1; k < 3; ++k)
            if (e[k] - std::fabs(l[k]) < room) {
                room = e[k] - std::fabs(l[k]);
                axis = k;
            }
        depth = std::sqrt(a0) * (room + r);
        n[axis] = l[axis] > 0.0f ? 1.0f : -1.0f;
    }
    const float3 w = m.axis(0) * n.x + m.axis(1) * n.y + m.axis(2) * n.z;
    normal = w / length(w);
    return true;
}

bool segment_box_intersection(float& t, const float4x4& m, const float3& box_min, const float3& box_max,
                              const float3& start, const float3& direction) {
    return segment_aabb_intersection(t, box_space_point(start, m), box_space_direction(direction, m), box_min, box_max);
}

bool segment_aabb_intersection(float& t, const float3& s, const float3& d, const float3& box_min,
                               const float3& box_max) {
    // Starting t_min at 0 rejects a box wholly behind the start and yields 0 for a start inside.
    float t_min = 0.0f, t_max = FLT_MAX;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(d[k]) < parallel_threshold) {
            if (s[k] < box_min[k] || s[k] > box_max[k])
                return false;
            continue;
        }
        float t1 = (box_min[k] - s[k]) / d[k];
        float t2 = (box_max[k] - s[k]) / d[k];
        if (t1 > t2)
            std::swap(t1, t2);
        t_min = std::max(t_min, t1);
        t_max = std::min(t_max, t2);
        if (t_max < t_min)
            return false;
    }
    // The loop does not cap t_max at 1, so a box first reached beyond the segment's end, say at
    // 1.2, is rejected here.
    if (!(t_min <= 1.0f))
        return false;
    t = t_min;
    return true;
}

