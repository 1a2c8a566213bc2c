#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "Core/Math/math_helpers.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "collision_fixture.h"

namespace {

// n small triangles facing -z at z = 0, the i-th centred at (x(i), y(i)).
template <class X, class Y>
trimesh_part_t row_of_triangles(int n, X x, Y y) {
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    for (int i = 0; i < n; ++i) {
        const float3 c{x(i), y(i), 0.0f};
        const uint16_t base = uint16_t(positions.size());
        positions.push_back(c + float3{-0.1f, -0.1f, 0});
        positions.push_back(c + float3{-0.1f, 0.2f, 0});
        positions.push_back(c + float3{0.2f, -0.1f, 0});
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2)});
    }
    return make_part(positions, indices);
}

// The x of each triangle's centroid, in the part's order.
std::vector<float> centroid_x(const trimesh_part_t& part) {
    std::vector<float> xs;
    for (const auto& t : part.triangles)
        xs.push_back((part.vertices[t[0]].x + part.vertices[t[1]].x + part.vertices[t[2]].x) / 3.0f);
    return xs;
}

TEST(TrimeshTree, LeavesHoldTenTrianglesAndTheNodesFillInHeapOrder) {
    const trimesh_part_t ten = row_of_triangles(10, [](int i) { return float(i); }, [](int) { return 0.0f; });
    EXPECT_EQ(ten.nodes.size(), 1u);
    const trimesh_part_t eleven = row_of_triangles(11, [](int i) { return float(i); }, [](int) { return 0.0f; });
    EXPECT_EQ(eleven.nodes.size(), 3u);
    // 21: root 0..20, node 1 over 0..10 (split again into nodes 3 and 4), node 2 over 11..20 (a leaf).
    const trimesh_part_t t21 = row_of_triangles(21, [](int i) { return float(i); }, [](int) { return 0.0f; });
    ASSERT_EQ(t21.nodes.size(), 5u);
    EXPECT_FLOAT_EQ(t21.nodes[0].box_min.x, -0.1f);
    EXPECT_FLOAT_EQ(t21.nodes[0].box_max.x, 20.2f);
    EXPECT_FLOAT_EQ(t21.nodes[1].box_max.x, 10.2f);
    EXPECT_FLOAT_EQ(t21.nodes[2].box_min.x, 10.9f);
    EXPECT_FLOAT_EQ(t21.nodes[3].box_max.x, 5.2f);
    EXPECT_FLOAT_EQ(t21.nodes[4].box_min.x, 5.9f);
}

TEST(TrimeshTree, TheRootBoxOfALeafIsNeverTested) {
    for (int n : {10, 11}) {
        trimesh_part_t part = row_of_triangles(n, [](int i) { return float(i); }, [](int) { return 0.0f; });
        // A root box far from every triangle: only a range above ten triangles reads it.
        part.nodes[0].box_min = {100, 100, 100, 0};
        part.nodes[0].box_max = {101, 101, 101, 0};
        float t;
        float3 normal;
        EXPECT_EQ(part.query_segment({0, 0, -1}, {0, 0, 1}, t, normal), n == 10) << n;
        float3 closest;
        EXPECT_EQ(part.query_sphere({0, 0, -0.05f}, 0.1f, closest, normal), n == 10) << n;
    }
}

TEST(TrimeshTree, SplitAxisTiesGoToXThenY) {
    // Rows: centroid positions along a direction; the order expected after the build (by triangle
    // number), 11 triangles so the root splits once.
    struct row_t {
        const char* what;
        float dx, dy, dz;
    } rows[] = {
        {"x and y extents tie: sorted along x", 1.0f, -1.0f, 0.0f},
        {"y and z extents tie: sorted along y", 0.0f, -1.0f, 1.0f},
    };
    for (const row_t& r : rows) {
        std::vector<float3> positions;
        std::vector<uint16_t> indices;
        for (int i = 0; i < 11; ++i) {
            const float3 c{r.dx * float(i), r.dy * float(i), r.dz * float(i)};
            const uint16_t base = uint16_t(positions.size());
            // Equal-sided about the centroid on every axis, so only the centroids set the extents.
            positions.push_back(c + float3{-0.1f, -0.1f, -0.1f});
            positions.push_back(c + float3{0.1f, 0.1f, 0.1f});
            positions.push_back(c + float3{0.0f, 0.0f, 0.0f});
            indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2)});
        }
        const trimesh_part_t part = make_part(positions, indices);
        // Sorted along x the triangles keep their order; along y (descending in i) they reverse.
        const bool along_x = r.dx != 0.0f;
        for (size_t k = 0; k < part.triangles.size(); ++k) {
            const int number = part.triangles[k][0] / 3;
            EXPECT_EQ(number, along_x ? int(k) : 10 - int(k)) << r.what << " at " << k;
        }
    }
}

TEST(TrimeshTree, ChildrenOnTheParentsAxisKeepTheParentsOrder) {
    // 30 triangles along x in shuffled input order; equal centroids at x = 7 for three of them. The
    // root and its children split along x; the order is the sort's, equal keys in input order.
    std::vector<int> order = {12, 3, 7, 25, 7, 1, 29, 7, 18, 0, 22, 9, 14, 5, 27, 2, 19, 11, 24, 6,
                              16, 28, 4, 21, 10, 26, 13, 8, 20, 15};
    const trimesh_part_t part =
        row_of_triangles(30, [&](int i) { return float(order[size_t(i)]); }, [](int) { return 0.0f; });
    const std::vector<float> xs = centroid_x(part);
    for (size_t k = 1; k < xs.size(); ++k)
        EXPECT_LE(xs[k - 1], xs[k]) << k;
    // The three triangles at 7 are numbers 2, 4 and 7 of the input.
    std::vector<int> sevens;
    for (const auto& t : part.triangles)
        if (std::fabs(part.vertices[t[0]].x + 0.1f - 7.0f) < 1e-4f)
            sevens.push_back(t[0] / 3);
    EXPECT_EQ(sevens, (std::vector<int>{2, 4, 7}));
}

TEST(TrimeshSegment, FrontFacesOnlyBothEndsCountAndTheNearestWins) {
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    add_square(positions, indices, 0.0f, 1.0f);   // facing -z
    add_square(positions, indices, 3.0f, 1.0f);   // a second wall behind it
    const trimesh_part_t part = make_part(positions, indices);
    struct row_t {
        const char* what;
        float3 p, q;
        bool hit;
        float t;
    } rows[] = {
        {"front face", {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, true, 0.5f},
        {"from behind: faces are one-sided", {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, false, 0},
        {"starts on the plane", {0.5f, 0.5f, 0}, {0.5f, 0.5f, 1}, true, 0.0f},
        {"ends on the plane", {0.5f, 0.5f, -2}, {0.5f, 0.5f, 0}, true, 1.0f},
        {"stops short", {0.5f, 0.5f, -2}, {0.5f, 0.5f, -0.01f}, false, 0},
        {"beside the square", {1.5f, 0.5f, -1}, {1.5f, 0.5f, 1}, false, 0},
        {"through both walls: the nearer", {0.2f, 0.2f, -1}, {0.2f, 0.2f, 5}, true, 1.0f / 6.0f},
        {"on an edge of the square", {1.0f, 0.0f, -1}, {1.0f, 0.0f, 1}, true, 0.5f},
    };
    for (const row_t& r : rows) {
        float t = -7;
        float3 normal;
        ASSERT_EQ(part.query_segment(r.p, r.q, t, normal), r.hit) << r.what;
        if (!r.hit)
            continue;
        EXPECT_NEAR(t, r.t, 1e-6f) << r.what;
        expect_near3(normal, {0, 0, -1}, 1e-6f, r.what);
    }
}

TEST(TrimeshSegment, EqualParametersKeepTheFirstTriangleInTreeOrder) {
    // Two triangles through the point (0, 0, 0) in different planes, both facing the segment along +z.
    const std::vector<float3> flat = {{-1, -1, 0}, {-1, 1, 0}, {1, 0, 0}};           // normal -z
    const std::vector<float3> tilted = {{-1, -1, -0.5f}, {-1, 1, -0.5f}, {1, 0, 0.5f}}; // normal (0.5, 0, -1)
    for (bool flat_first : {true, false}) {
        std::vector<float3> positions = flat_first ? flat : tilted;
        const std::vector<float3>& second = flat_first ? tilted : flat;
        positions.insert(positions.end(), second.begin(), second.end());
        const trimesh_part_t part = make_part(positions, {0, 1, 2, 3, 4, 5});
        float t;
        float3 normal;
        ASSERT_TRUE(part.query_segment({0, 0, -1}, {0, 0, 1}, t, normal));
        EXPECT_FLOAT_EQ(t, 0.5f);
        if (flat_first)
            expect_near3(normal, {0, 0, -1}, 1e-6f, "flat first");
        else
            EXPECT_GT(normal.x, 0.4f) << "tilted first";
    }
}

// Boxes as the content builds its models: four corners and two triangles a face, each face's front
// outward.
void add_box(std::vector<float3>& positions, std::vector<uint16_t>& indices, const float3& half, const float3& centre) {
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const uint16_t first = uint16_t(positions.size());
            for (int corner = 0; corner < 4; ++corner) {
                const float cu = corner == 1 || corner == 2 ? 1.0f : -1.0f, cv = corner >= 2 ? 1.0f : -1.0f;
                float3 p;
                p[axis] = centre[axis] + sign * half[axis];
                p[u] = centre[u] + cu * half[u] * sign;
                p[v] = centre[v] + cv * half[v];
                positions.push_back(p);
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(first + i));
        }
}

// The nearest crossing by the leaf test of every triangle, FLT_MAX for none.
float scan_every_triangle(const trimesh_part_t& part, const float3& p, const float3& q) {
    float best = FLT_MAX;
    for (const auto& tri : part.triangles) {
        float u;
        if (segment_triangle_intersection(p, q, part.vertices[tri[0]], part.vertices[tri[1]], part.vertices[tri[2]], u))
            best = std::min(best, u);
    }
    return best;
}

// The co-op plane's boxes as the content builds them (body, wing, fin and two gun pods), those of the
// mask's bits.
trimesh_part_t plane_boxes(unsigned mask) {
    const float3 halves[] = {{18, 5, 7}, {7, 1.2f, 19}, {4.5f, 6, 1}, {6, 2, 2}, {6, 2, 2}};
    const float3 centres[] = {{0, 0, 0}, {-3, 0, 0}, {-15, 6, 0}, {6, -4, 15}, {6, -4, -15}};
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    for (int i = 0; i < 5; ++i)
        if (mask >> i & 1)
            add_box(positions, indices, halves[i], centres[i]);
    return make_part(positions, indices);
}

// A segment that starts (or ends) exactly on a triangle lies exactly on the faces of the tree's boxes
// that hold it: the box test must keep those boxes, whatever the rounding of its midpoint arithmetic,
// so that the tree answers as the scan of every triangle does. Two meshes: the wing and the fin (24
// triangles, three nodes), where the first row is the shot from the wing's corner that the tree
// missed, and the whole plane (60 triangles).
TEST(TrimeshSegment, ASegmentStartingOrEndingOnATriangleIsFoundByTheTree) {
    struct row_t {
        const char* what;
        float3 p, q;
    } rows[] = {
        {"from the wing's corner across its underside", {-10, -1.2f, 19}, {-3, -1.2f, -19}},
        {"from the wing's corner into it", {-10, -1.2f, 19}, {-3, 0, -19}},
        {"from the middle of the wing's end face", {-3, 0, 19}, {-3, 0, -19}},
        {"from an edge of the wing's end face", {-10, 0, 19}, {4, 0, -19}},
        {"from the fin's corner", {-19.5f, 12, 1}, {-10.5f, 0, -1}},
        {"from the fin's top, down its face", {-15, 12, 1}, {-15, 0, 1}},
        {"ending on the wing's end face", {-3, 0, 40}, {-3, 0, 19}},
        {"ending on the wing's corner", {-17, -2.4f, 57}, {-10, -1.2f, 19}},
    };
    for (unsigned mask : {0b00110u, 0b11111u}) {
        const trimesh_part_t part = plane_boxes(mask);
        ASSERT_GT(part.nodes.size(), 1u);
        for (const row_t& r : rows) {
            const float expected = scan_every_triangle(part, r.p, r.q);
            ASSERT_LT(expected, FLT_MAX) << r.what << ": the scan finds it";
            float t = -1;
            float3 normal;
            ASSERT_TRUE(part.query_segment(r.p, r.q, t, normal)) << r.what << ", mesh " << mask;
            EXPECT_EQ(t, expected) << r.what << ", mesh " << mask;
        }

        // From every vertex and the middle of every edge to points around the mesh, and back.
        uint32_t seed = 5;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        int hits = 0;
        for (const auto& tri : part.triangles)
            for (int k = 0; k < 3; ++k) {
                const float3 a = part.vertices[tri[k]], b = part.vertices[tri[(k + 1) % 3]];
                for (const float3& p : {a, (a + b) * 0.5f}) {
                    const float3 q{next() * 60.0f - 30.0f, next() * 30.0f - 15.0f, next() * 60.0f - 30.0f};
                    for (const auto& [from, to] : {std::pair{p, q}, std::pair{q, p}}) {
                        const float expected = scan_every_triangle(part, from, to);
                        float t = -1;
                        float3 normal;
                        ASSERT_EQ(part.query_segment(from, to, t, normal), expected < FLT_MAX)
                            << "mesh " << mask << ": " << from.x << " " << from.y << " " << from.z << " -> " << to.x
                            << " " << to.y << " " << to.z;
                        if (expected < FLT_MAX) {
                            EXPECT_EQ(t, expected);
                            ++hits;
                        }
                    }
                }
            }
        EXPECT_GT(hits, 50) << mask;
    }
}

// A rolling floor of a few thousand triangles (facing up and, on a second sheet below, down) and
// thousands of segments, short ones as bullets move and long ones, near it, over it, grazing its
// vertices and far off: the grid of occupied cells that spares most of them the tree never rules out
// a segment that crosses a triangle, and the query answers as a scan of every triangle does.
TEST(TrimeshSegment, AnswersAsAScanOfEveryTriangleDoes) {
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    constexpr int side = 30;
    auto height = [](int i, int j) { return 0.8f * std::sin(float(i) * 0.7f) * std::cos(float(j) * 0.45f); };
    for (int sheet = 0; sheet < 2; ++sheet) {
        const uint16_t base = uint16_t(positions.size());
        for (int i = 0; i <= side; ++i)
            for (int j = 0; j <= side; ++j)
                positions.push_back({float(i) * 0.5f, height(i, j) - 3.0f * float(sheet), float(j) * 0.5f});
        auto at = [&](int i, int j) { return uint16_t(base + i * (side + 1) + j); };
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                uint16_t a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
                if (sheet == 1)
                    std::swap(b, c); // facing down
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
    }
    const trimesh_part_t part = make_part(positions, indices);
    ASSERT_GT(part.triangles.size(), 3000u);

    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    int hits = 0, ruled_out = 0;
    for (int n = 0; n < 6000; ++n) {
        // Every fifth from a vertex, on the faces of the boxes that hold it.
        const bool at_vertex = n % 5 == 0;
        float3 p{next() * 17.0f - 1.0f, next() * 8.0f - 5.5f, next() * 17.0f - 1.0f};
        if (at_vertex)
            p = positions[size_t(next() * float(positions.size() - 1))];
        const float reach = n % 3 == 0 ? 6.0f : 0.15f;
        const float3 q = p + float3{next() - 0.5f, next() - 0.5f, next() - 0.5f} * reach;
        float best = FLT_MAX;
        for (const auto& tri : part.triangles) {
            float u;
            if (segment_triangle_intersection(p, q, part.vertices[tri[0]], part.vertices[tri[1]], part.vertices[tri[2]], u))
                best = std::min(best, u);
        }
        const bool out = part.grid_rules_out(p, q);
        ruled_out += out;
        ASSERT_FALSE(out && best < FLT_MAX) << n;
        float t = -1;
        float3 normal;
        ASSERT_EQ(part.query_segment(p, q, t, normal), best < FLT_MAX) << n;
        if (best < FLT_MAX) {
            EXPECT_EQ(t, best) << n;
            ++hits;
        }
    }
    EXPECT_GT(hits, 200);
    EXPECT_GT(ruled_out, 1500); // the grid spares the tree most segments that pass the floors by
}

// A level's kind of part: a few large slanted faces far from the origin, under a matrix that turns,
// scales and moves it. The grid marks only the cells a face touches (short segments over a face's
// middle are ruled out), and neither the grid nor its view from the world through the matrix ever
// rules out a world segment that the collider's query crosses.
TEST(TrimeshSegment, LargeSlantedFacesLeaveTheCellsAboveThemFreeAndTheWorldViewAgrees) {
    const std::vector<float3> positions = {{0, 0, 0},     {900, 60, 0},  {0, 80, 120},   {900, 0, 110},
                                           {450, -30, 60}, {20, 10, 100}, {880, 70, 20},  {400, 89, 5}};
    const std::vector<uint16_t> indices = {0, 1, 2, 1, 3, 2, 4, 5, 6, 6, 5, 7, 0, 2, 1, 7, 5, 6};
    const trimesh_part_t part = make_part(positions, indices);

    // Points above and below the middle of the first face, off its plane by about two cells.
    const float3 a = positions[0], b = positions[1], c = positions[2];
    const float3 n = cross(b - a, c - a) / length(cross(b - a, c - a));
    int free_above = 0;
    for (int i = 1; i < 10; ++i)
        for (int j = 1; j < 10 - i; ++j) {
            const float3 on = a + (b - a) * (float(i) / 10.0f) + (c - a) * (float(j) / 10.0f);
            free_above += part.grid_rules_out(on + n * 14.0f, on + n * 14.3f) && part.grid_rules_out(on - n * 14.0f, on - n * 14.3f);
        }
    EXPECT_GE(free_above, 25) << "a slanted face marks the cells it passes through, not its whole box";

    float4x4 m;
    m.from_scale_rotation_translation({1.5f, 1.5f, 1.5f}, {0.0f, 0.38268343f, 0.0f, 0.92387953f}, {-700.0f, 35.0f, 1200.0f});
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    aabb_t world_box;
    std::vector<std::pair<float3, float3>> segments;
    for (int k = 0; k < 20000; ++k) {
        // Near the faces: a point of a face, moved off it by up to 20 units, and a short or long step.
        const auto& tri = part.triangles[size_t(next() * float(part.triangles.size())) % part.triangles.size()];
        const float u = next(), v = next() * (1.0f - u);
        const float3 on = part.vertices[tri[0]] + (part.vertices[tri[1]] - part.vertices[tri[0]]) * u +
                          (part.vertices[tri[2]] - part.vertices[tri[0]]) * v;
        const float3 p = transform_point(on + float3{next() - 0.5f, next() - 0.5f, next() - 0.5f} * 40.0f, m);
        const float reach = k % 4 == 0 ? 20.0f : 0.3f;
        const float3 q = p + float3{next() - 0.5f, next() - 0.5f, next() - 0.5f} * reach;
        aabb_grow(world_box, p);
        aabb_grow(world_box, q);
        segments.push_back({p, q});
    }
    const float3 bound{std::max(std::fabs(world_box.min.x), std::fabs(world_box.max.x)),
                       std::max(std::fabs(world_box.min.y), std::fabs(world_box.max.y)),
                       std::max(std::fabs(world_box.min.z), std::fabs(world_box.max.z))};
    const trimesh_world_grid_t view = part.world_grid(m, bound);
    int hits = 0, ruled_out = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
        const auto& [p, q] = segments[k];
        float3 hit, normal;
        const bool crossed = kdr_trianglemesh_collider_t::intersect_segment(part, m, hit, normal, p, q);
        const bool out = view.rules_out(p, q);
        ASSERT_FALSE(out && crossed) << k;
        hits += crossed;
        ruled_out += out;
    }
    EXPECT_GT(hits, 300);
    EXPECT_GT(ruled_out, 5000) << "the view rules out most segments that pass the faces by";
}

// The world view's blocks: a cell's bit is set exactly when its block of 2 x 2 x 2 (the cell and its next
// neighbours along each axis, within the grid) holds an occupied cell.
TEST(TrimeshSegment, ACellsBlockBitTellsWhetherItsTwoByTwoByTwoCellsHoldAnOccupiedOne) {
    const std::vector<float3> positions = {{0, 0, 0}, {90, 6, 0}, {0, 8, 12}, {90, 0, 11}, {45, -3, 6}, {2, 1, 10}};
    const std::vector<uint16_t> indices = {0, 1, 2, 1, 3, 2, 4, 5, 0};
    const trimesh_part_t part = make_part(positions, indices);
    const trimesh_world_grid_t view = part.world_grid(float4x4::identity_matrix(), {100, 100, 100});
    ASSERT_NE(view.bits, nullptr);
    ASSERT_NE(view.blocks, nullptr);
    const uint32_t nx = view.cells[0], ny = view.cells[1], nz = view.cells[2];
    auto bit = [](const uint64_t* bits, size_t cell) { return (bits[cell >> 6] >> (cell & 63) & 1u) != 0; };
    size_t occupied = 0, blocks = 0;
    for (uint32_t z = 0; z < nz; ++z)
        for (uint32_t y = 0; y < ny; ++y)
            for (uint32_t x = 0; x < nx; ++x) {
                bool any = false;
                for (uint32_t dz = 0; dz < 2; ++dz)
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx)
                            if (x + dx < nx && y + dy < ny && z + dz < nz)
                                any |= bit(view.bits, (size_t(z + dz) * ny + y + dy) * nx + x + dx);
                const size_t cell = (size_t(z) * ny + y) * nx + x;
                ASSERT_EQ(bit(view.blocks, cell), any) << x << " " << y << " " << z;
                occupied += bit(view.bits, cell);
                blocks += any;
            }
    EXPECT_GT(occupied, 100u);
    EXPECT_GT(blocks, occupied);
    EXPECT_LT(blocks, size_t(nx) * ny * nz / 2);
}

// A part too small for the grid's cells to be sized in floats (a damaged model's positions among the
// smallest floats, as the fuzzer made them) builds without a grid, at once, and answers as the scan of
// every triangle does (which, its products lost below the floats, finds nothing).
TEST(TrimeshTree, APartTooSmallForCellsBuildsWithoutAGrid) {
    for (float scale : {1e-30f, 1e-39f, 1e-42f}) {
        std::vector<float3> positions;
        std::vector<uint16_t> indices;
        for (int i = 0; i < 12; ++i)
            add_square(positions, indices, float(i) * scale, scale, {float(i) * scale, 0, 0});
        const trimesh_part_t part = make_part(positions, indices);
        const float3 p{scale * 0.5f, 0, -scale}, q{scale * 0.5f, 0, scale};
        EXPECT_FALSE(part.grid_rules_out(p, q)) << scale;
        float t;
        float3 normal;
        EXPECT_EQ(part.query_segment(p, q, t, normal), scan_every_triangle(part, p, q) < FLT_MAX) << scale;
    }
}

TEST(TrimeshSphere, StrictDistanceNearestTriangleAndNoAreaNoContact) {
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    add_square(positions, indices, 0.0f, 1.0f);
    add_square(positions, indices, 1.5f, 1.0f);
    // A triangle without area right at the centre used below: it must take part in nothing.
    positions.insert(positions.end(), {{0.2f, 0.2f, -0.5f}, {0.2f, 0.2f, -0.5f}, {0.3f, 0.3f, -0.5f}});
    indices.insert(indices.end(), {8, 9, 10});
    const trimesh_part_t part = make_part(positions, indices);
    float3 closest, normal;
    EXPECT_FALSE(part.query_sphere({0.2f, 0.2f, -1.0f}, 1.0f, closest, normal)) << "exactly r away";
    ASSERT_TRUE(part.query_sphere({0.2f, 0.2f, -1.0f}, 1.001f, closest, normal));
    expect_near3(closest, {0.2f, 0.2f, 0.0f}, 1e-6f);
    expect_near3(normal, {0, 0, -1}, 1e-6f);
    // Between the walls, nearer the second one.
    ASSERT_TRUE(part.query_sphere({0.5f, 0.5f, 1.0f}, 2.0f, closest, normal));
    expect_near3(closest, {0.5f, 0.5f, 1.5f}, 1e-6f, "the nearer wall");
    // Near a corner the closest point is the corner.
    ASSERT_TRUE(part.query_sphere({1.3f, 1.4f, 0.0f}, 0.6f, closest, normal));
    expect_near3(closest, {1, 1, 0}, 1e-6f, "corner");
}

TEST(TrimeshPiece, WhatTheBytesDoNotHoldIsNeverRead) {
    const std::vector<float3> four = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    {
        // Stride 20: positions every 20 bytes; an index past the piece drops its triangle; two
        // trailing indices are ignored.
        trimesh_part_t part;
        const std::vector<uint8_t> bytes = vertex_bytes(four, 20);
        const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 4, 2, 3, 0, 1, 3};
        EXPECT_EQ(part.append_piece(bytes.data(), bytes.size(), 4, 20, indices.data(), indices.size()),
                  trimesh_piece_result::appended);
        ASSERT_EQ(part.vertices.size(), 4u);
        EXPECT_EQ(part.vertices[3], (float3{1, 0, 0}));
        ASSERT_EQ(part.triangles.size(), 2u);
        EXPECT_EQ(part.triangles[1], (trimesh_part_t::triangle_t{2, 3, 0}));
        // A second piece: its indices count from the vertices the part held.
        EXPECT_EQ(part.append_piece(bytes.data(), bytes.size(), 4, 20, indices.data(), 3),
                  trimesh_piece_result::appended);
        EXPECT_EQ(part.triangles.back(), (trimesh_part_t::triangle_t{4, 5, 6}));
    }
    {
        // A count that lies: 1,000 vertices claimed over the bytes of four (the last one's position
        // ends exactly at the end); a triangle naming vertex 600 is dropped.
        trimesh_part_t part;
        const std::vector<uint8_t> bytes = vertex_bytes(four, 20);
        const std::vector<uint8_t> tight(bytes.begin(), bytes.begin() + 3 * 20 + 12);
        const std::vector<uint16_t> indices = {0, 1, 600, 1, 2, 3};
        part.append_piece(tight.data(), tight.size(), 1000, 20, indices.data(), indices.size());
        EXPECT_EQ(part.vertices.size(), 4u);
        EXPECT_EQ(part.triangles.size(), 1u);
        const std::vector<uint8_t> short_by_one(bytes.begin(), bytes.begin() + 3 * 20 + 11);
        trimesh_part_t other;
        other.append_piece(short_by_one.data(), short_by_one.size(), 4, 20, indices.data(), indices.size());
        EXPECT_EQ(other.vertices.size(), 3u) << "a position cut short is missing";
        EXPECT_TRUE(other.triangles.empty());
    }
    {
        trimesh_part_t part;
        const std::vector<uint8_t> bytes = vertex_bytes(four, 8);
        const uint16_t indices[] = {0, 1, 2};
        EXPECT_EQ(part.append_piece(bytes.data(), bytes.size(), 4, 8, indices, 3), trimesh_piece_result::skipped);
        EXPECT_TRUE(part.vertices.empty());
    }
}

TEST(TrimeshPiece, APieceThatWouldPass65536VerticesIsRefused) {
    std::vector<float3> many(40000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = {float(i % 200), float(i / 200), 0.0f};
    const std::vector<uint8_t> bytes = vertex_bytes(many);
    std::vector<uint16_t> indices;
    for (uint16_t i = 0; i + 2 < 40000; i += 3)
        indices.insert(indices.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    trimesh_part_t part;
    EXPECT_EQ(part.append_piece(bytes.data(), bytes.size(), 40000, 12, indices.data(), indices.size()),
              trimesh_piece_result::appended);
    EXPECT_EQ(part.append_piece(bytes.data(), bytes.size(), 30000, 12, indices.data(), 300),
              trimesh_piece_result::full);
    EXPECT_EQ(part.vertices.size(), 40000u);
    EXPECT_EQ(part.append_piece(bytes.data(), bytes.size(), 25536, 12, indices.data(), 300),
              trimesh_piece_result::appended)
        << "exactly 65,536 fits";
    EXPECT_EQ(part.vertices.size(), 65536u);
    // Its last triangles name vertices up to 65,535.
    EXPECT_EQ(part.triangles.back()[2], 40000 + 299);
    part.build_tree();
    EXPECT_FALSE(part.nodes.empty());
}

TEST(TrimeshCollider, TheMatrixPlacesThePartAndTurnsItsNormal) {
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    add_square(positions, indices, 0.0f, 1.0f);
    kdr_trianglemesh_collider_t collider;
    collider.parts.push_back(make_part(positions, indices));
    trimesh_part_t& part = collider.parts.back();
    part.collider = &collider;
    part.part_matrix.translation() = {0, 0, 10}; // the node sits 10 along z within the model

    float3 hit, normal;
    ASSERT_TRUE(kdr_trianglemesh_collider_t::intersect_segment(part, hit, normal, {0.5f, 0, 0}, {0.5f, 0, 20}));
    expect_near3(hit, {0.5f, 0, 10}, 1e-5f, "placed by the part matrix");
    expect_near3(normal, {0, 0, -1}, 1e-6f);

    // Moved, turned (the square's front now faces -x) and scaled twice by the collider's world matrix.
    float4x4 world = float4x4::identity_matrix();
    world.axis(0) = {0, 0, 2};
    world.axis(1) = {0, 2, 0};
    world.axis(2) = {-2, 0, 0};
    world.translation() = {100, 0, 0};
    collider.set_world_matrix(world);
    const float3 untouched{7, 7, 7};
    hit = normal = untouched;
    EXPECT_FALSE(kdr_trianglemesh_collider_t::intersect_segment(part, hit, normal, {0.5f, 0, 0}, {0.5f, 0, 20}));
    EXPECT_EQ(hit, untouched) << "outputs untouched on a miss";
    EXPECT_EQ(normal, untouched);
    // The wall is now the plane x = 100 - 20 = 80, spanning +-2 in y and z.
    EXPECT_FALSE(kdr_trianglemesh_collider_t::intersect_segment(part, hit, normal, {60, 1, 1}, {90, 1, 1}))
        << "the front now faces +x";
    ASSERT_TRUE(kdr_trianglemesh_collider_t::intersect_segment(part, hit, normal, {90, 1, 1}, {60, 1, 1}));
    expect_near3(hit, {80, 1, 1}, 1e-4f);
    expect_near3(normal, {2, 0, 0}, 1e-5f, "turned by the matrix, scale included");
    // Sphere: pushed to touch along the line from the contact; the radius is compared unscaled in mesh
    // space, so 1.0 reaches 2.0 world units here.
    float3 pushed;
    ASSERT_TRUE(kdr_trianglemesh_collider_t::collide_sphere(part, pushed, normal, {78.3f, 1, 1}, 1.0f));
    expect_near3(pushed, {79.0f, 1, 1}, 1e-4f, "centre moved to touch");
    expect_near3(normal, {2, 0, 0}, 1e-5f);
    EXPECT_FALSE(kdr_trianglemesh_collider_t::collide_sphere(part, pushed, normal, {77.9f, 1, 1}, 1.0f));
    // A centre on the triangle leaves along the world normal.
    ASSERT_TRUE(kdr_trianglemesh_collider_t::collide_sphere(part, pushed, normal, {80, 1, 1}, 1.5f));
    expect_near3(pushed, {81.5f, 1, 1}, 1e-4f, "along the normal");
}

TEST(TrimeshCollider, ACopyPlacesItsPartsWithItsOwnMatrix) {
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    add_square(positions, indices, 0.0f, 1.0f);
    auto* source = new kdr_trianglemesh_collider_t;
    source->built = true;
    source->parts.push_back(make_part(positions, indices));
    source->parts.back().collider = source;
    entity_t* copy_entity = kdr_trianglemesh_collider_t::get_factory()->clone(*source);
    auto* copy = static_cast<kdr_trianglemesh_collider_t*>(copy_entity);
    delete source;
    ASSERT_TRUE(copy->built);
    ASSERT_EQ(copy->parts.size(), 1u);
    EXPECT_EQ(copy->parts[0].collider, copy);
    float4x4 world = float4x4::identity_matrix();
    world.translation() = {0, 0, 30};
    copy->set_world_matrix(world);
    float3 hit, normal;
    ASSERT_TRUE(
        kdr_trianglemesh_collider_t::intersect_segment(copy->parts[0], hit, normal, {0, 0.5f, 0}, {0, 0.5f, 40}));
    expect_near3(hit, {0, 0.5f, 30}, 1e-5f);
    delete copy;
}

} // namespace
