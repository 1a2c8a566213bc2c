// The ribbon's trail: the set-up block, laying nodes, straight lines, ageing and the animation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "App/application.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/Scene/kelodrav_scene.h"

namespace {

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

kdr_tracer_params_t block(float section = 1.0f, float lifespan = 1.0f) {
    kdr_tracer_params_t p;
    p.section_length = section;
    p.node_lifespan = lifespan;
    p.width = 0.5f;
    return p;
}

// Goes through node(), which counts from the oldest node wherever the ring's head is, so the
// result runs from oldest to newest.
std::vector<float3> positions(const kdr_tracer_t& t) {
    std::vector<float3> out;
    for (uint32_t i = 0; i < t.node_count(); ++i)
        out.push_back(t.node(i).position);
    return out;
}

void expect_near(const float3& a, const float3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Pins the layout of the block. The one-byte flags at 24, 40, 48 and 56 are each followed by three
// bytes of padding, which brings the total to 60. The floats differ from one another, and so do
// the integers, so two swapped fields of one type would show.
TEST(TracerBlock, CallersFillingTheBytesAtTheirOffsetsSetTheFieldsTheyMean) {
    uint8_t bytes[60] = {};
    // The type of the value decides how many bytes are written, hence the casts at the calls: a
    // plain 1 would write four bytes where a flag has one.
    auto put = [&](size_t offset, auto value) { std::memcpy(bytes + offset, &value, sizeof value); };
    put(0, 0.25f);
    put(4, 0.5f);
    put(8, 2.0f);
    put(12, 0.3f);
    put(16, 4.0f);
    put(20, uint32_t(0xABCD1234));
    put(24, uint8_t(1));
    put(28, int32_t(3));
    put(32, int32_t(4));
    put(36, 1.5f);
    put(40, uint8_t(1));
    put(44, int32_t(2));
    put(48, uint8_t(1));
    put(52, 0.75f);
    put(56, uint8_t(1));
    kdr_tracer_params_t p;
    // A field added to or removed from the block stops the build here, before the copy could run
    // over either side.
    static_assert(sizeof p == sizeof bytes);
    std::memcpy(&p, bytes, sizeof p);
    EXPECT_EQ(p.fade_in, 0.25f);
    EXPECT_EQ(p.section_length, 0.5f);
    EXPECT_EQ(p.width, 2.0f);
    EXPECT_EQ(p.node_lifespan, 0.3f);
    EXPECT_EQ(p.tiles_per_section, 4.0f);
    EXPECT_EQ(p.texture.value, 0xABCD1234u);
    EXPECT_EQ(p.screen_relative, 1);
    EXPECT_EQ(p.mode, 3);
    EXPECT_EQ(p.frame_count, 4);
    EXPECT_EQ(p.anim_speed, 1.5f);
    EXPECT_EQ(p.no_taper, 1);
    EXPECT_EQ(p.loop_start_frame, 2);
    EXPECT_EQ(p.material_3d, 1);
    EXPECT_EQ(p.initial_fade, 0.75f);
    EXPECT_EQ(p.unscaled_time, 1);
}

TEST(TracerInit, ModeThreeFollowsScreenRelativeAndEverythingRunningStartsOver) {
    // Only mode 3 is replaced, by 1 or 0 after screen_relative. Mode 0 stays 0 even with the flag
    // set, and 7 is kept as it is.
    struct case_t {
        int32_t mode;
        uint8_t screen_relative;
        int32_t stored;
    } cases[] = {{3, 1, 1}, {3, 0, 0}, {0, 1, 0}, {7, 0, 7}};
    for (const case_t& c : cases) {
        kdr_tracer_t t;
        // The ribbon is dirtied first with nodes, a detached flag, an animation time and a moved
        // head, so that init has something to reset.
        t.add_point({1, 2, 3});
        t.add_point({2, 2, 3});
        t.attached = 0;
        t.ring.anim_time = 5.0f;
        t.ring.head = 77;
        kdr_tracer_params_t p = block();
        p.mode = c.mode;
        p.screen_relative = c.screen_relative;
        p.initial_fade = 0.4f;
        t.init(p);
        EXPECT_EQ(t.params.mode, c.stored) << c.mode << " " << int(c.screen_relative);
        EXPECT_EQ(t.node_count(), 0u);
        EXPECT_EQ(t.ring.head, 0u);
        EXPECT_EQ(t.attached, 1);
        EXPECT_EQ(t.ring.anim_time, 0.0f);
        // The fade starts from the block's initial_fade, not from a fixed value.
        EXPECT_EQ(t.ring.fade, 0.4f);
        EXPECT_EQ(t.layer_mask, 0u) << "no material is loaded";
    }
}

// The newest node is only a provisional end at the last point. The next point replaces it, and
// sections are measured from the node before it, which keeps the spacing even however the points
// fall.
TEST(TracerTrail, TheFirstTwoPointsAreKeptThenNodesLieASectionApartFromTheSecondNewest) {
    kdr_tracer_t t;
    t.init(block(1.0f));
    t.add_point({0, 0, 0});
    t.add_point({0.3f, 0, 0}); // closer than a section: stored as it is
    EXPECT_EQ(positions(t), (std::vector<float3>{{0, 0, 0}, {0.3f, 0, 0}}));
    // From the second newest (0, 0, 0): nodes at 1, 2 and 3, then the point itself.
    t.add_point({3.5f, 0, 0});
    const std::vector<float3> p = positions(t);
    ASSERT_EQ(p.size(), 5u);
    expect_near(p[0], {0, 0, 0});
    expect_near(p[1], {1, 0, 0});
    expect_near(p[2], {2, 0, 0});
    expect_near(p[3], {3, 0, 0});
    expect_near(p[4], {3.5f, 0, 0});
    // Three dimensions: from (3, 0, 0) toward (3, 3, 4) (distance 5) lie 5 sections, the last on the
    // point, and then the point itself.
    t.add_point({3, 3, 4});
    // Of the 5 nodes before, the provisional one at 3.5 is replaced, leaving 4; 5 sections and the
    // new end make 10. The direction is (0, 0.6, 0.8), so node 4 is one section along it.
    ASSERT_EQ(t.node_count(), 10u);
    expect_near(t.node(4).position, {3, 0.6f, 0.8f});
    expect_near(t.node(7).position, {3, 2.4f, 3.2f});
    expect_near(t.node(8).position, {3, 3, 4});
    // Compared exactly, because the newest node holds the point as given, while the nodes between
    // are computed and only come near.
    EXPECT_EQ(t.node(9).position, float3(3, 3, 4));
    for (uint32_t i = 0; i < t.node_count(); ++i)
        EXPECT_EQ(t.node(i).life, 1.0f);
}

TEST(TracerTrail, PointsCloserThanASectionKeepTwoNodesWithTheNewestFollowing) {
    kdr_tracer_t t;
    t.init(block(1.0f));
    // The last point is about 0.78 from the first, so no section of 1 is ever completed and the
    // first node never moves.
    for (int i = 0; i < 20; ++i) {
        t.add_point({0.04f * float(i), 0.01f * float(i), 0});
        EXPECT_LE(t.node_count(), 2u);
    }
    ASSERT_EQ(t.node_count(), 2u);
    EXPECT_EQ(t.node(0).position, float3(0, 0, 0));
    EXPECT_EQ(t.node(1).position, float3(0.04f * 19, 0.01f * 19, 0));
}

TEST(TracerTrail, OnlyTheNewest128NodesAreKeptAndAFarPointDoesNotWrapTheCount) {
    kdr_tracer_t t;
    t.init(block(1.0f));
    t.add_point({0, 0, 0});
    t.add_point({0, 0, 0});
    // Each point lies one section from the second newest node, so it lays one node and puts the
    // newest on the same spot: the count grows by one a call until the ring is full.
    for (int x = 1; x <= 200; ++x)
        t.add_point({float(x), 0, 0});
    // 0, 1, ..., 200 and the newest on 200 again: 202 nodes, the oldest 74 dropped.
    ASSERT_EQ(t.node_count(), 128u);
    // The head moves on by one for each node dropped: 202 - 128 = 74.
    EXPECT_EQ(t.ring.head, 74u);
    for (uint32_t i = 0; i < 127; ++i)
        expect_near(t.node(i).position, {float(74 + i), 0, 0});
    EXPECT_EQ(t.node(127).position, float3(200, 0, 0));

    // 300 sections in one point: the count would pass 255; the newest 128 are laid.
    kdr_tracer_t far;
    far.init(block(1.0f));
    far.add_point({0, 0, 0});
    // This point is still provisional and is replaced by the next, so the trail runs straight
    // along x from the origin and nothing remains at y = 1.
    far.add_point({0, 1, 0});
    far.add_point({300.5f, 0, 0});
    ASSERT_EQ(far.node_count(), 128u);
    expect_near(far.node(127).position, {300.5f, 0, 0});
    expect_near(far.node(126).position, {300, 0, 0});
    expect_near(far.node(0).position, {174, 0, 0});
    // The head is 302 - 128 = 174, which is above the capacity, so it must not be used as a slot
    // number as it stands.
    EXPECT_EQ(far.ring.head, 174u); // 302 nodes in all
}

TEST(TracerTrail, ASectionOfZeroOrLessOrNotFiniteOnlyMovesTheNewestNode) {
    // None of these gives a usable number of sections: 50 / 0 is infinite and 50 / -1 is negative.
    // The ribbon then keeps its first node and lets the second follow the points.
    for (float section : {0.0f, -1.0f, nan_f, inf_f, -inf_f}) {
        SCOPED_TRACE(section);
        kdr_tracer_t t;
        t.init(block(section));
        t.add_point({0, 0, 0});
        t.add_point({1, 0, 0});
        t.add_point({50, 0, 0});
        t.add_point({60, 5, 0});
        ASSERT_EQ(t.node_count(), 2u);
        EXPECT_EQ(t.node(0).position, float3(0, 0, 0));
        EXPECT_EQ(t.node(1).position, float3(60, 5, 0));
    }
}

TEST(TracerLine, NodesLieASectionApartFromStartWithTheLastOnTheEnd) {
    // Lengths run along z from (1, 2, 3). In the third row the last node stays at 2, not at
    // 2.0005, so the end may be missed by up to 0.001.
    struct case_t {
        float length, section;
        std::vector<float> at; // node distances from the start
    } cases[] = {
        {2.5f, 1.0f, {0, 1, 2, 2.5f}},
        {2.0f, 0.5f, {0, 0.5f, 1, 1.5f, 2}},   // the end falls on a section
        {2.0005f, 1.0f, {0, 1, 2}},            // a remainder of 0.001 or less lays no node
        {0.0f, 1.0f, {0}},
        {0.5f, 1000.0f, {0, 0.5f}},            // a beam shorter than its section
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.length);
        kdr_tracer_t t;
        t.init(block(c.section, 2.0f));
        // An old node and a moved head show that set_line replaces the trail and starts the ring
        // from 0 instead of adding to it.
        t.add_point({9, 9, 9});
        t.ring.head = 40;
        t.set_line({1, 2, 3}, {1, 2, 3 + c.length});
        EXPECT_EQ(t.ring.head, 0u);
        ASSERT_EQ(t.node_count(), c.at.size());
        for (uint32_t i = 0; i < t.node_count(); ++i) {
            expect_near(t.node(i).position, {1, 2, 3 + c.at[i]});
            // Nodes of a line all start with the full lifespan, so they run out together.
            EXPECT_EQ(t.node(i).life, 2.0f);
        }
    }
}

// Unlike add_point, which drops the oldest nodes, a line that is too long keeps its start and
// gives up the middle.
TEST(TracerLine, ALongLineStopsAt128NodesWithTheLastOnTheEndAndABadSectionGivesTheEndsAlone) {
    kdr_tracer_t t;
    t.init(block(1.0f));
    t.set_line({0, 0, 0}, {500, 0, 0});
    ASSERT_EQ(t.node_count(), 128u);
    // Nodes 0 to 126 lie a section apart and the last jumps to the end, so the final gap here is
    // 374 units.
    expect_near(t.node(126).position, {126, 0, 0});
    EXPECT_EQ(t.node(127).position, float3(500, 0, 0));

    for (float section : {0.0f, -2.0f, nan_f, inf_f}) {
        SCOPED_TRACE(section);
        kdr_tracer_t bad;
        bad.init(block(section));
        bad.set_line({0, 0, 0}, {0, 7, 0});
        ASSERT_EQ(bad.node_count(), 2u);
        EXPECT_EQ(bad.node(0).position, float3(0, 0, 0));
        EXPECT_EQ(bad.node(1).position, float3(0, 7, 0));
    }
}

TEST(TracerAgeing, NodesDieFromTheOldestEndWhenTheirLifeRunsOut) {
    kdr_tracer_t t;
    // Three updates take 0.05 from a life of 0.04, so a node dies at its third.
    t.init(block(1.0f, 0.04f)); // 2.4 frames of 1/60 s
    t.add_point({0, 0, 0});
    t.update(1.0f / 60.0f);
    t.add_point({0.5f, 0, 0});
    t.update(1.0f / 60.0f);
    // The first node has aged two updates and has about 0.007 left; the second has aged one.
    EXPECT_EQ(t.node_count(), 2u);
    t.update(1.0f / 60.0f); // the first node's third frame
    ASSERT_EQ(t.node_count(), 1u);
    // A node that dies moves the head on by one, so the survivor becomes node 0 without being
    // copied.
    EXPECT_EQ(t.ring.head, 1u);
    EXPECT_EQ(t.node(0).position, float3(0.5f, 0, 0));
    t.update(1.0f / 60.0f);
    EXPECT_EQ(t.node_count(), 0u);
    EXPECT_EQ(t.ring.head, 2u);

    // A lifespan that is not a number ends at once instead of living for ever.
    kdr_tracer_t bad;
    bad.init(block(1.0f, nan_f));
    bad.add_point({0, 0, 0});
    bad.update(1.0f / 60.0f);
    EXPECT_EQ(bad.node_count(), 0u);
}

// Clearing attached removes nothing by itself; the trail shrinks only through update().
TEST(TracerAgeing, ADetachedRibbonKeepsItsNodesUntilTheyAgeOut) {
    kdr_tracer_t t;
    t.init(block(1.0f, 0.29f)); // dies at its 18th update
    for (int x = 0; x < 5; ++x) {
        t.add_point({float(x), 0, 0});
        t.update(1.0f / 60.0f);
    }
    t.attached = 0;
    int frames = 0;
    // The bound of 100 ends the loop if nodes never die, so the test fails on the count below
    // instead of hanging.
    while (t.node_count() >= 2 && frames < 100) {
        t.update(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_EQ(frames, 17); // the two newest, laid at the last point, have aged one update
}

class TracerAnimation : public testing::Test {
protected:
    // The global must not keep pointing at a stage that was local to a test.
    void TearDown() override { current_stage = nullptr; }

    // Rows at each update: the integer part of the animation time.
    static std::vector<int> rows(kdr_tracer_t& t, int updates) {
        std::vector<int> out;
        for (int i = 0; i < updates; ++i) {
            // The time is read before the update, so the first entry is the row at the start. The
            // small addition keeps a sum such as 2.99999 from being floored to 2 when it stands
            // for 3.
            out.push_back(int(std::floor(t.ring.anim_time + 1e-4f)));
            t.update(1.0f / 60.0f);
        }
        return out;
    }
};

TEST_F(TracerAnimation, FourFramesFromLoopStartTwoPlayZeroToThreeThenLoopTwoAndThree) {
    kdr_tracer_params_t p = block();
    p.frame_count = 4;
    p.loop_start_frame = 2;
    p.anim_speed = 60.0f; // one row per update without a stage
    kdr_tracer_t t;
    t.init(p);
    // On reaching 4 the time goes back by the loop's length, 4 - 2 = 2, and lands on row 2, so
    // rows 0 and 1 play once.
    EXPECT_EQ(rows(t, 8), (std::vector<int>{0, 1, 2, 3, 2, 3, 2, 3}));
}

TEST_F(TracerAnimation, FrameCountsBelowOneActAsOneAndALoopStartOutsideTheFramesAsZero) {
    // At 90 rows a second an update adds 1.5 rows, more than a loop of one frame. From 0.5 the
    // time reaches 2.0, and taking off one length would leave 1.0, still outside the range, so the
    // wrap has to handle several lengths at once.
    struct case_t {
        int32_t frames, loop;
        float speed;
        float low, high; // the range the time stays in
    } cases[] = {{0, 0, 90.0f, 0, 1}, {-3, 5, 90.0f, 0, 1}, {1, 1, 90.0f, 0, 1},
                 {3, 3, 90.0f, 0, 3}, {3, -1, 90.0f, 0, 3}, {4, 2, 90.0f, 0, 4}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " " << c.loop);
        kdr_tracer_params_t p = block();
        p.frame_count = c.frames;
        p.loop_start_frame = c.loop;
        p.anim_speed = c.speed;
        kdr_tracer_t t;
        t.init(p);
        for (int i = 0; i < 50; ++i) {
            t.update(1.0f / 60.0f);
            EXPECT_GE(t.ring.anim_time, c.low);
            EXPECT_LT(t.ring.anim_time, c.high);
        }
    }
}

TEST_F(TracerAnimation, TheStageFrameTimeDrivesItUnlessUnscaled) {
    auto app = std::make_unique<application_t>();
    application = app.get();
    kelodrav_scene_t stage;
    stage.scaled_dt = 0.5f / 60.0f; // the slow-down
    current_stage = &stage;
    kdr_tracer_params_t p = block();
    // A hundred frames keep the time from wrapping within the four updates, so the sums can be
    // compared directly.
    p.frame_count = 100;
    p.anim_speed = 60.0f;
    kdr_tracer_t scaled, unscaled;
    scaled.init(p);
    // The block is changed after the first init, so the test relies on each ribbon keeping
    // parameters of its own.
    p.unscaled_time = 1;
    unscaled.init(p);
    for (int i = 0; i < 4; ++i) {
        scaled.update(1.0f / 60.0f);
        unscaled.update(1.0f / 60.0f);
    }
    // Both ribbons get the same argument, but the scaled one goes by the stage's half frame: 4
    // updates of 0.5 rows make 2, against 4 of 1 row.
    EXPECT_FLOAT_EQ(scaled.ring.anim_time, 2.0f);
    EXPECT_FLOAT_EQ(unscaled.ring.anim_time, 4.0f);
    // Both globals point at locals here, so they are cleared before those are destroyed.
    current_stage = nullptr;
    application = nullptr;
}

TEST(TracerRing, TheRingStateIsOnePlainValueThatCopiesTheTrail) {
    kdr_tracer_t a;
    a.init(block(1.0f));
    // These points lay 141 nodes, more than the ring holds, so the copy is made from a full ring
    // whose head has moved on to 13.
    for (int x = 0; x < 140; ++x)
        a.add_point({float(x), 1, 0});
    a.ring.anim_time = 1.5f;
    a.start_fade();
    kdr_tracer_t b;
    b.init(block(1.0f));
    // This works only while the ring state is trivially copyable and holds no pointer into its own
    // ribbon; otherwise b would read from a.
    std::memcpy(&b.ring, &a.ring, sizeof a.ring); // as a snapshot restores it
    EXPECT_EQ(positions(b), positions(a));
    EXPECT_EQ(b.ring.head, a.ring.head);
    EXPECT_EQ(b.ring.anim_time, 1.5f);
    // The fade that start_fade() set in a travels with the ring, so a copied ribbon carries on
    // from the same state.
    EXPECT_EQ(b.ring.fade, 1.0f);
}

} // namespace
