/*
 * Checks how a model's keyframe animations become the local matrices of its nodes. The helpers
 * build rotations, expected poses and tracks; the fixture registers tracks under a name, and the
 * tests call animate() and compare each node with a pose worked out by hand. Nodes are first
 * marked with an impossible position, so a node that no track drives can be told from one that was
 * posed. The cases run from sampling one animation, through blending two, to input that poses
 * nothing and to the heap use of repeated frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Render/model_data.h"
#include "support/allocation_counter.h"
#include "support/matrix_expect.h"

namespace {

const float4 identity_rotation{0, 0, 0, 1};

// A rotation about z by an angle in degrees.
float4 about_z(float degrees) {
    // A quaternion holds half the angle, hence 360 and not 180: 90 degrees gives z = w = 0.7071.
    const float half = degrees * 3.14159265f / 360.0f;
    return {0, 0, std::sin(half), std::cos(half)};
}

float4x4 pose(const float3& position, const float4& rotation = identity_rotation, const float3& scale = {1, 1, 1}) {
    float4x4 m;
    m.from_scale_rotation_translation(scale, rotation, position);
    return m;
}

// The defaults give rotation and scale one key each, because a track with an empty channel is not
// applied at all.
animation_track_t track(uint32_t node, std::vector<float3> positions, std::vector<float4> rotations = {identity_rotation},
                        std::vector<float3> scales = {{1, 1, 1}}) {
    return {node, std::move(positions), std::move(rotations), std::move(scales)};
}

// A model of three nodes whose animation set the test owns.
class Animation : public testing::Test {
protected:
    void SetUp() override {
        model.nodes.resize(3);
        // The model shares this set, so animations added later by a test are visible to it without
        // another assignment.
        model.animations = set;
    }
    void add(const char* name, float rate, float length, std::vector<animation_track_t> tracks) {
        set->animations[stringhash(name)] = {rate, length, std::move(tracks)};
    }
    // Marks every node's local matrix, so a node left alone shows.
    void mark() {
        for (model_node_t& n : model.nodes)
            n.local_matrix = pose({-99, -99, -99});
    }

    std::shared_ptr<animation_set_t> set = std::make_shared<animation_set_t>();
    model_data_t model;
};

TEST_F(Animation, KeysComeFromTimeTimesRateAndHoldAtTheEnds) {
    // Keys at 0, 1 and 2 seconds; a channel with one key holds it.
    add("walk", 1, 2, {track(0, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {identity_rotation}, {{2, 2, 2}})});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct row_t {
        const char* name;
        float time;
        bool loop;
        float x;
    };
    // With rate 1 the time is the key position: 0.5 lies halfway between x = 0 and x = 10, giving
    // 5. The huge, infinite and NaN times matter because converting such a float to an integer key
    // index is undefined in C++.
    const row_t rows[] = {
        {"between keys", 0.5f, false, 5},
        {"past the end without looping: the last key", 2.5f, false, 20},
        {"far past the end", 1e30f, false, 20},
        {"an infinite time holds the last key", inf, false, 20},
        {"looping, 2.5 of length 2 samples 0.5", 2.5f, true, 5},
        {"a negative time: key 0", -3, false, 0},
        {"a negative looping time: key 0", -0.5f, true, 0},
        {"not a number: key 0", nan, false, 0},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.name);
        mark();
        EXPECT_TRUE(model.animate("walk", r.time, r.loop, stringhash(), 0, 0, false));
        expect_near(model.nodes[0].local_matrix, pose({r.x, 0, 0}, identity_rotation, {2, 2, 2}));
        // Compared exactly, since an untouched matrix must keep the very same values.
        EXPECT_EQ(model.nodes[1].local_matrix, pose({-99, -99, -99})) << "nodes without a track stay";
    }
}

TEST_F(Animation, RotationsTakeTheShortWayAndCloseOnesBlendLinearly) {
    // The second key is 90 degrees about z, stored on the opposite hemisphere.
    add("turn", 1, 1, {track(0, {{0, 0, 0}}, {identity_rotation, -about_z(90)})});
    // The negated quaternion is the same rotation, but its dot product with the first key is
    // negative. Blending without flipping the sign would go the long way round and end at -135
    // degrees instead of 45.
    model.animate("turn", 0.5f, false, stringhash(), 0, 0, false);
    expect_near(model.nodes[0].local_matrix, pose({0, 0, 0}, about_z(45)));

    const float4 close{0, 0, 0.01f, 0.99995f}; // 1 - dot below 0.0001
    // Exact equality pins the plain weighted sum, with no renormalising afterwards.
    EXPECT_EQ(blend_rotation(identity_rotation, close, 0.25f), identity_rotation * 0.75f + close * 0.25f);
    const float4 far = about_z(90);
    // A plain weighted sum would give z = 0.3536 here; the spherical blend gives 0.3827, well
    // outside the tolerance.
    const float4 spherical = blend_rotation(identity_rotation, far, 0.5f);
    EXPECT_NEAR(spherical.z, about_z(45).z, 1e-6f);
    EXPECT_NEAR(spherical.w, about_z(45).w, 1e-6f);
}

TEST_F(Animation, ABlendTakesEachNodeFromTheAnimationsThatDriveIt) {
    add("a", 1, 1, {track(0, {{0, 0, 0}}, {about_z(0)}), track(1, {{4, 0, 0}})});
    add("b", 1, 1, {track(0, {{10, 0, 0}}, {about_z(90)}, {{3, 3, 3}}), track(2, {{0, 7, 0}})});
    mark();
    EXPECT_TRUE(model.animate("a", 0, false, "b", 0, 0.25f, false));
    // At weight 0.25, x is 0 * 0.75 + 10 * 0.25 = 2.5 and the scale is 1 * 0.75 + 3 * 0.25 = 1.5.
    expect_near(model.nodes[0].local_matrix, pose({2.5f, 0, 0}, blend_rotation(about_z(0), about_z(90), 0.25f),
                                                  {1.5f, 1.5f, 1.5f}));
    expect_near(model.nodes[1].local_matrix, pose({4, 0, 0}));
    expect_near(model.nodes[2].local_matrix, pose({0, 7, 0})); // driven only by B: B's pose at full weight

    // Weight 0: B is not looked up, A alone.
    mark();
    EXPECT_TRUE(model.animate("a", 0, false, "b", 0, 0, false));
    expect_near(model.nodes[0].local_matrix, pose({0, 0, 0}));
    EXPECT_EQ(model.nodes[2].local_matrix, pose({-99, -99, -99}));
    // At weight 0 a missing first animation means failure, even though the second one exists.
    EXPECT_FALSE(model.animate("missing", 0, false, "b", 0, 0, false));

    // Only B found, above weight 0.
    mark();
    EXPECT_TRUE(model.animate("missing", 0, false, "b", 0, 0.5f, false));
    // The full 7, not 3.5: the weight does not fade B towards nothing when A is missing.
    expect_near(model.nodes[2].local_matrix, pose({0, 7, 0}));
    EXPECT_EQ(model.nodes[1].local_matrix, pose({-99, -99, -99}));
}

TEST_F(Animation, NothingIsPosedWithoutASetOrAnAnimationOrAUsableTrack) {
    add("odd", 1, 1,
        {track(7, {{1, 1, 1}}),                        // no such node
         track(1, {}),                                 // a channel without keys
         track(2, {{1, 1, 1}}, {}), track(2, {{1, 1, 1}}, {identity_rotation}, {})});
    mark();
    // The animation is found, yet the result is false because none of its tracks could pose a
    // node.
    EXPECT_FALSE(model.animate("odd", 0.5f, true, stringhash(), 0, 0, false));
    EXPECT_FALSE(model.animate("missing", 0, false, "missing too", 0, 1, false));
    for (const model_node_t& n : model.nodes)
        EXPECT_EQ(n.local_matrix, pose({-99, -99, -99}));
    // The length comes from the animation itself, so it is reported even when no track is usable;
    // without a set it is 0.
    EXPECT_EQ(model.animation_length("odd"), 1.0f);
    model.animations = nullptr;
    EXPECT_FALSE(model.animate("odd", 0, false, stringhash(), 0, 0, false));
    EXPECT_EQ(model.animation_length("odd"), 0.0f);
}

// The scratch grows to the largest model animated, beyond a thousand nodes, and then a frame's
// animation allocates nothing.
TEST_F(Animation, TheScratchGrowsOnceAndAFrameAllocatesNothing) {
    model.nodes.resize(1500);
    add("wide", 30, 1, {track(1400, {{0, 0, 0}, {30, 0, 0}}), track(2, {{1, 0, 0}})});
    add("other", 30, 1, {track(1499, {{5, 0, 0}})});
    // This call must come before the counter is created, so that growing the scratch is not
    // counted.
    ASSERT_TRUE(model.animate("wide", 0, false, "other", 0, 0.5f, false));
    allocation_counter_t counter;
    for (int frame = 1; frame <= 10; ++frame)
        model.animate("wide", float(frame) / 600.0f, true, "other", 0, 0.5f, false);
    EXPECT_EQ(counter.bytes(), 0u);
    // The last frame's time is 10 / 600 s, and times 30 that is key 0.5, so x is 15. Only "wide"
    // drives this node, so the blend weight of 0.5 does not halve it.
    expect_near(model.nodes[1400].local_matrix, pose({15, 0, 0})); // half a key at 30 keys a second
    expect_near(model.nodes[1499].local_matrix, pose({5, 0, 0}));
}

} // namespace
