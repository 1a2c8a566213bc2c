/*
 * Follows lights from their JSON properties to what they leave in the render state. scene() or
 * light() builds a tree from text, activation lists the light's render object in the render world,
 * update_tree() works out its colour, bounds and scene light for the current game time, and a
 * gather with a draw of the objects appends the point lights to arrays the fixture owns. The
 * global render_state has to point at the fixture's application during all of this, so a light is
 * activated, updated and drawn in that order. The last test runs without an application.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Render/camera_state.h"
#include "Render/light.h"
#include "Render/light_table.h"
#include "Render/render_state.h"

namespace {

// An application for the lights to reach, and the frame's light table.
class LightTest : public testing::Test {
protected:
    // The application is made before render_state points at it. The gather is opened on the
    // fixture's arrays, so that a draw in a test has somewhere to write.
    void SetUp() override {
        app_ = std::make_unique<render_state_t>();
        render_state = app_.get();
        qor3d::begin_light_gather(colours_.data(), positions_.data(), layers_.data(), &count_);
    }
    // The order matters. The gather lets go of the fixture's arrays first; the trees are destroyed
    // while render_state still points at a live application, because active lights have to leave
    // its render world; only then does the application go and the global become null.
    void TearDown() override {
        qor3d::begin_light_gather(nullptr, nullptr, nullptr, nullptr);
        roots_.clear();
        app_.reset();
        render_state = nullptr;
    }

    // A tree from text JSON, deleted at the end of the test (before the application).
    entity_t* scene(const std::string& text) {
        // Text that builds no tree fails the test but does not end it: null is returned and not
        // kept, so callers stop on it themselves.
        entity_t* root = create_from_text(text);
        EXPECT_NE(root, nullptr) << text;
        if (root)
            roots_.push_back(std::unique_ptr<entity_t, tree_deleter>(root));
        return root;
    }
    // Wraps the properties in one entity, so {"fov": 45} becomes {"light_t": {"fov": 45}}. The
    // cast is unchecked and holds because light_t is the type named at the root. The tree stays
    // owned by roots_.
    light_t* light(const std::string& properties) {
        entity_t* e = scene(R"({"light_t": )" + properties + "}");
        return e ? static_cast<light_t*>(e) : nullptr;
    }

    // One frame: an update of every tree at the next game time, then the light gather over the
    // render world's objects.
    void frame() {
        // The clock moves first so that the updates see the new time, and the gather comes last
        // because it reads the positions and colours those updates wrote.
        app_->game_time += app_->step;
        for (auto& root : roots_)
            root->update_tree();
        gather();
    }
    // Opening the gather again sets count_ back to 0, so the count read afterwards belongs to this
    // pass alone. The objects are drawn in layer 0 with no culling.
    void gather() {
        qor3d::begin_light_gather(colours_.data(), positions_.data(), layers_.data(), &count_);
        for (qor3d::renderobject_t* o : app_->render_world.objects)
            o->draw(0);
    }

    // Asks for exactly one entry, so an object registered twice fails here just as a missing one
    // does.
    bool listed(const qor3d::renderobject_t* o) const {
        const auto& objects = app_->render_world.objects;
        return std::count(objects.begin(), objects.end(), o) == 1;
    }

    // Makes unique_ptr release a root through destroy_tree, the call a test uses by hand for a
    // child it has taken out of its parent.
    struct tree_deleter {
        void operator()(entity_t* e) const { destroy_tree(e); }
    };

    std::unique_ptr<render_state_t> app_;
    // Sized to the full capacity of the table, because a gather receives bare pointers and no
    // length.
    std::vector<float4> colours_ = std::vector<float4>(qor3d::light_table_capacity);
    std::vector<float4> positions_ = std::vector<float4>(qor3d::light_table_capacity);
    std::vector<int32_t> layers_ = std::vector<int32_t>(qor3d::light_table_capacity);
    uint32_t count_ = 0;
    // Trees stay here until TearDown, so a light deactivated by one table row is still alive while
    // the next row runs, and frame() updates it too.
    std::vector<std::unique_ptr<entity_t, tree_deleter>> roots_;
};

// The order is part of what is checked, and the hints below are reached by index: 4 is light_type,
// 5 is light_layer and 8 is intensity_offset. A property inserted before them moves these numbers.
TEST_F(LightTest, PropertiesInOrderWithDefaults) {
    const entity_metaobject_t* meta = light_t::get_factory();
    ASSERT_EQ(meta->base, entity_t::get_factory());
    struct row {
        const char* name;
        uint32_t type;
    };
    const row expected[] = {{"color", property_color4f},
                            {"ambient", property_color4f},
                            {"fov", property_float},
                            {"radius", property_float},
                            {"light_type", property_enum},
                            {"light_layer", property_enum},
                            {"intensity_amplitude", property_float},
                            {"intensity_frequency", property_float},
                            {"intensity_offset", property_float}};
    ASSERT_EQ(meta->property_count(), std::size(expected));
    for (uint32_t i = 0; i < meta->property_count(); ++i) {
        EXPECT_EQ(meta->property_at(i)->name_hash, stringhash(expected[i].name)) << expected[i].name;
        EXPECT_EQ(meta->property_at(i)->type_id, expected[i].type) << expected[i].name;
    }
    const auto* range = static_cast<const range_hint_t*>(meta->property_at(8)->hint);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->minimum, 0.0f);
    EXPECT_EQ(range->maximum, 1.0f);
    EXPECT_EQ(range->steps, 100u);
    const auto* types = static_cast<label_hint_t>(meta->property_at(4)->hint);
    EXPECT_STREQ(types[2], "POINT");
    // A null entry ends the label list, so this also shows that POINT is the last name.
    EXPECT_EQ(types[3], nullptr);
    const auto* layers = static_cast<label_hint_t>(meta->property_at(5)->hint);
    EXPECT_STREQ(layers[3], "ENEMY");

    // Built without the loader and never activated, so the values are the ones the constructor
    // gives.
    light_t l;
    EXPECT_EQ(l.color, float4(1, 1, 1, 0));
    EXPECT_EQ(l.ambient, float4(0, 0, 0, 0));
    EXPECT_EQ(l.fov, 90.0f);
    EXPECT_EQ(l.radius, 0.0f);
    EXPECT_EQ(l.light_type, light_directional);
    EXPECT_EQ(l.light_layer, 0);
    EXPECT_EQ(l.intensity_amplitude, 0.0f);
    EXPECT_EQ(l.intensity_frequency, 0.0f);
    EXPECT_EQ(l.intensity_offset, 0.0f);
    EXPECT_EQ(l.object.layer_mask, 1u); // LIGHTINDEX
    EXPECT_EQ(l.object.light_layer, 0);
    // The render object has a colour of its own, apart from the light's white color. It still has
    // its default here, since no update has run.
    EXPECT_EQ(l.object.colour, float4());

    // Every property gets a value other than its default, so one that the loader passes over shows
    // up below.
    light_t* read = light(R"({"color": [0.5, 0.25, 1, 2], "ambient": [1, 2, 3, 4], "fov": 45, "radius": 7,
        "light_type": 2, "light_layer": 3, "intensity_amplitude": 0.5, "intensity_frequency": 2,
        "intensity_offset": 0.25})");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->color, float4(0.5f, 0.25f, 1, 2));
    EXPECT_EQ(read->ambient, float4(1, 2, 3, 4));
    EXPECT_EQ(read->fov, 45.0f);
    EXPECT_EQ(read->radius, 7.0f);
    EXPECT_EQ(read->light_type, light_point);
    EXPECT_EQ(read->light_layer, 3);
    EXPECT_EQ(read->intensity_amplitude, 0.5f);
    EXPECT_EQ(read->intensity_frequency, 2.0f);
    EXPECT_EQ(read->intensity_offset, 0.25f);
}

// One point light per row, activated at game time 0 and updated once at `seconds`.
TEST_F(LightTest, PointLightColour) {
    // The first row traced: alpha 0.5 gives the factor 4 x 0.5 + 1 = 3, and all four components
    // are multiplied by it, so (1, 0.5, 0, 0.5) becomes (3, 1.5, 0, 1.5). In the rows of luminance
    // 1 and amplitude 2, 1 + 2 x sine is 3 at the peak and -1, clamped to 0, at the trough. An
    // offset of 0.25 reaches the peak with no frequency and no time passed.
    struct row {
        const char* properties;
        float seconds;
        float4 expected;
    } rows[] = {
        // The alpha brightens: 4 x alpha + 1.
        {R"("color": [1, 0.5, 0, 0.5])", 1.0f, {3, 1.5f, 0, 1.5f}},
        {R"("color": [1, 1, 1, 0], "intensity_frequency": 3)", 0.1f, {1, 1, 1, 0}}, // no amplitude: no flicker
        // Luminance 1: the sine's peak (a quarter cycle in) triples it, its trough (three quarters) goes
        // below 0 and clamps to black.
        {R"("color": [1, 1, 1, 0], "intensity_amplitude": 2, "intensity_frequency": 1)", 0.25f, {3, 3, 3, 0}},
        {R"("color": [1, 1, 1, 0], "intensity_amplitude": 2, "intensity_frequency": 1)", 0.75f, {0, 0, 0, 0}},
        {R"("color": [1, 1, 1, 0], "intensity_amplitude": 2, "intensity_offset": 0.25)", 0.0f, {3, 3, 3, 0}},
        // A black light flickers around the smallest luminance and stays black.
        {R"("color": [0, 0, 0, 0], "intensity_amplitude": 5, "intensity_offset": 0.25)", 0.0f, {0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.properties);
        // Set back to 10 for each row, because the row before left the clock later. The light is
        // activated at 10 and updated the row's seconds after that.
        app_->game_time = 10.0f;
        light_t* l = light(std::string(R"({"light_type": 2, )") + r.properties + "}");
        ASSERT_NE(l, nullptr);
        l->activate(false);
        EXPECT_EQ(l->activation_time, 10.0f);
        app_->game_time = 10.0f + r.seconds;
        l->update_tree();
        const float4 c = l->object.colour;
        for (int i = 0; i < 4; ++i) {
            // Matters for the black row: dividing by its luminance of 0 would give an infinity or
            // a NaN.
            EXPECT_TRUE(std::isfinite(c[i]));
            EXPECT_NEAR(c[i], r.expected[i], 1e-4f) << i;
        }
        l->deactivate();
    }
}

// The grey has luminance 0.5, so 0.5 + 1 x sine is below 0 while the sine is under -0.5, which is
// a third of the cycle. About 10 of the 30 frames are black and 20 are lit, hence the check that
// lit exceeds black.
TEST_F(LightTest, FlickerAboveTheLuminanceIsBlackForPartOfEveryCycle) {
    light_t* l = light(R"({"light_type": 2, "color": [0.5, 0.5, 0.5, 0], "intensity_amplitude": 1,
        "intensity_frequency": 2})");
    ASSERT_NE(l, nullptr);
    l->activate(false);
    for (int cycle = 0; cycle < 3; ++cycle) {
        int black = 0, lit = 0;
        for (int f = 0; f < 30; ++f) { // half a second: one cycle
            frame();
            (l->object.colour.x == 0.0f ? black : lit) += 1;
            EXPECT_GE(l->object.colour.x, 0.0f);
        }
        EXPECT_GT(black, 0) << cycle;
        EXPECT_GT(lit, black) << cycle;
    }
}

// The radius comes from the scale in the matrix, since the radius property keeps its default of 0.
// Scale 10 gives 10 x 10 = 100 as the fourth component, and the bounds are the position plus and
// minus 10: x runs from 1 - 10 = -9 to 1 + 10 = 11.
TEST_F(LightTest, ScaledPointLightRegistersItsRadiusSquared) {
    light_t* l = light(R"({"light_type": 2, "light_layer": 1, "color": [1, 0, 0, 0],
        "initial_local_matrix": {"p": [1, 2, 3], "r": [0, 0, 0], "s": [10, 10, 10]}})");
    ASSERT_NE(l, nullptr);
    l->activate(false);
    frame();
    ASSERT_EQ(count_, 1u);
    EXPECT_EQ(positions_[0], float4(1, 2, 3, 100));
    EXPECT_EQ(colours_[0], float4(1, 0, 0, 0));
    EXPECT_EQ(layers_[0], 1);
    EXPECT_EQ(l->object.bounds.min, float3(-9, -8, -7));
    EXPECT_EQ(l->object.bounds.max, float3(11, 12, 13));

    // Moved: the next frame gathers the new place.
    l->set_local_matrix(matrix_from_position_rotation_scale({5, 0, 0}, {0, 0, 0}, {2, 2, 2}));
    frame();
    ASSERT_EQ(count_, 1u);
    // The scale is now 2, so the squared radius is 2 x 2 = 4.
    EXPECT_EQ(positions_[0], float4(5, 0, 0, 4));
}

// Only point lights of light layers 0 to 3 enter the table, and only while LIGHTINDEX is drawn.
TEST_F(LightTest, WhatEntersTheLightTable) {
    // layer is the layer passed to draw(), not the light's own light_layer. The light layers 4, -1
    // and 200 and the types 3 and -2 lie outside the valid ranges: such lights still load,
    // activate and update, but append nothing.
    struct row {
        const char* properties;
        uint32_t layer;
        bool appended;
    } rows[] = {
        {R"("light_type": 2, "light_layer": 0)", 0, true},   {R"("light_type": 2, "light_layer": 3)", 0, true},
        {R"("light_type": 2, "light_layer": 4)", 0, false},  {R"("light_type": 2, "light_layer": -1)", 0, false},
        {R"("light_type": 2, "light_layer": 200)", 0, false}, {R"("light_type": 2, "light_layer": 0)", 1, false},
        {R"("light_type": 2, "light_layer": 0)", 5, false},  {R"("light_type": 0)", 0, false},
        {R"("light_type": 1)", 0, false},                    {R"("light_type": 3)", 0, false},
        {R"("light_type": -2)", 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.properties) + " drawn in layer " + std::to_string(r.layer));
        light_t* l = light(std::string("{") + r.properties + "}");
        ASSERT_NE(l, nullptr);
        l->activate(false);
        l->update_tree();
        // A fresh gather for each row, so the count is 0 or 1 for this light and not a running
        // total.
        qor3d::begin_light_gather(colours_.data(), positions_.data(), layers_.data(), &count_);
        // Drawn directly, because gather() uses layer 0 and some rows need another one.
        l->object.draw(r.layer);
        EXPECT_EQ(count_, r.appended ? 1u : 0u);
        l->deactivate();
    }
}

TEST_F(LightTest, The256thPointLightOfAFrameIsDropped) {
    // All members share the key "light_t". The loader makes a child of each one, as the 256
    // objects counted below confirm.
    std::string children;
    for (int i = 0; i < 256; ++i)
        children += R"("light_t": {"light_type": 2, "initial_local_matrix": {"p": [)" + std::to_string(i) +
                    R"(, 0, 0], "r": [0, 0, 0], "s": [1, 1, 1]}},)";
    // Takes off the comma that the loop left after the last member.
    children.pop_back();
    entity_t* root = scene(R"({"scene_t": {"child": {)" + children + "}}}");
    ASSERT_NE(root, nullptr);
    root->activate(false);
    // All 256 lights are in the render world, so the limit lies in the table and not in
    // activation.
    EXPECT_EQ(app_->render_world.objects.size(), 256u);
    frame();
    EXPECT_EQ(count_, 255u);
    frame(); // every frame starts with an empty table
    EXPECT_EQ(count_, 255u);
}

// The frame's gather: the light queue's LIGHTINDEX list drawn. A point light is culled by the box of its
// sphere; other lights have no box and are never culled, but append nothing.
TEST_F(LightTest, TheLightQueueGathersPointLightsWhoseSphereReachesTheView) {
    // Puts a light at (x, 0, 500), midway through the view in y and z, so that x and the scale
    // along it decide the culling.
    auto at = [](float x, float scale) {
        return R"("initial_local_matrix": {"p": [)" + std::to_string(x) + R"(, 0, 500], "r": [0, 0, 0], "s": [)" +
               std::to_string(scale) + ", 1, 1]}";
    };
    entity_t* root = scene(R"({"scene_t": {"child": {"light_t": {"name": "inside", "light_type": 2, )" + at(0, 1) +
                           R"(}, "light_t": {"name": "outside", "light_type": 2, )" + at(150, 10) +
                           R"(}, "light_t": {"name": "reaching", "light_type": 2, "light_layer": 2, )" + at(105, 10) +
                           R"(}, "light_t": {"name": "sun", "light_type": 0, )" + at(1000, 1) + "}}}}");
    ASSERT_NE(root, nullptr);
    root->activate(false);
    root->update_tree();

    // A plane (a, b, c, d) keeps points where ax + by + cz + d is at least 0; planes[3] gives 100
    // - x. The box of "reaching" starts at 105 - 10 = 95 and passes with 5, while that of
    // "outside" starts at 150 - 10 = 140 and fails with -40.
    qor3d::frustum_t view; // |x|, |y| <= 100 and 0 <= z <= 1000
    view.planes[0] = {0, 0, 1, 0};
    view.planes[1] = {0, 0, -1, 1000};
    view.planes[2] = {1, 0, 0, 100};
    view.planes[3] = {-1, 0, 0, 100};
    view.planes[4] = {0, 1, 0, 100};
    view.planes[5] = {0, -1, 0, 100};
    view.mask = 0xFFF;
    render_queue_t& lights = app_->render_queues[0];
    app_->render_world.build_queue(lights, 1u << 0, 0, 0, 0, nullptr, view);
    // The sun is among the three although it stands at x = 1000, far past the view.
    EXPECT_EQ(lights.layers[0].size(), 3u); // all but "outside"

    qor3d::begin_light_gather(colours_.data(), positions_.data(), layers_.data(), &count_);
    lights.draw_layer(0, 0.0f, nullptr, nullptr, nullptr);
    ASSERT_EQ(count_, 2u);
    // Sorted, so the check does not depend on the order in which the queue drew the two lights.
    std::vector<float> xs = {positions_[0].x, positions_[1].x};
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{0, 105}));
    EXPECT_EQ(std::max(layers_[0], layers_[1]), 2);
}

TEST_F(LightTest, DirectionalAndSpotLightsSetTheSceneLight) {
    // Rows 2 and 3 of the world matrix: rotated so that its Z axis points along -X, moved to (4, 5, 6).
    const std::string m = R"("initial_local_matrix": {"p": [4, 5, 6], "r": [0, -90, 0], "s": [1, 1, 1]})";
    entity_t* root = scene(R"({"scene_t": {"child": {"light_t": {"name": "sun", "light_type": 0, "fov": 60, )" + m +
                           R"(}, "light_t": {"name": "spot", "light_type": 1, "fov": 90, )" + m + "}}}}");
    ASSERT_NE(root, nullptr);
    light_t* sun = static_cast<light_t*>(root->find_by_name("sun"));
    light_t* spot = static_cast<light_t*>(root->find_by_name("spot"));
    root->activate(false);

    const float4 z_axis = sun->get_world_matrix().row(2);
    EXPECT_NEAR(z_axis.x, -1.0f, 1e-6f);
    EXPECT_EQ(z_axis.w, 0.0f);

    // Updates the sun alone. A directional light stores its Z axis as position and as direction,
    // with w = 0, where a spot light stores its place with w = 1. The tangent is that of half the
    // fov: 60 gives 30 degrees here, and the spot's 90 gives 45 degrees, tangent 1.
    sun->update_tree();
    EXPECT_EQ(app_->shadow_light_position, z_axis);
    EXPECT_EQ(app_->shadow_light_direction, z_axis);
    EXPECT_NEAR(app_->shadow_light_tan_half_angle, std::tan(30.0 * 3.14159265358979 / 180.0), 1e-6);
    // Outside the layers 0 to 3 that enter the light table.
    EXPECT_EQ(sun->object.light_layer, -1);

    // Both in one frame: the later in the tree wins.
    frame();
    EXPECT_EQ(app_->shadow_light_position, float4(4, 5, 6, 1));
    EXPECT_EQ(app_->shadow_light_direction, z_axis);
    EXPECT_NEAR(app_->shadow_light_tan_half_angle, 1.0f, 1e-6);
    EXPECT_EQ(count_, 0u); // neither is a point light

    // Without another such light the scene light keeps its values.
    root->deactivate();
    root->activate(true);
    // With the spot light out, the sun is the last to write, so the scene light returns to the
    // axis.
    spot->deactivate();
    frame();
    EXPECT_EQ(app_->shadow_light_position, z_axis);
    sun->deactivate();
    // Cleared by hand, so that a write by the next frame would show.
    app_->shadow_light_position = {};
    frame();
    EXPECT_EQ(app_->shadow_light_position, float4());
}

TEST_F(LightTest, InTheRenderWorldExactlyWhileActive) {
    entity_t* root = scene(R"({"scene_t": {"child": {"light_t": {"name": "a", "light_type": 2},
        "light_t": {"name": "b", "light_type": 0}, "light_t": {"name": "c", "activate_at_startup": false}}}})");
    ASSERT_NE(root, nullptr);
    auto* a = static_cast<light_t*>(root->find_by_name("a"));
    auto* b = static_cast<light_t*>(root->find_by_name("b"));
    auto* c = static_cast<light_t*>(root->find_by_name("c"));
    EXPECT_TRUE(app_->render_world.objects.empty()); // built, not active

    root->activate(false);
    EXPECT_TRUE(listed(&a->object));
    EXPECT_TRUE(listed(&b->object)); // every type is listed; only point lights append
    // Activating the root passes over a child with activate_at_startup false; it needs a call of
    // its own.
    EXPECT_FALSE(listed(&c->object));
    c->activate_now(false);
    EXPECT_TRUE(listed(&c->object));

    b->deactivate();
    EXPECT_FALSE(listed(&b->object));
    EXPECT_EQ(app_->render_world.objects.size(), 2u);
    b->activate_now(false);
    EXPECT_TRUE(listed(&b->object));

    // A copy of an active light is outside the render world until it is activated itself, which it
    // can be: it starts inactive.
    std::unique_ptr<entity_t> copy(light_t::get_factory()->clone(*a));
    auto* a2 = static_cast<light_t*>(copy.get());
    EXPECT_FALSE(listed(&a2->object));
    EXPECT_FALSE(a2->is_active());
    a2->activate(true);
    EXPECT_TRUE(a2->is_active());
    EXPECT_TRUE(listed(&a2->object));
    EXPECT_TRUE(listed(&a->object));
    // The other way to copy, through the light itself instead of the factory, follows the same
    // rule.
    std::unique_ptr<entity_t> reflected(a->clone());
    EXPECT_FALSE(listed(&static_cast<light_t*>(reflected.get())->object));
    reflected->activate_now(false);
    EXPECT_TRUE(listed(&static_cast<light_t*>(reflected.get())->object));

    // Destroyed while active: it leaves the world.
    reflected.reset();
    // Both copies are active when they are freed. Had they stayed listed, the size checked below
    // would be 4 and not 2.
    copy.reset();
    // Taken out of its parent first, so that the root does not destroy it a second time at the end
    // of the test. roots_ owns only the root, hence the call by hand.
    root->remove_child(a);
    destroy_tree(a);
    EXPECT_EQ(app_->render_world.objects.size(), 2u);
    root->deactivate();
    EXPECT_TRUE(app_->render_world.objects.empty());
}

TEST_F(LightTest, ACopyTakesTheRenderObjectAndTheFields) {
    light_t* l = light(R"({"light_type": 2, "light_layer": 2, "color": [0.25, 0.5, 1, 0], "ambient": [1, 1, 0, 0],
        "fov": 33, "radius": 4, "intensity_amplitude": 0.1, "intensity_frequency": 5, "intensity_offset": 0.5,
        "initial_local_matrix": {"p": [7, 8, 9], "r": [0, 0, 0], "s": [3, 3, 3]}})");
    ASSERT_NE(l, nullptr);
    app_->game_time = 2.0f;
    l->activate(false);
    l->update_tree();
    // Set directly on the render object, so the clone can hold -1 only by copying the field, not
    // by working it out from the light's properties.
    l->object.sort_value = -1.0f;
    std::unique_ptr<entity_t> e(light_t::get_factory()->clone(*l));
    const light_t& c = static_cast<const light_t&>(*e);
    EXPECT_EQ(c.object.bounds.min, l->object.bounds.min);
    EXPECT_EQ(c.object.bounds.max, l->object.bounds.max);
    EXPECT_EQ(c.object.sort_value, -1.0f);
    EXPECT_EQ(c.object.layer_mask, 1u);
    EXPECT_EQ(c.object.light_layer, 2);
    EXPECT_EQ(c.object.world_matrix, l->object.world_matrix);
    EXPECT_EQ(c.object.colour, l->object.colour);
    EXPECT_EQ(c.activation_time, 2.0f);
    EXPECT_EQ(c.color, l->color);
    EXPECT_EQ(c.ambient, l->ambient);
    EXPECT_EQ(c.fov, 33.0f);
    EXPECT_EQ(c.radius, 4.0f);
    EXPECT_EQ(c.light_type, light_point);
    EXPECT_EQ(c.light_layer, 2);
    EXPECT_EQ(c.intensity_amplitude, 0.1f);
    EXPECT_EQ(c.intensity_frequency, 5.0f);
    EXPECT_EQ(c.intensity_offset, 0.5f);
    // The exception among the fields: a copy has an id of its own.
    EXPECT_NE(c.id, l->id);
}

// Without an application (tools, loading before start-up) a light does nothing but keep its fields.
TEST(LightWithoutApplication, UpdatesWithoutTouchingAnything) {
    // Saved and put back at the end, since this test runs outside the fixture that sets the
    // global.
    render_state_t* const previous = render_state;
    render_state = nullptr;
    light_t l;
    l.light_type = light_point;
    l.color = {1, 1, 1, 0};
    l.activate(true);
    l.update_tree();
    // The colour is still worked out: alpha 0 gives the factor 1, and without an amplitude there
    // is no flicker.
    EXPECT_EQ(l.object.colour, float4(1, 1, 1, 0));
    l.light_type = light_spot;
    l.update_tree();
    EXPECT_EQ(l.object.light_layer, -1);
    l.deactivate();
    render_state = previous;
}

} // namespace
