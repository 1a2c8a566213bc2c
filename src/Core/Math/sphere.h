#pragma once
// A sphere: the element of sphere-array properties (collider shapes).
#include "Core/Math/vector.h"

struct sphere_t {
    float3 center;
    float radius = 0;
    friend constexpr bool operator==(const sphere_t& a, const sphere_t& b) {
        return a.center == b.center && a.radius == b.radius;
    }
};
