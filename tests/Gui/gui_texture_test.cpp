/*
 * Builds gui_texture_t elements from small JSON texts, draws them into a recording GPU and
 * compares the recorded quads with numbers worked by hand. texture_element wraps a property list
 * into a scene text, creates the entity and activates it; draw then leaves its quads with the
 * recorder, and drawn() or corners() hands them back. The record adds up until
 * gpu().start_recording() begins a new one, so a test that draws in several rounds restarts it
 * before counting again. Coordinates are those of the virtual GUI screen, with y growing downward.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/scene_loader.h"
#include "Gui/gui_texture.h"
#include "gui_fixture.h"

namespace {

// A neutral tint: drawn with it, a quad shows the element's own colour, which the colour check
// below relies on.
const float4 white{1, 1, 1, 1};

class GuiTexture : public GuiTest {
protected:
    // The properties go between the braces of the object, so callers pass bare "key": value pairs;
    // an empty string gives an element with its defaults.
    gui_texture_t* texture_element(const std::string& properties) {
        entity_t* e = create_from_text(R"({"gui_texture_t": {)" + properties + "}}");
        // EXPECT, because gtest's ASSERT macros return without a value and compile only in void
        // functions; the null check that follows makes the early exit instead.
        EXPECT_NE(e, nullptr) << properties;
        if (!e)
            return nullptr;
        own(e)->activate(false);
        // The cast is unchecked and holds because the root key of the text names this very type.
        return static_cast<gui_texture_t*>(e);
    }
    // The corners of the only draw.
    std::vector<float2> corners() {
        const std::vector<drawn_quads_t> d = drawn();
        EXPECT_EQ(d.size(), 1u);
        // With nothing drawn the list is empty, so expect_corners reports a size mismatch and d[0]
        // is not touched.
        return d.empty() ? std::vector<float2>{} : d[0].corners;
    }
};

// Corners are compared in order: top left, top right, bottom right, bottom left of the unturned
// quad. A turned quad keeps that order, so its first corner may lie elsewhere on the screen.
void expect_corners(const std::vector<float2>& got, const std::vector<float2>& expected, const char* what = "") {
    // ASSERT leaves only this helper, not the calling test; it keeps the loop from indexing past
    // the end of the shorter list.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-3f) << what << " corner " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-3f) << what << " corner " << i;
    }
}

TEST_F(GuiTexture, ActivationTakesSizeMaterialAndTexture) {
    gui_texture_t* t = texture_element(R"("texture_name": "textures/gui/panel", "width": 100, "height": 50)");
    EXPECT_EQ(t->get_width(), 100.0f);
    EXPECT_EQ(t->get_height(), 50.0f);
    EXPECT_EQ(t->width(), 100.0f);
    EXPECT_EQ(t->material, material);
    EXPECT_EQ(t->texture.get(), qor3d::find_texture("textures/gui/panel"));
    EXPECT_EQ(t->current_texture, stringhash("textures/gui/panel"));
    // Activation settles the vertex layout, 24 bytes apiece, but leaves the buffer without
    // vertices.
    EXPECT_EQ(t->vertices.vertex_count, 0u);
    EXPECT_EQ(t->vertices.stride, 24u);

    // Without properties the size is 1 and the texture is the one named white.
    gui_texture_t* plain = texture_element("");
    EXPECT_EQ(plain->current_texture, stringhash("white"));
    EXPECT_EQ(plain->texture.get(), qor3d::find_texture("white"));
    EXPECT_EQ(plain->get_width(), 1.0f);
}

TEST_F(GuiTexture, AQuadAboutItsPivotWithItsCoordinatesAndRoundedColour) {
    gui_texture_t* t = texture_element(R"("texture_name": "textures/gui/panel", "width": 100, "height": 50,
        "pivotx": 0.5, "pivoty": 0.5, "pos": [200, 100, 0], "color": [1, 0.5, 0.25, 1],
        "uv_topleft": [0.25, 0.5], "uv_bottomright": [0.75, 1])");
    t->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].quads, 1u);
    // The pivot is a fraction of the size and lands on pos: left is 200 - 0.5 * 100 = 150, top is
    // 100 - 0.5 * 50 = 75.
    expect_corners(d[0].corners, {{150, 75}, {250, 75}, {250, 125}, {150, 125}});
    const float2 uv[4] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1}, {0.25f, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d[0].uv[i], uv[i]) << i;
        // For 0.5 the sum is 127.5 + 0.49 = 127.99, cut to 127; for 0.25 it is 63.75 + 0.49 =
        // 64.24, cut to 64. Plain rounding would give 128 for the first.
        EXPECT_EQ(d[0].colors[i], (std::array<uint8_t, 4>{255, 127, 64, 255})) << "x 255 + 0.49, truncated";
    }
    EXPECT_EQ(d[0].texture, texture_id("textures/gui/panel"));
    EXPECT_EQ(d[0].pixel_shader, gui_pixel_shader());

    // The ranges start inverted, minimum at the far edge and maximum at 0, so that an element on
    // the screen replaces both ends.
    float min_x = 1280, max_x = 0, min_y = 720, max_y = 0;
    t->bounds(0, min_x, max_x, 0, min_y, max_y, false);
    EXPECT_EQ(min_x, 150.0f);
    EXPECT_EQ(max_x, 250.0f);
    EXPECT_EQ(min_y, 75.0f);
    EXPECT_EQ(max_y, 125.0f);
}

TEST_F(GuiTexture, TurnedTheBoundsTurnButTheExtentsDoNot) {
    gui_texture_t* t = texture_element(R"("width": 100, "height": 50, "pivotx": 0.5, "pivoty": 0.5,
                                          "pos": [200, 100, 0], "rotation": 90)");
    float min_x = 1280, max_x = 0, min_y = 720, max_y = 0;
    t->bounds(0, min_x, max_x, 0, min_y, max_y, false);
    EXPECT_NEAR(min_x, 175.0f, 1e-3f);
    EXPECT_NEAR(max_x, 225.0f, 1e-3f);
    EXPECT_NEAR(min_y, 50.0f, 1e-3f);
    EXPECT_NEAR(max_y, 150.0f, 1e-3f);
    // measure_width and measure_height ignore the rotation and overwrite the range they are given:
    // min_y goes from 50 back up to 75, which merely widening the old range could not do.
    EXPECT_EQ(t->measure_width(min_x, max_x, false, false), 100.0f);
    EXPECT_EQ(min_x, 150.0f);
    EXPECT_EQ(max_x, 250.0f);
    EXPECT_EQ(t->measure_height(min_y, max_y, false, false), 50.0f);
    EXPECT_EQ(min_y, 75.0f);

    t->draw(opaque, 0, 0, 0, white);
    // About the pivot a quarter turn takes (x, y) to (-y, x): the top left corner (-50, -25)
    // becomes (25, -50), which is (225, 50) on the screen.
    expect_corners(corners(), {{225, 50}, {225, 150}, {175, 150}, {175, 50}}, "turned clockwise on screen");
}

TEST_F(GuiTexture, NothingBelowOnePixelOrWithoutMaterial) {
    struct row_t {
        const char* properties;
        // The limit applies to each side by itself, and exactly 1 still draws. The last row has a
        // good size but a material name that finds nothing.
        size_t draws;
    } rows[] = {{R"("width": 0.5, "height": 10)", 0},
                {R"("width": 10, "height": 0.99)", 0},
                {R"("width": 1, "height": 1)", 1},
                {R"("width": 10, "height": 10, "material_name": "nothing.mtl")", 0}};
    for (const row_t& r : rows) {
        // Without a new record the single draw of the third row would be counted again in the
        // fourth.
        gpu().start_recording();
        texture_element(r.properties)->draw(opaque, 0, 0, 0, white);
        EXPECT_EQ(drawn().size(), r.draws) << r.properties;
    }
}

TEST_F(GuiTexture, AnUnknownTextureDrawsWithNoneBound) {
    gui_texture_t* t = texture_element(R"("texture_name": "textures/nowhere", "width": 10, "height": 10)");
    EXPECT_EQ(t->texture.get(), nullptr);
    // The hash of the name is kept although the lookup found nothing, so the name can be looked up
    // again later.
    EXPECT_EQ(t->current_texture, stringhash("textures/nowhere"));
    t->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].texture, 0u);
}

// Both the element name and the texture must match, as the last two rows show. The plate is then
// centred and pos is ignored: in the cinematic shape about (640, 272), half of 1280 x 544, at its
// own size; otherwise about (640, 360) at 1.15 times the size, so 100 x 50 becomes 115 x 57.5 and
// the left edge is 640 - 57.5 = 582.5.
TEST_F(GuiTexture, TheBossNamePlateIsCentredAndLargerOutsideTheCinematicShape) {
    struct row_t {
        const char* name;
        const char* texture;
        bool cinematic;
        std::vector<float2> corners;
    } rows[] = {
        {"boss_name_text", "textures/gui/tira_place", true, {{590, 247}, {690, 247}, {690, 297}, {590, 297}}},
        {"boss_name_text", "textures/gui/tira_place2", false, {{582.5f, 331.25f}, {697.5f, 331.25f}, {697.5f, 388.75f},
                                                                {582.5f, 388.75f}}},
        {"boss_name_text", "textures/gui/panel", false, {{10, 20}, {110, 20}, {110, 70}, {10, 70}}},
        {"other_text", "textures/gui/tira_place", false, {{10, 20}, {110, 20}, {110, 70}, {10, 70}}},
    };
    for (const row_t& r : rows) {
        use_shape(r.cinematic);
        gui_texture_t* t = texture_element(std::string(R"("name": ")") + r.name + R"(", "texture_name": ")" + r.texture +
                                           R"(", "width": 100, "height": 50, "pos": [10, 20, 0])");
        gpu().start_recording();
        t->draw(opaque, 0, 0, 0, white);
        expect_corners(corners(), r.corners, r.texture);
        // Bounds keep to the element's own place.
        float min_x = 1280, max_x = 0, min_y = 720, max_y = 0;
        t->bounds(0, min_x, max_x, 0, min_y, max_y, false);
        EXPECT_EQ(min_x, 10.0f);
        EXPECT_EQ(min_y, 20.0f);
    }
}

TEST_F(GuiTexture, ActivationUndoesRunTimeTextureAndSize) {
    gui_texture_t* t = texture_element(R"("width": 100, "height": 50)");
    // These setters change only the running element; the values from its text stay behind and come
    // back at the next activation.
    t->set_texture("textures/gui/panel");
    t->set_width(300);
    t->set_height(3);
    t->draw(opaque, 0, 0, 0, white);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].texture, texture_id("textures/gui/panel"));
    // Corner 1 is the top right one; with pos and pivot at their defaults its x is simply the
    // width.
    EXPECT_NEAR(drawn()[0].corners[1].x, 300, 1e-3f);

    t->deactivate();
    t->activate(false);
    EXPECT_EQ(t->current_texture, stringhash("white"));
    EXPECT_EQ(t->get_width(), 100.0f);
    EXPECT_EQ(t->get_height(), 50.0f);
    gpu().start_recording();
    t->draw(opaque, 0, 0, 0, white);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].texture, texture_id("white"));
}

// The texture of a level released while the element lives: the element draws with none (nothing
// freed is read), finds the name again once it is loaded anew, and the level-1 texture it held
// before stays drawn through the release.
TEST_F(GuiTexture, ATextureWhoseLevelIsReleasedDrawsAsNone) {
    texture("textures/hud/stage", 2);
    gui_texture_t* stage = texture_element(R"("texture_name": "textures/gui/panel", "width": 10, "height": 10)");
    gui_texture_t* panel = texture_element(R"("texture_name": "textures/gui/panel", "width": 10, "height": 10)");
    // The stage element starts on the level-1 panel and switches at run time, so it holds a
    // level-2 texture by the time of the release.
    stage->set_texture("textures/hud/stage");
    const uint64_t stage_id = texture_id("textures/hud/stage");
    // Zero stands for no texture bound, so a zero here would make the later comparison with 0
    // meaningless.
    ASSERT_NE(stage_id, 0u);
    stage->draw(opaque, 0, 0, 0, white);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].texture, stage_id);

    // Releasing level 2 takes the stage texture and leaves the level-1 panel.
    qor3d::release_resources(2);
    EXPECT_EQ(stage->texture.get(), nullptr);
    EXPECT_EQ(stage->current_texture, stringhash("textures/hud/stage"));
    gpu().start_recording();
    // An update between release and draw must also cope with the missing texture.
    stage->update_tree();
    stage->draw(opaque, 0, 0, 0, white);
    panel->draw(opaque, 0, 0, 0, white);
    ASSERT_EQ(drawn().size(), 2u);
    EXPECT_EQ(drawn()[0].texture, 0u);
    EXPECT_EQ(drawn()[1].texture, texture_id("textures/gui/panel"));

    // The stage loads again: a later release finds the new texture under the name.
    texture("textures/hud/stage", 2);
    // Level 2 survives a release of level 3, so this call drops nothing the stage needs; it is
    // there for the new lookup by the kept name.
    qor3d::release_resources(3);
    gpu().start_recording();
    stage->draw(opaque, 0, 0, 0, white);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].texture, texture_id("textures/hud/stage"));
    // Guards the line above, which would also hold if both sides were 0.
    EXPECT_NE(drawn()[0].texture, 0u);
}

TEST_F(GuiTexture, ChildrenOfATextureDrawAndCountToo) {
    gui_texture_t* t = texture_element(R"("width": 10, "height": 10, "pos": [100, 0, 0], "child": {
        "gui_texture_t": {"width": 20, "height": 10, "pos": [50, 0, 0]}})");
    t->draw(opaque, 0, 0, 0, white);
    ASSERT_EQ(drawn().size(), 2u);
    // A child's pos is relative to its parent: 100 + 50 = 150.
    EXPECT_NEAR(drawn()[1].corners[0].x, 150, 1e-3f);
    float min_x, max_x;
    // The extent covers the whole subtree, from the parent's left at 100 to the child's right at
    // 170. The two range variables are pure outputs here, so they need no starting values.
    EXPECT_EQ(t->measure_width(min_x, max_x, false, false), 70.0f);
    EXPECT_EQ(t->width(), 10.0f) << "the width slot is the element's own width";
}

} // namespace
