/*
 * Drives the collision maths mostly through tables of cases, each row giving an input and its
 * expected answer, with no stage involved. Two helpers build box matrices from axes and a centre,
 * and one loop per table labels a failing row. The numbers can be checked by hand, and many rows
 * sit exactly on a boundary or a tie, where an altered comparison would show first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Game/World/Collision/collision_geometry.h"
#include "collision_fixture.h"

namespace {

// The axes go in as given, not normalised, so their lengths scale the box: with scale 2 from
// moved_box, a half extent of 1 reaches 2 in the world.
float4x4 box_matrix(const float3& x, const float3& y, const float3& z, const float3& t) {
    float4x4 m = float4x4::identity_matrix();
    m.axis(0) = x;
    m.axis(1) = y;
    m.axis(2) = z;
    m.translation() = t;
    return m;
}

float4x4 moved_box(const float3& t, float scale = 1.0f) {
    return box_matrix({scale, 0, 0}, {0, scale, 0}, {0, 0, scale}, t);
}

TEST(CollisionGeometry, TouchingIsNoOverlapForSpheresAndCirclesButOverlapForRectangles) {
    struct row_t {
        float distance, ra, rb;
        bool overlap;
    } rows[] = {{2.0f, 1.0f, 1.0f, false}, {1.999f, 1.0f, 1.0f, true}, {0.0f, 0.0f, 0.0f, false},
                {3.0f, 4.0f, 0.5f, true}};
    for (const row_t& r : rows) {
        // Overlap needs a distance strictly below ra + rb: 2.0 against 1 + 1 fails, 1.999 passes,
        // and two zero radii at one point do not overlap.
        EXPECT_EQ(spheres_overlap({1, 2, 3}, r.ra, {1, 2, 3 + r.distance}, r.rb), r.overlap) << r.distance;
        EXPECT_EQ(circles_overlap({1, 2}, r.ra, {1 + r.distance, 2}, r.rb), r.overlap) << r.distance;
    }
    EXPECT_TRUE(playfield_rects_overlap({0, 0}, {1, 1}, {1, 1}, {2, 2})) << "a shared corner";
    EXPECT_TRUE(playfield_rects_overlap({0, 0}, {1, 1}, {0.5f, -3}, {0.6f, 0})) << "a shared edge";
    EXPECT_FALSE(playfield_rects_overlap({0, 0}, {1, 1}, {1.001f, 0}, {2, 1}));
    EXPECT_FALSE(playfield_rects_overlap({0, 0}, {1, 1}, {0, 1.001f}, {1, 2}));
}

TEST(CollisionGeometry, SweptContactTable) {
    // A sphere of radius 1 moving from a to b against a fixed sphere of radius 1 at the origin.
    struct row_t {
        const char* what;
        float3 a, b;
        bool hit;
        float t;
    } rows[] = {
        {"overlapping at the start", {1.5f, 0, 0}, {9, 0, 0}, true, 0.0f},
        {"no motion", {3, 0, 0}, {3, 0, 0}, false, 0},
        {"moving away", {3, 0, 0}, {9, 0, 0}, false, 0},
        {"passing by", {-10, 2.5f, 0}, {10, 2.5f, 0}, false, 0},
        {"ending in touch", {-10, 0, 0}, {-2, 0, 0}, true, 1.0f},
        {"crossing", {-10, 0, 0}, {10, 0, 0}, true, 0.4f},
        {"stopping short", {-10, 0, 0}, {-2.5f, 0, 0}, false, 0},
        {"touching at the start, approaching", {-2, 0, 0}, {2, 0, 0}, true, 0.0f},
    };
    for (const row_t& r : rows) {
        float t = -7.0f;
        // t is the fraction of the way from a to b at which the centres come within 1 + 1 = 2. In
        // the crossing row that is at x = -2, 8 of 20 units along, so 0.4.
        EXPECT_EQ(swept_sphere_first_contact(r.a, r.b, 1.0f, {0, 0, 0}, 1.0f, t), r.hit) << r.what;
        if (r.hit) {
            EXPECT_FLOAT_EQ(t, r.t) << r.what;
        }
        float u = -7.0f;
        // The rows all lie in z = 0, so the circle version must give the same answers without z.
        EXPECT_EQ(swept_circle_first_contact({r.a.x, r.a.y}, {r.b.x, r.b.y}, 1.0f, {0, 0}, 1.0f, u), r.hit) << r.what;
        if (r.hit) {
            EXPECT_FLOAT_EQ(u, r.t) << r.what;
        }
    }
}

TEST(CollisionGeometry, SphereBoxPenetrationTable) {
    // Rows: box matrix, half extents, centre, radius; the expected depth and normal.
    const float4x4 turned = box_matrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 0, 0}); // 90 degrees about z
    // Outside the box, depth is the radius less the distance to the nearest point: past the edge,
    // (0.3, 0.4) is 0.5 long, so 1 - 0.5 = 0.5. Inside, it is the room to the nearest face plus
    // the radius: 1 + 0.5 = 1.5 in the middle of the cube. The scaled inside row multiplies that
    // sum by the scale: 2 x (0.5 + 1) = 3.
    struct row_t {
        const char* what;
        float4x4 m;
        float3 e, c;
        float r;
        bool hit;
        float depth;
        float3 normal;
    } rows[] = {
        {"centre on the +x face: inside branch", moved_box({10, 0, 0}), {1, 2, 3}, {11, 0, 0}, 0.5f, true, 0.5f,
         {1, 0, 0}},
        {"centre on the -y face", moved_box({0, 0, 0}), {1, 2, 3}, {0, -2, 0}, 0.5f, true, 0.5f, {0, -1, 0}},
        {"middle of a cube: X, toward -x", moved_box({0, 0, 0}), {1, 1, 1}, {0, 0, 0}, 0.5f, true, 1.5f, {-1, 0, 0}},
        {"X and Y tie: X", moved_box({0, 0, 0}), {2, 2, 5}, {0.5f, 0.5f, 0}, 1, true, 2.5f, {1, 0, 0}},
        {"Y and Z tie: Y", moved_box({0, 0, 0}), {5, 2, 2}, {0, -0.5f, 0.5f}, 1, true, 2.5f, {0, -1, 0}},
        {"outside a face", moved_box({0, 0, 0}), {1, 1, 1}, {1.5f, 0, 0}, 1, true, 0.5f, {1, 0, 0}},
        {"outside an edge", moved_box({0, 0, 0}), {1, 1, 1}, {1.3f, 1.4f, 0}, 1, true, 0.5f,
         {0.6f, 0.8f, 0}},
        {"outside, out of reach", moved_box({0, 0, 0}), {1, 1, 1}, {2.5f, 0, 0}, 1, false, 0, {}},
        {"scaled: outside", moved_box({0, 0, 0}, 2), {1, 1, 1}, {3, 0, 0}, 2, true, 1, {1, 0, 0}},
        {"scaled: inside takes sqrt(A0) x (room + r)", moved_box({0, 0, 0}, 2), {1, 1, 1}, {1, 0, 0}, 1, true, 3,
         {1, 0, 0}},
        {"turned: local +x is world +y", turned, {1, 1, 1}, {5, 1.5f, 0}, 1, true, 0.5f, {0, 1, 0}},
        {"flat box is touched", moved_box({0, 0, 0}), {1, 1, 0}, {0, 0, 0.5f}, 1, true, 0.5f, {0, 0, 1}},
    };
    for (const row_t& r : rows) {
        float depth = -1;
        float3 n;
        ASSERT_EQ(sphere_box_penetration(r.c, r.r, r.m, r.e, depth, n), r.hit) << r.what;
        if (!r.hit)
            continue;
        EXPECT_NEAR(depth, r.depth, 1e-5f) << r.what;
        expect_near3(n, r.normal, 1e-5f, r.what);
        // Moved out by normal x depth, the sphere just touches (or, from inside, sits on the face).
        const float3 moved = r.c + n * depth;
        float again_depth;
        float3 again;
        // The moved sphere may count as a miss or, by rounding, as a tiny overlap, so both pass as
        // long as the depth left is about 0.
        if (sphere_box_penetration(moved, r.r, r.m, r.e, again_depth, again)) {
            EXPECT_NEAR(again_depth, 0.0f, 1e-4f) << r.what;
        }
    }
}

TEST(CollisionGeometry, SegmentBoxTable) {
    // Box [-1, 1]^3 unless a row says otherwise; segments start + t x direction.
    struct row_t {
        const char* what;
        float4x4 m;
        // lo and hi are corners in box space, not half extents; start and direction are in world
        // space.
        float3 lo, hi, start, direction;
        bool hit;
        float t;
    } rows[] = {
        {"starts inside", moved_box({}), {-1, -1, -1}, {1, 1, 1}, {0.5f, 0, 0}, {5, 0, 0}, true, 0},
        {"ends on a face", moved_box({}), {-1, -1, -1}, {1, 1, 1}, {-3, 0, 0}, {2, 0, 0}, true, 1},
        {"stops short", moved_box({}), {-1, -1, -1}, {1, 1, 1}, {-3, 0, 0}, {1.9f, 0, 0}, false, 0},
        {"crosses", moved_box({}), {-1, -1, -1}, {1, 1, 1}, {-3, 0.5f, 0}, {8, 0, 0}, true, 0.25f},
        {"parallel on the boundary plane", moved_box({}), {-1, -1, -1}, {1, 1, 1}, {-3, 1, 0}, {6, 0, 0}, true,
         1.0f / 3.0f},
        {"parallel just outside", moved_box({}), {-1, -1, -1}, {1, 1, 1}, {-3, 1.0001f, 0}, {6, 0, 0}, false, 0},
        {"misses diagonally", moved_box({}), {-1, -1, -1}, {1, 1, 1}, {-3, 0, 0}, {2, 4, 0}, false, 0},
        {"behind the start", moved_box({}), {-1, -1, -1}, {1, 1, 1}, {3, 0, 0}, {4, 0, 0}, false, 0},
        {"moved box", moved_box({10, 0, 0}), {-1, -1, -1}, {1, 1, 1}, {0, 0, 0}, {20, 0, 0}, true, 0.45f},
        // Box space 5e-5 per unit along y (below 1e-4) while the world component is 0.05: parallel,
        // so the slab never closes the interval.
        {"threshold in box space", moved_box({}, 1000), {-1, -1, -1}, {1, 1, 1}, {-2000, 999.99f, 0},
         {4000, 0.05f, 0}, true, 0.25f},
        {"flat box is crossed", moved_box({}), {-1, -1, 0}, {1, 1, 0}, {0, 0, -1}, {0, 0, 2}, true, 0.5f},
    };
    for (const row_t& r : rows) {
        float t = -7;
        // t counts in lengths of the direction: the crossing row goes from x = -3 to the face at
        // -1, 2 of 8 units, so 0.25. In the box-space threshold row y would pass the top at t =
        // 0.2, before x enters at 0.25, so a hit shows that the y slab was skipped.
        ASSERT_EQ(segment_box_intersection(t, r.m, r.lo, r.hi, r.start, r.direction), r.hit) << r.what;
        if (r.hit) {
            EXPECT_NEAR(t, r.t, 1e-5f) << r.what;
        }
    }
    // The axis-aligned core alone, with a direction just above the threshold: that slab does close.
    float t = -7;
    // y starts 1e-5 below the top and rises 2e-4 over the segment, so it leaves at t = 0.05,
    // before x enters at 0.25.
    EXPECT_FALSE(segment_aabb_intersection(t, {-2, 0.99999f, 0}, {4, 2e-4f, 0}, {-1, -1, -1}, {1, 1, 1}));
}

} // namespace
