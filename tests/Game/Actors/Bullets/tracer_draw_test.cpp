// Drawing ribbons: the 56-byte vertices in the shared dynamic buffer, weights, texture coordinates,
// the world transform, the material and the draws that must not happen.
#include <cmath>
#include <limits>
#include <vector>

#include "tracer_fixture.h"

namespace {

// Stands for an unusable fade-in in the weight table below.
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

// Serves both as the camera's transform and as the world constant expected from a draw, so the two
// can be compared exactly.
float4x4 translation(float x, float y, float z) {
    float4x4 m = float4x4::identity_matrix();
    m.translation() = {x, y, z};
    return m;
}

TEST_F(TracerDraw, TwoVerticesPerNodeOfFiftySixBytesAsOneStripOfTwoLessThanTwiceTheNodes) {
    kdr_tracer_params_t p = block(1.0f);
    p.initial_fade = 0.25f;
    kdr_tracer_t t;
    t.init(p);
    t.set_line({0, 0, 0}, {4, 0, 2});
    // The line is sqrt(16 + 4), about 4.47 sections long, so the end falls between two section
    // steps and gets a node of its own.
    ASSERT_EQ(t.node_count(), 6u); // at 0, 1, 2, 3, 4 and the end at about 4.47
    const tracer_drawn_t d = draw_one(t);
    EXPECT_EQ(d.primitive_type, platform::gpu_pt::triangle_strip);
    // A strip of 12 vertices holds 12 - 2 = 10 triangles.
    EXPECT_EQ(d.primitive_count, 10u);
    EXPECT_EQ(d.stride, 56u);
    EXPECT_EQ(d.texture, texture_id("textures/line_bullet"));
    ASSERT_EQ(d.vertices.size(), 12u);
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const kdr_tracer_vertex_t& a = d.vertices[2 * i];
        const kdr_tracer_vertex_t& b = d.vertices[2 * i + 1];
        // Nodes 0 to 4 point at their successor. Node 5 has none, so it takes node 5 minus node 4,
        // the same vector as node 4.
        const float3 next = t.node(i < 5 ? i + 1 : 5).position - t.node(i < 5 ? i : 4).position;
        for (const kdr_tracer_vertex_t* v : {&a, &b}) {
            // Both vertices of a pair sit on the node itself. What separates them is the side in
            // shape[0] and the texture row edge in uv[1], checked after this loop.
            EXPECT_EQ(v->position, t.node(i).position);
            EXPECT_EQ(v->to_next, next); // the newest repeats the vector before it
            EXPECT_EQ(v->shape[2], 0.0f); // animation fraction
            EXPECT_EQ(v->shape[3], 0.25f); // fade
            EXPECT_EQ(v->uv[0], v->uv[2]);
            EXPECT_EQ(v->uv[1], v->uv[3]);
        }
        EXPECT_EQ(a.shape[0], 0.5f);
        EXPECT_EQ(b.shape[0], -0.5f);
        EXPECT_EQ(a.shape[1], b.shape[1]);
        EXPECT_EQ(a.uv[1], 0.0f); // row 0 of 1
        EXPECT_EQ(b.uv[1], 1.0f);
    }
    // u: one tile per node; the newest adds its distance from the one before, in sections.
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(d.vertices[2 * i].uv[0], float(i)) << i;
    // Its own tile starts at 5 and the last stretch is about 0.47 of a section, so u ends near
    // 5.47.
    EXPECT_NEAR(d.vertices[10].uv[0], 5.0f + length(t.node(5).position - t.node(4).position), 1e-5f);
}

TEST_F(TracerDraw, WeightsRiseFromTheOldestAndFallOverTheFadeInWithBothEndsZero) {
    // The expected weights peak at index m = 4 x (1 - fade_in) for five nodes. With 0.5 that is
    // node 2: the weight climbs 0, 0.5, 1 and falls back 0.5, 0. The two end nodes are zero
    // whatever the formula gives, so a peak on an end, as with 0 or 1, does not appear, and
    // no_taper lifts just the nodes between them.
    struct case_t {
        float fade_in;
        uint8_t no_taper;
        std::vector<float> weights;
    } cases[] = {
        {0.0f, 0, {0, 0.25f, 0.5f, 0.75f, 0}},   // rising over the whole ribbon
        {0.5f, 0, {0, 0.5f, 1, 0.5f, 0}},         // m = 2
        {1.0f, 0, {0, 0.75f, 0.5f, 0.25f, 0}},    // m = 0: falling over the whole ribbon
        {1.5f, 0, {0, 0.75f, 0.5f, 0.25f, 0}},    // clamped to 1
        {-0.5f, 0, {0, 0.25f, 0.5f, 0.75f, 0}},   // clamped to 0
        {nan_f, 0, {0, 0.25f, 0.5f, 0.75f, 0}},   // as 0
        {0.5f, 1, {0, 1, 1, 1, 0}},               // no taper
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fade_in << " " << int(c.no_taper));
        kdr_tracer_params_t p = block(1.0f);
        p.fade_in = c.fade_in;
        p.no_taper = c.no_taper;
        kdr_tracer_t t;
        t.init(p);
        // Four whole sections put the end exactly on a step, so there are five nodes and no short
        // last piece.
        t.set_line({0, 0, 0}, {0, 4, 0});
        ASSERT_EQ(t.node_count(), 5u);
        const tracer_drawn_t d = draw_one(t);
        ASSERT_EQ(d.vertices.size(), 10u);
        for (uint32_t i = 0; i < 5; ++i) {
            // Left and right vertices share the weight, so the ribbon narrows evenly about its
            // line.
            EXPECT_FLOAT_EQ(d.vertices[2 * i].shape[1], c.weights[i]) << i;
            EXPECT_FLOAT_EQ(d.vertices[2 * i + 1].shape[1], c.weights[i]) << i;
        }
    }
}

TEST_F(TracerDraw, TextureCoordinatesFollowTheHeadTheTilesAndTheAnimationRow) {
    kdr_tracer_params_t p = block(2.0f);
    p.tiles_per_section = 0.75f;
    p.frame_count = 4;
    kdr_tracer_t t;
    t.init(p);
    // A ring whose oldest node sits at head 5: u starts at frac(5 x 0.75) = 0.75.
    t.ring.head = 5;
    // The ring is filled by hand, since laying points would not give a chosen head and animation
    // time. Index 0 of at() is the oldest node, not slot 0 of the storage.
    t.ring.count = 3;
    t.ring.at(0) = {{0, 0, 0}, 1.0f};
    t.ring.at(1) = {{2, 0, 0}, 1.0f};
    t.ring.at(2) = {{3, 0, 0}, 1.0f};
    // The whole part, 2, picks the row and the rest, 0.25, goes to the vertices as the fraction.
    // With four rows, row 2 spans v from 2/4 to 3/4.
    t.ring.anim_time = 2.25f;
    const tracer_drawn_t d = draw_one(t);
    ASSERT_EQ(d.vertices.size(), 6u);
    EXPECT_FLOAT_EQ(d.vertices[0].uv[0], 0.75f);
    // A node that is not the newest moves u on by tiles_per_section, here 0.75 + 0.75.
    EXPECT_FLOAT_EQ(d.vertices[2].uv[0], 1.5f);
    // The newest node's own u is 0.75 + 2 x 0.75 = 2.25. It lies 1 unit from its neighbour with
    // sections of 2, so half of 0.75 is added, giving 2.625.
    EXPECT_FLOAT_EQ(d.vertices[4].uv[0], 2.25f + 0.5f * 0.75f); // half a section past its own u
    for (uint32_t v = 0; v < 6; ++v) {
        EXPECT_FLOAT_EQ(d.vertices[v].uv[1], v % 2 == 0 ? 0.5f : 0.75f) << v; // row 2 of 4, then row 3
        EXPECT_FLOAT_EQ(d.vertices[v].shape[2], 0.25f) << v;
    }
}

TEST_F(TracerDraw, ScreenRelativeRibbonsDrawThroughTheCameraAndOthersInTheWorld) {
    kelodrav_camera_t camera;
    // The global points at a local here; it is set back to null further down, before the camera
    // goes out of scope.
    current_camera = &camera;
    camera.set_virtual3d_to_world(translation(10, 20, 30));
    // The camera stays set for both values, so the second pass shows that a world ribbon ignores
    // it.
    for (uint8_t relative : {uint8_t(1), uint8_t(0)}) {
        kdr_tracer_params_t p = block();
        p.screen_relative = relative;
        kdr_tracer_t t;
        t.init(p);
        t.set_line({0, 0, 0}, {3, 0, 0});
        draw_one(t);
        EXPECT_EQ(world_constant(), relative ? translation(10, 20, 30) : float4x4::identity_matrix()) << int(relative);
    }
    // Without a camera a screen-relative ribbon draws unmoved.
    current_camera = nullptr;
    kdr_tracer_params_t p = block();
    p.screen_relative = 1;
    kdr_tracer_t t;
    t.init(p);
    t.set_line({0, 0, 0}, {3, 0, 0});
    draw_one(t);
    EXPECT_EQ(world_constant(), float4x4::identity_matrix());
}

TEST_F(TracerDraw, TheMaterialFollowsTheBlockAndCanBeSwitchedWithItsLayerMask) {
    kdr_tracer_params_t p = block();
    kdr_tracer_t t;
    t.init(p);
    EXPECT_EQ(t.material, material_3d);
    // The ribbon keeps its own copy of the mask, which has to change along with the material.
    EXPECT_EQ(t.layer_mask, material_3d->layer_mask);
    EXPECT_NE(t.layer_mask, 0u);
    t.set_line({0, 0, 0}, {3, 0, 0});
    const uint64_t shader_3d = draw_one(t).pixel_shader;

    p.material_3d = 0;
    t.init(p);
    EXPECT_EQ(t.material, material_2d);
    t.set_line({0, 0, 0}, {3, 0, 0});
    const uint64_t shader_2d = draw_one(t).pixel_shader;
    EXPECT_NE(shader_2d, shader_3d);

    // No line is laid again before the next draw, so switching the material leaves the nodes in
    // place.
    t.set_material("tracer.mtl");
    EXPECT_EQ(t.material, material_3d);
    EXPECT_EQ(draw_one(t).pixel_shader, shader_3d);
    // An unknown name clears the old material and mask rather than keeping them. With no mask bit
    // set the ribbon has no pass to draw in, as the next test checks.
    t.set_material("missing.mtl");
    EXPECT_EQ(t.material, nullptr);
    EXPECT_EQ(t.layer_mask, 0u);
}

TEST_F(TracerDraw, NothingIsDrawnBelowTwoNodesWithoutAPassOrWhenTheLockFails) {
    kdr_tracer_t t;
    t.init(block());
    // Recording restarts on each call, so the result counts the draws of this call alone.
    auto draws_in = [&](uint32_t layer) {
        gpu().start_recording();
        t.draw(layer);
        return gpu().recorded_draws().size();
    };
    EXPECT_EQ(draws_in(transparent), 0u); // no nodes
    t.add_point({0, 0, 0});
    EXPECT_EQ(draws_in(transparent), 0u); // one node
    t.add_point({0.5f, 0, 0});
    EXPECT_EQ(draws_in(transparent), 1u);

    const uint32_t other = uint32_t(qor3d::layer_id("OPAQUE"));
    ASSERT_NE(other, transparent);
    EXPECT_EQ(draws_in(other), 0u);
    // The pass count is one past the last valid layer, and UINT32_MAX is far beyond it; both must
    // be refused without a draw.
    EXPECT_EQ(draws_in(qor3d::material_pass_count), 0u);
    EXPECT_EQ(draws_in(UINT32_MAX), 0u);

    // The shared buffer has no room left this frame: nothing is written or drawn.
    qorrender::dynamic_vertexbuffer_t* shared = qorrender::dynamic_vertexbuffer();
    const uint32_t offset = shared->write_offset;
    // Two nodes need 4 vertices of 56 bytes, 224 in all, and only 100 bytes are left.
    shared->write_offset = qorrender::dynamic_vertexbuffer_size - 100;
    EXPECT_EQ(draws_in(transparent), 0u);
    // A failed lock must leave the shared buffer as it was, neither advanced nor locked, because
    // other draws use it too.
    EXPECT_EQ(shared->write_offset, qorrender::dynamic_vertexbuffer_size - 100);
    EXPECT_FALSE(shared->buffer->locked());
    // Restoring the offset shows that the ribbon itself was unharmed: the same nodes draw again.
    shared->write_offset = offset;
    EXPECT_EQ(draws_in(transparent), 1u);

    t.set_material("missing.mtl");
    EXPECT_EQ(draws_in(transparent), 0u);
}

TEST_F(TracerDraw, ADetachedRibbonDrawsUntilItsNodesAgeOut) {
    kdr_tracer_params_t p = block(0.5f);
    p.node_lifespan = 0.25f; // 15 updates
    kdr_tracer_t t;
    t.init(p);
    for (int x = 0; x < 10; ++x) {
        // Points arrive while older ones age, so the nodes end up with different remaining lives
        // and drop out one after another.
        t.add_point({0.3f * float(x), 0, 0});
        t.update(1.0f / 60.0f);
    }
    // The flag alone does not hide the ribbon; drawing stops when fewer than two nodes are left.
    t.attached = 0;
    int drawing_frames = 0;
    for (int frame = 0; frame < 30; ++frame) {
        gpu().start_recording();
        t.draw(transparent);
        if (!gpu().recorded_draws().empty()) {
            ++drawing_frames;
            EXPECT_GE(t.node_count(), 2u);
        }
        t.update(1.0f / 60.0f);
    }
    EXPECT_GT(drawing_frames, 0);
    // The newest node had already aged by one update in the loop above, so 15 is an upper bound
    // and not an exact count.
    EXPECT_LE(drawing_frames, 15); // the newest nodes live 15 updates at most
    EXPECT_LT(t.node_count(), 2u);
}

TEST_F(TracerDraw, ItJoinsAndLeavesTheRenderWorldOnceAndLeavesItWhenDestroyed) {
    render_world_t& world = application->render_world;
    auto t = std::make_unique<kdr_tracer_t>();
    t->init(block());
    EXPECT_FALSE(world.lists(t.get())) << "init lists nothing";
    t->add_to_render_world();
    t->add_to_render_world();
    EXPECT_TRUE(world.lists(t.get()));
    // Adding is idempotent: a second entry would draw the ribbon twice and could outlive a single
    // removal.
    EXPECT_EQ(world.objects.size(), 1u);
    t->remove_from_render_world();
    EXPECT_FALSE(world.lists(t.get()));
    t->add_to_render_world();
    // Copied while the original is listed, so a copied "listed" state would show up here.
    kdr_tracer_t copy(*t);
    EXPECT_FALSE(world.lists(&copy)) << "a copy is not listed";
    // The world refers to ribbons by address, so destruction has to take the entry out. The empty
    // list also confirms that the copy, still alive, added nothing.
    t.reset();
    EXPECT_TRUE(world.objects.empty());
}

} // namespace
