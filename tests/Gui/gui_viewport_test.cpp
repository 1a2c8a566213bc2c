/*
 * Checks that a gui_viewport_t clips the draws of its children with the GPU's scissor rectangle
 * and puts the earlier rectangle and test state back afterwards. The fixture draws into a 1920 x
 * 1080 target while the GUI is 1280 x 720 units, so a scale of 1.5 separates authored rectangles
 * from recorded ones. Probe children issue the draws, and each recorded draw carries the scissor
 * state in force at that moment, which is what the tests compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/scene_loader.h"
#include "Gui/gui_viewport.h"
#include "Render/gpu_ref.h"
#include "gui_fixture.h"
#include "quad_probe.h"

namespace {

const float4 white{1, 1, 1, 1};

bool same(const platform::rect_t& a, const platform::rect_t& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class GuiViewport : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A 1920 x 1080 target: setting it makes the device viewport cover it.
        ASSERT_EQ(gpu().create_render_target(1920, 1080, platform::gpu_fmt::a8r8g8b8, 0, 0, 0, target_.put()),
                  platform::gpu_ok);
        ASSERT_EQ(gpu().set_render_target(0, target_.get()), platform::gpu_ok);
        // The expected rectangles below are worked out for this width, so a different viewport
        // stops the test here.
        ASSERT_EQ(gpu().state().viewport.width, 1920u);
    }
    void TearDown() override {
        // The back buffer goes in first, so that the device no longer draws into the target when
        // the reference to it is dropped; the base fixture is torn down last.
        if (qorrender::device())
            gpu().set_render_target(0, gpu().back_buffer());
        target_ = {};
        GuiTest::TearDown();
    }

    gui_elem_t* tree(const std::string& text) {
        entity_t* root = create_from_text(text);
        EXPECT_NE(root, nullptr) << text;
        own(root)->activate(false);
        return as_gui_elem(root);
    }

    gpu_ref<platform::gpu_surface_t> target_;
};

TEST_F(GuiViewport, TheRectangleScalesToTheDeviceViewportAroundTheChildrensDraws) {
    // A rectangle no scaling here would produce, with the test switched off, so that a failure to
    // restore either one shows.
    const platform::rect_t before{1, 2, 3, 4};
    gpu().set_scissor_rect(&before);
    gpu().set_render_state(platform::gpu_rs::scissortestenable, 0);

    // The key quad_probe_t appears twice and gives two children. The viewport's own pos does not
    // move its rectangle: 640 x 360 becomes 960 x 540 from the origin.
    gui_elem_t* v = tree(R"({"gui_viewport_t": {"viewport_topleft": [0, 0], "viewport_bottomright": [640, 360],
                                               "pos": [500, 500, 0], "child": {"quad_probe_t": {}, "quad_probe_t": {}}}})");
    v->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 2u);
    for (const drawn_quads_t& q : d) {
        EXPECT_TRUE(same(q.scissor, {0, 0, 960, 540})) << q.scissor.right << " x " << q.scissor.bottom;
        EXPECT_EQ(q.scissor_test, 1u);
    }
    EXPECT_TRUE(same(gpu().state().scissor, before)) << "the previous rectangle is back";
    EXPECT_EQ(gpu().state().render_states[platform::gpu_rs::scissortestenable], 0u);
}

TEST_F(GuiViewport, ANestedRectangleHoldsOnlyForItsSubtree) {
    gui_elem_t* v = tree(R"({"gui_viewport_t": {"viewport_topleft": [0, 0], "viewport_bottomright": [640, 360], "child": {
        "gui_viewport_t": {"viewport_topleft": [128, 72], "viewport_bottomright": [1280, 720],
                           "child": {"quad_probe_t": {}}},
        "quad_probe_t": {}}}})");
    v->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 2u);
    // 128 * 1.5 = 192 and 72 * 1.5 = 108. The inner rectangle reaches past the outer one, and an
    // intersection would have stopped at 960 x 540.
    EXPECT_TRUE(same(d[0].scissor, {192, 108, 1920, 1080})) << "the inner one replaces the outer";
    EXPECT_TRUE(same(d[1].scissor, {0, 0, 960, 540})) << "the outer one again after it";
    EXPECT_EQ(d[1].scissor_test, 1u);
}

TEST_F(GuiViewport, TheDefaultRectangleIsTheVirtualScreenOfTheMoment) {
    // The default is taken when the object is built, so this one has the height 720 and the one
    // built after the change of shape has 544.
    gui_viewport_t wide;
    EXPECT_EQ(wide.viewport_bottomright, (float2{1280, 720}));
    use_shape(true);
    gui_viewport_t cinematic;
    EXPECT_EQ(cinematic.viewport_bottomright, (float2{1280, 544}));
    EXPECT_EQ(cinematic.viewport_topleft, (float2{0, 0}));

    gui_elem_t* v = tree(R"({"gui_viewport_t": {"child": {"quad_probe_t": {}}}})");
    v->draw(opaque, 0, 0, 0, white);
    ASSERT_EQ(drawn().size(), 1u);
    // In the cinematic shape 544 units span the full height of the target, so the default
    // rectangle still covers it whole.
    EXPECT_TRUE(same(drawn()[0].scissor, {0, 0, 1920, 1080}));
}

TEST_F(GuiViewport, ARectangleBeyondTheIntRangeSaturates) {
    gui_elem_t* v = tree(R"({"gui_viewport_t": {"viewport_topleft": [-1e30, 5], "viewport_bottomright": [1e30, 3e38],
                                               "child": {"quad_probe_t": {}}}})");
    refusals_expected = true; // a negative left is the platform's to refuse
    v->draw(opaque, 0, 0, 0, white);
    // The refused rectangle does not stop the child from drawing.
    EXPECT_EQ(gpu().counters().refused, 1u) << "the rectangle, not the draws";
    EXPECT_EQ(drawn().size(), 1u);

    gui_elem_t* w = tree(R"({"gui_viewport_t": {"viewport_topleft": [0, 5], "viewport_bottomright": [1e30, 3e38],
                                               "child": {"quad_probe_t": {}}}})");
    gpu().start_recording();
    w->draw(opaque, 0, 0, 0, white);
    ASSERT_EQ(drawn().size(), 1u);
    // 5 * 1.5 = 7.5 is cut to 7. The right and bottom edges lie far beyond an int and stop at
    // INT32_MAX, where a plain conversion would be undefined.
    EXPECT_TRUE(same(drawn()[0].scissor, {0, 7, INT32_MAX, INT32_MAX}));
}

} // namespace
