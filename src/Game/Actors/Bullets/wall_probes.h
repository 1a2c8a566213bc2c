#pragma once
// The bullets' paths against the level's geometry, sifted before they are tested. A pool's pass leaves
// a probe per kept bullet (one step's travel behind its previous world position to its current one);
// the wall test then sifts all of them against each part nearby, four at a time, and gives the exact
// test only the few the sift keeps. The sift keeps every probe the exact test could find crossing:
// it rules out only what the part's box and its grid of occupied cells rule out.
#include <cstddef>
#include <cstdint>

#include "Core/Math/aabb.h"
#include "Core/Math/vector.h"
#include "Game/World/Collision/trimesh_part.h"

struct alignas(16) wall_probe_t {
    float3 from;   // one step's travel behind the previous world position
    uint32_t live; // not dying when the pass kept it
    float3 to;     // the current world position
    uint32_t unused = 0;
};
static_assert(sizeof(wall_probe_t) == 32, "two aligned loads a probe");

// Whether a path lies wholly apart from the box along some axis; a path with no number is not apart
// (the exact test decides it).
inline bool wall_path_apart(const float3& from, const float3& to, const aabb_t& box) {
    int apart = 0;
    for (int k = 0; k < 3; ++k) {
        const float lo = from[k] < to[k] ? from[k] : to[k], hi = from[k] > to[k] ? from[k] : to[k];
        apart |= int(lo > box.max[k]) | int(box.min[k] > hi);
    }
    return apart != 0;
}

// For each probe of [0, n): may[i] |= the probe is not apart from the box and the grid does not rule
// it out (trimesh_world_grid_t::rules_out). A probe the exact box test and rules_out both leave in is
// always marked; one with no number is left in for the exact test to decide.
void wall_probes_sift(const wall_probe_t* probes, size_t n, const aabb_t& box, const trimesh_world_grid_t& grid,
                      uint8_t* may);
