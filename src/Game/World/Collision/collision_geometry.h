#pragma once
// Float geometry shared by the colliders and by the stage's bullet tests against boxes. Nothing here
// allocates or keeps state.
//
// An oriented box is a matrix M in the row-vector convention (rows: axis X, axis Y, axis Z,
// translation T): a box-space point p is p x M. Points go into box space as for an affine matrix
// with mutually orthogonal axes, local_k = (p - T) . axis_k / |axis_k|^2, directions the same way
// without T.
#include <cmath>

#include "Core/Math/matrix.h"

float3 box_space_point(const float3& p, const float4x4& m);
float3 box_space_direction(const float3& v, const float4x4& m);

// Does the world sphere touch the box of half extents e placed by m? On contact, moving the centre
// by normal x depth (normal unit, world space) puts it just outside the nearest face, or just
// touching the edge or corner it was nearest to. The radius goes into box space with the length of
// axis X alone: boxes are expected to be scaled uniformly. A centre inside or on the surface leaves
// through the face with the least room, ties going to X, then Y; a centre at the very middle of an
// axis leaves toward -axis.
bool sphere_box_penetration(const float3& centre, float radius, const float4x4& m, const float3& half_extents,
                            float& depth, float3& normal);

// Does the segment start + t x direction, t in [0, 1] (world space), reach the box [box_min,
// box_max] of box space under m? t is the entry parameter, 0 when the segment starts inside.
bool segment_box_intersection(float& t, const float4x4& m, const float3& box_min, const float3& box_max,
                              const float3& start, const float3& direction);
// The same for an axis-aligned box, everything in one space. A direction component below 1e-4 in
// magnitude counts as parallel to that slab: the start must then lie within it, boundary included.
bool segment_aabb_intersection(float& t, const float3& start, const float3& direction, const float3& box_min,
                               const float3& box_max);

// Touching spheres and circles do not overlap.
inline bool spheres_overlap(const float3& centre_a, float radius_a, const float3& centre_b, float radius_b) {
    const float3 d = centre_a - centre_b;
    return (radius_a + radius_b) * (radius_a + radius_b) > dot(d, d);
}
inline bool circles_overlap(const float2& centre_a, float radius_a, const float2& centre_b, float radius_b) {
    const float dx = centre_a.x - centre_b.x, dy = centre_a.y - centre_b.y;
    return (radius_a + radius_b) * (radius_a + radius_b) > dx * dx + dy * dy;
}

// The sweep shared by spheres and circles, from the start's squared gap |c - a|^2 - (r + R)^2, the
// squared motion |b - a|^2 and the approach (b - a).(a - c). Written with few branches: the colliders
// run it for every sphere of every ray.
inline bool swept_contact_parameter(float start_gap, float speed_squared, float approach, float& t) {
    if (start_gap < 0.0f) {
        t = 0.0f;
        return true;
    }
    const float disc = approach * approach - speed_squared * start_gap;
    if (!((speed_squared > 0.0f) & (approach < 0.0f) & (disc >= 0.0f)))
        return false;
    const float contact = (-approach - std::sqrt(disc)) / speed_squared;
    if (!((contact >= 0.0f) & (contact <= 1.0f)))
        return false;
    t = contact;
    return true;
}

// First contact of a sphere of radius r moving from a to b with the fixed sphere (c, R): t = 0 when
// they overlap at a; no contact without motion, when not approaching, when passing by, or when the
// contact lies outside [0, 1].
inline bool swept_sphere_first_contact(const float3& a, const float3& b, float r, const float3& c, float R, float& t) {
    const float3 ca = c - a;
    const float3 v = b - a;
    return swept_contact_parameter(dot(ca, ca) - (r + R) * (r + R), dot(v, v), -dot(v, ca), t);
}
inline bool swept_circle_first_contact(const float2& a, const float2& b, float r, const float2& c, float R, float& t) {
    const float cx = c.x - a.x, cy = c.y - a.y;
    const float vx = b.x - a.x, vy = b.y - a.y;
    return swept_contact_parameter(cx * cx + cy * cy - (r + R) * (r + R), vx * vx + vy * vy, -(vx * cx + vy * cy), t);
}

// Touching edges count as overlap.
inline bool playfield_rects_overlap(const float2& min_a, const float2& max_a, const float2& min_b,
                                    const float2& max_b) {
    return min_a.x <= max_b.x && min_b.x <= max_a.x && min_a.y <= max_b.y && min_b.y <= max_a.y;
}
