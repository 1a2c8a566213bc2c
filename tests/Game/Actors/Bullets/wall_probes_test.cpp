// The wall test's sift: every probe the exact box test and the part's grid leave in is kept, whatever
// lane of four it falls in, with the grid's blocks of cells or without them, and with no grid at all;
// and it keeps few of the probes that pass the part by.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Core/Math/math_helpers.h"
#include "Game/Actors/Bullets/wall_probes.h"
#include "Game/World/Collision/trimesh_part.h"

namespace {

// A few large slanted faces far from the origin, as a level's part is.
trimesh_part_t slanted_part() {
    const std::vector<float3> positions = {{0, 0, 0},     {900, 60, 0},  {0, 80, 120},  {900, 0, 110},
                                           {450, -30, 60}, {20, 10, 100}, {880, 70, 20}, {400, 89, 5}};
    const std::vector<uint16_t> indices = {0, 1, 2, 1, 3, 2, 4, 5, 6, 6, 5, 7, 0, 2, 1, 7, 5, 6};
    trimesh_part_t part;
    part.append_piece(reinterpret_cast<const uint8_t*>(positions.data()), positions.size() * sizeof(float3),
                      uint32_t(positions.size()), sizeof(float3), indices.data(), indices.size());
    part.build_tree();
    return part;
}

bool boxes_overlap(const aabb_t& a, const aabb_t& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

TEST(WallProbes, TheSiftKeepsEveryProbeTheExactTestsLeaveIn) {
    const trimesh_part_t part = slanted_part();
    float4x4 m;
    m.from_scale_rotation_translation({1.5f, 1.5f, 1.5f}, {0.0f, 0.38268343f, 0.0f, 0.92387953f},
                                      {-700.0f, 35.0f, 1200.0f});
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<wall_probe_t> probes;
    aabb_t reach;
    for (int k = 0; k < 20003; ++k) { // not a multiple of four: the last lanes go one by one
        // Near the faces: a point of a face moved off it, and a short, a two-cell or a long step.
        const auto& tri = part.triangles[size_t(next() * float(part.triangles.size())) % part.triangles.size()];
        const float u = next(), v = next() * (1.0f - u);
        const float3 on = part.vertices[tri[0]] + (part.vertices[tri[1]] - part.vertices[tri[0]]) * u +
                          (part.vertices[tri[2]] - part.vertices[tri[0]]) * v;
        float3 p = transform_point(on + float3{next() - 0.5f, next() - 0.5f, next() - 0.5f} * 40.0f, m);
        const float step = k % 5 == 0 ? 40.0f : k % 5 == 1 ? 6.0f : 0.4f;
        float3 q = p + float3{next() - 0.5f, next() - 0.5f, next() - 0.5f} * step;
        aabb_grow(reach, p); // the view is made for the bounds of the paths that are numbers
        aabb_grow(reach, q);
        if (k % 997 == 0)
            p.y = nan;
        if (k % 1009 == 0)
            q.x = inf;
        if (k % 1013 == 0)
            p = q = {1e30f, -1e30f, 1e30f}; // far off every grid
        probes.push_back({p, 1, q});
    }
    const float3 bound{std::max(std::fabs(reach.min.x), std::fabs(reach.max.x)),
                       std::max(std::fabs(reach.min.y), std::fabs(reach.max.y)),
                       std::max(std::fabs(reach.min.z), std::fabs(reach.max.z))};
    aabb_t local;
    local.min = part.nodes[0].box_min.xyz();
    local.max = part.nodes[0].box_max.xyz();
    const aabb_t box = aabb_t::transform(m, local);
    const trimesh_world_grid_t full = part.world_grid(m, bound);
    ASSERT_NE(full.bits, nullptr);
    ASSERT_NE(full.blocks, nullptr);
    trimesh_world_grid_t no_blocks = full, no_grid = full;
    no_blocks.blocks = nullptr;
    no_grid.bits = no_grid.blocks = nullptr;

    const trimesh_world_grid_t* grids[] = {&full, &no_blocks, &no_grid};
    for (const trimesh_world_grid_t* grid : grids) {
        std::vector<uint8_t> may(probes.size(), 0);
        wall_probes_sift(probes.data(), probes.size(), box, *grid, may.data());
        size_t kept = 0, exact = 0;
        for (size_t k = 0; k < probes.size(); ++k) {
            aabb_t path;
            aabb_grow(path, probes[k].from);
            aabb_grow(path, probes[k].to);
            const bool left_in = boxes_overlap(path, box) && !grid->rules_out(probes[k].from, probes[k].to);
            ASSERT_TRUE(!left_in || may[k]) << k;
            // Wholly apart from the box (and numbers), a probe is never kept, whatever the grid says.
            const float sum = path.min.x + path.min.y + path.min.z + path.max.x + path.max.y + path.max.z;
            if (!std::isnan(sum) && !boxes_overlap(path, box)) {
                ASSERT_EQ(may[k], 0) << k;
            }
            kept += may[k];
            exact += left_in;
        }
        if (grid != &no_grid) {
            EXPECT_LT(kept, probes.size() / 2) << "most probes pass the faces by";
            EXPECT_LT(kept, exact + exact / 2 + 100) << "the blocks keep few more than the exact tests";
        }
    }
    // A probe marked by an earlier part stays marked.
    std::vector<uint8_t> may(probes.size(), 1);
    wall_probes_sift(probes.data(), probes.size(), box, full, may.data());
    for (uint8_t m : may)
        ASSERT_EQ(m, 1);
}

} // namespace
