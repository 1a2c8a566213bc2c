#pragma once
// Axis-aligned boxes and ray tests.
#include <cfloat>

#include "Core/Math/matrix.h"

struct aabb_t {
    float3 min{FLT_MAX, FLT_MAX, FLT_MAX};
    float3 max{-FLT_MAX, -FLT_MAX, -FLT_MAX};

    void reset();
    void merge(const aabb_t& other);
    bool is_valid() const { return max.x >= min.x; }
    // The axis-aligned box of a box transformed by m; the box must not be empty.
    static aabb_t transform(const float4x4& m, const aabb_t& box);
    // The box of a cube of half size 60 placed by m.
    static aabb_t from_matrix_cube(const float4x4& m);
};

// Slab test; distance is the entry distance in units of the direction's length (0 from inside).
bool ray_aabb_intersect(const float3& origin, const float3& direction, const float3& box_min, const float3& box_max,
                        float& distance);
// One-sided ray against the front face of (v0, v1, v2); a degenerate triangle or a ray in its
// plane misses.
bool ray_triangle_intersect(const float3& origin, const float3& direction, const float3& v0, const float3& v1,
                            const float3& v2, float& distance);
