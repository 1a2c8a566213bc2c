/*
 * Tests how GUI elements draw, measure themselves, take hits and run scripts. A test builds a tree
 * from text and activates it, then either draws it and reads the recorded draws back as corners
 * and colours, or asks its elements for their bounds. Positions, turns, colours and vertical
 * shifts build up from parent to child, so the expected numbers are worked out along the path to a
 * probe, a quad of 10 by 10 virtual pixels. The hooks and the device's faults lie outside the
 * tree, so the tests that set them put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Core/scene_loader.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_quad.h"
#include "Platform/Gpu/gpu_system.h"
#include "Render/quad_indices.h"
#include "gui_fixture.h"
#include "quad_probe.h"


namespace {

const float4 white{1, 1, 1, 1};

class GuiElem : public GuiTest {
protected:
    // Builds, activates and keeps a tree from a text document.
    gui_elem_t* tree(const std::string& text) {
        entity_t* root = create_from_text(text);
        EXPECT_NE(root, nullptr) << text;
        if (!root)
            return nullptr;
        // Ownership is taken before activation, so the tree is destroyed in TearDown whatever the
        // rest of the test does.
        own(root)->activate(false);
        return as_gui_elem(root);
    }
    static gui_elem_t* find(entity_t* root, const char* name) { return as_gui_elem(root->find_by_name(name)); }

    // The top-left corner of each draw.
    std::vector<float2> corners_drawn() {
        std::vector<float2> out;
        for (const drawn_quads_t& d : drawn())
            out.push_back(d.corners.at(0));
        return out;
    }
};

void expect_near(float2 a, float2 b, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
}

// ---- drawing

TEST_F(GuiElem, TheAlphaCutOffPrunesTheWholeSubtreeJustBelowOneIn255) {
    // At exactly 1/255 parent and child both draw. The next smaller float drops both, although
    // only the parent's alpha was lowered.
    struct row_t {
        float alpha;
        size_t draws;
    } rows[] = {{1.0f / 255.0f, 2}, {std::nextafter(1.0f / 255.0f, 0.0f), 0}, {0.0f, 0}, {1.0f, 2}};
    for (const row_t& r : rows) {
        gui_elem_t* root =
            tree(R"({"quad_probe_t": {"name": "parent", "child": {"quad_probe_t": {"name": "child"}}}})");
        root->set_color({1, 1, 1, r.alpha});
        gpu().start_recording();
        root->draw(opaque, 0, 0, 0, white);
        EXPECT_EQ(drawn().size(), r.draws) << "alpha " << r.alpha;
    }
}

TEST_F(GuiElem, ColoursMultiplyDownTheTreeIntoBytesWithRedLowest) {
    // Alpha is 0.5 * 0.5 = 0.25, and 0.25 * 255 = 63.75 rounds to 64. The plain gui_elem_t draws
    // no quad of its own, so there is one draw.
    gui_elem_t* root = tree(R"({"gui_elem_t": {"color": [1, 1, 1, 0.5],
                                              "child": {"quad_probe_t": {"color": [1, 0, 0, 0.5]}}}})");
    root->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    for (const auto& c : d[0].colors)
        EXPECT_EQ(c, (std::array<uint8_t, 4>{255, 0, 0, 64})) << "(1, 0, 0, 0.25)";
    // Read as a little-endian word, the bytes 255, 0, 0, 64 give 0x400000FF, with alpha on top.
    uint32_t word = 0;
    std::memcpy(&word, d[0].raw[0].color, 4);
    EXPECT_EQ(word, 0x400000FFu);
}

TEST_F(GuiElem, ATurnedParentCarriesItsChildRoundItsPosition) {
    // With y pointing down, 90 degrees take the offset (10, 0) to (0, 10), so both probes start at
    // (100, 50 + 10). The top edge of "a" runs on down to (100, 70); "b" has turned 180 degrees in
    // all, so its edge runs left to (90, 60).
    gui_elem_t* root = tree(R"({"gui_elem_t": {"pos": [100, 50, 0], "rotation": 90,
                                              "child": {"quad_probe_t": {"name": "a", "pos": [10, 0, 0]},
                                                        "quad_probe_t": {"name": "b", "pos": [10, 0, 0], "rotation": 90}}}})");
    root->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 2u);
    expect_near(d[0].corners[0], {100, 60}, "the child's place");
    expect_near(d[0].corners[1], {100, 70}, "turned 90 degrees: its x axis points down");
    expect_near(d[1].corners[0], {100, 60});
    expect_near(d[1].corners[1], {90, 60}, "its own 90 degrees on top: 180");
}

TEST_F(GuiElem, VerticalCorrectionOutsideTheCinematicShapeAndAgainForAChildOfItsOwn) {
    // The two shapes differ by 720 - 544 = 176 in height. Centring adds half of that (100 + 88),
    // bottom alignment all of it (100 + 176), and the proportional fix scales 100 to about 132.4.
    // In the cinematic shape the element stays at 100 with each of them.
    struct row_t {
        const char* fix;
        float wide_y, cinematic_y;
    } rows[] = {{"ORIGNAL", 100, 100}, {"CENTER", 188, 100}, {"BOTTOM", 276, 100},
                {"PROPORTIONAL", 100 * 720.0f / 544.0f, 100}};
    for (const row_t& r : rows) {
        for (bool cinematic : {false, true}) {
            use_shape(cinematic);
            const int fix = r.fix[0] == 'O' ? 0 : r.fix[0] == 'C' ? 1 : r.fix[0] == 'B' ? 2 : 3;
            gui_elem_t* root = tree(R"({"quad_probe_t": {"pos": [30, 100, 0], "vshift_fix": )" + std::to_string(fix) + "}}");
            gpu().start_recording();
            root->draw(opaque, 0, 0, 0, white);
            const std::vector<float2> c = corners_drawn();
            ASSERT_EQ(c.size(), 1u);
            expect_near(c[0], {30, cinematic ? r.cinematic_y : r.wide_y}, r.fix);
        }
    }
    // The loop ended in the cinematic shape, where there would be no shift to add up.
    use_shape(false);
    gui_elem_t* root = tree(R"({"gui_elem_t": {"pos": [0, 100, 0], "vshift_fix": 1,
                                              "child": {"quad_probe_t": {"pos": [0, 10, 0], "vshift_fix": 1}}}})");
    gpu().start_recording();
    root->draw(opaque, 0, 0, 0, white);
    ASSERT_EQ(corners_drawn().size(), 1u);
    expect_near(corners_drawn()[0], {0, 100 + 88 + 10 + 88}, "the parent's shift carries, the child's adds");
}

TEST_F(GuiElem, OnlyActiveVisibleGuiChildrenDraw) {
    // Each x tells which probe was drawn; 8 is the last probe's child at 7 + 1, drawn after its
    // parent. Nothing below the invisible, the inactive or the non-GUI element appears, because
    // drawing does not go on past them.
    gui_elem_t* root = tree(R"({"gui_elem_t": {"child": {
        "quad_probe_t": {"pos": [1, 0, 0]},
        "quad_probe_t": {"pos": [2, 0, 0], "visible": false, "child": {"quad_probe_t": {"pos": [3, 0, 0]}}},
        "quad_probe_t": {"pos": [4, 0, 0], "activate_at_startup": false, "child": {"quad_probe_t": {"pos": [5, 0, 0]}}},
        "entity_t": {"child": {"quad_probe_t": {"pos": [6, 0, 0]}}},
        "quad_probe_t": {"pos": [7, 0, 0], "child": {"quad_probe_t": {"pos": [1, 0, 0]}}}}}})");
    root->draw(opaque, 0, 0, 0, white);
    std::vector<int> xs;
    for (float2 c : corners_drawn())
        xs.push_back(int(std::lround(c.x)));
    EXPECT_EQ(xs, (std::vector<int>{1, 7, 8}));
}

TEST_F(GuiElem, VerticesInDeviceCoordinatesCornersClockwiseFromTopLeft) {
    // (640, 360) is the middle of the 1280 by 720 picture, so the first corner is (0, 0) in device
    // coordinates. The opposite corner at (650, 370) gives x = 650 * 2 / 1280 - 1 = 0.015625 and,
    // as y points up there, y = 1 - 370 * 2 / 720, about -0.028.
    quad_probe_t* probe = static_cast<quad_probe_t*>(tree(R"({"quad_probe_t": {"pos": [640, 360, 0]}})"));
    probe->texture = "textures/gui/panel";
    probe->draw(opaque, 0, 0, 0, white);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].quads, 1u);
    const float right = 650 * 2 / 1280.0f - 1, bottom = 1 - 370 * 2 / 720.0f;
    const float2 expected[4] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
    const float2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(d[0].raw[i].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(d[0].raw[i].y, expected[i].y, 1e-6f) << i;
        EXPECT_EQ(d[0].raw[i].u, uv[i].x) << i;
        EXPECT_EQ(d[0].raw[i].v, uv[i].y) << i;
        EXPECT_EQ(d[0].raw[i].w, 0.0f) << i;
    }
    EXPECT_EQ(d[0].texture, texture_id("textures/gui/panel")) << "on the diffuse slot's stage";
    EXPECT_EQ(d[0].pixel_shader, gui_pixel_shader()) << "the material's pass for the layer";
}

TEST_F(GuiElem, NothingDrawsWithoutMaterialPassOrLock) {
    quad_probe_t* probe = static_cast<quad_probe_t*>(tree(R"({"quad_probe_t": {}})"));
    probe->use_material = false;
    probe->draw(opaque, 0, 0, 0, white);
    probe->use_material = true;
    // The fixture's material defines just the "OPAQUE" pass, so it has none for this layer. The
    // next call goes past the last pass index, which has to be refused as well.
    probe->draw(uint32_t(qor3d::layer_id("GUI_TEST_NO_PASS")), 0, 0, 0, white);
    probe->draw(qor3d::material_pass_count + 3, 0, 0, 0, white);
    // A failed lock must add neither to the probe's counter nor to the recorded draws, and drawing
    // must work again once the fault is lifted.
    platform::gpu_faults().fail_lock = true;
    probe->draw(opaque, 0, 0, 0, white);
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(probe->drawn, 0u);

    platform::gpu_faults().fail_lock = false;
    probe->draw(opaque, 0, 0, 0, white);
    EXPECT_EQ(drawn().size(), 1u);
}

TEST_F(GuiElem, MoreQuadsThanTheIndexBufferHoldsDrawInRuns) {
    vertexbuffer_t record;
    gui_create_vertex_record(record);
    // One quad more than a single run can hold forces a second draw. The u of 7 marks the very
    // last vertex, so finding it in raw[3] of the second draw shows that this draw begins at the
    // right vertices.
    std::vector<gui_vertex_t> v((qorrender::quad_index_quads + 1) * 4);
    v.back().u = 7.0f;
    EXPECT_EQ(gui_draw_quads(record, material, opaque, nullptr, v), qorrender::quad_index_quads + 1);
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].quads, qorrender::quad_index_quads);
    EXPECT_EQ(d[1].quads, 1u);
    EXPECT_EQ(d[1].raw[3].u, 7.0f);
    EXPECT_EQ(gui_draw_quads(record, material, opaque, nullptr, {}), 0u);
}

TEST(GuiQuad, ColourBytesRoundOrTruncateAndNeverWrap) {
    struct row_t {
        float4 color;
        uint32_t rounded, truncated;
    } rows[] = {
        {{1, 0, 0, 0.25f}, 0x400000FFu, 0x3F0000FFu},
        {{0.5f, 0.0019f, 0, 1}, 0xFF00007Fu, 0xFF00007Fu}, // 127.99 and 0.97 truncate down
        {{1.5f, -0.5f, NAN, 1}, 0xFF0000FFu, 0xFF0000FFu},
    };
    // Alpha is the top byte and red the lowest. 0.25 * 255 = 63.75 gives 0x40 rounded and 0x3F
    // truncated, while 0.5 * 255 = 127.5 gives 0x7F in both, so an exact half does not round up.
    // 1.5 is held at 255, and -0.5 and NaN become 0.
    for (const row_t& r : rows) {
        EXPECT_EQ(gui_color_bytes_rounded(r.color), r.rounded);
        EXPECT_EQ(gui_color_bytes_truncated(r.color), r.truncated);
    }
}

// ---- bounds and hits

TEST_F(GuiElem, ABareElementIsMinus1280Wide) {
    gui_elem_t* e = tree(R"({"gui_elem_t": {}})");
    // With no child to measure, the result is that of limits still inverted, a minimum of 1280 and
    // 720 and a maximum of 0. Callers have to expect a negative size from an element without
    // content.
    EXPECT_EQ(e->width(), -1280.0f);
    float w = 0, h = 0;
    e->size(w, h, false);
    EXPECT_EQ(w, -1280.0f);
    EXPECT_EQ(h, -720.0f);
}

TEST_F(GuiElem, HitsIncludeTheEdgesAndAddTheParentsAbsolutePositionNotItsTurn) {
    // Adding (100, 50) puts the hit area at 125..135 by 85..95, whatever the root's rotation. The
    // first two points are opposite corners, and the misses lie 0.01 beyond the right, bottom,
    // left and top edges, in that order.
    gui_elem_t* root = tree(R"({"gui_elem_t": {"pos": [100, 50, 0], "rotation": 90, "child": {
        "gui_elem_t": {"name": "e", "pos": [20, 30, 0], "child": {"quad_probe_t": {"pos": [5, 5, 0]}}}}}})");
    gui_elem_t* e = find(root, "e");
    // The probe spans 25..35 x 35..45 in e's parent frame; the parent's absolute place is (100, 50).
    struct row_t {
        float x, y;
        bool hit;
    } rows[] = {{125, 85, true}, {135, 95, true}, {130, 90, true}, {135.01f, 90, false},
                {130, 95.01f, false}, {124.99f, 85, false}, {130, 84.99f, false}};
    for (const row_t& r : rows)
        EXPECT_EQ(e->hit_test(r.x, r.y, false), r.hit) << r.x << ", " << r.y;
}

TEST_F(GuiElem, IgnoredElementsNeverHitAndDropOutOfBoundsOnlyWhenAsked) {
    // The holder's probes span 0..10 and 100..110 in x. Together they are 110 wide; with the last
    // argument true the ignored one drops out, which leaves 10, and x = 105 no longer hits. An
    // element that is itself ignored refuses the hit even when that argument is false.
    gui_elem_t* root = tree(R"({"gui_elem_t": {"child": {
        "gui_elem_t": {"name": "ignored", "ignore_on_clicktest": true, "child": {"quad_probe_t": {}}},
        "gui_elem_t": {"name": "holder", "child": {"quad_probe_t": {"name": "far", "pos": [100, 0, 0], "ignore_on_clicktest": true},
                                                    "quad_probe_t": {}}}}}})");
    EXPECT_FALSE(find(root, "ignored")->hit_test(5, 5, false)) << "even inside its children";
    float min_x, max_x;
    EXPECT_EQ(find(root, "holder")->measure_width(min_x, max_x, false, false), 110.0f);
    EXPECT_EQ(find(root, "holder")->measure_width(min_x, max_x, false, true), 10.0f);
    EXPECT_TRUE(find(root, "holder")->hit_test(105, 5, false));
    EXPECT_FALSE(find(root, "holder")->hit_test(105, 5, true));
}

TEST_F(GuiElem, WhichChildrenCountInBounds) {
    gui_elem_t* root = tree(R"({"gui_elem_t": {"child": {
        "quad_probe_t": {"pos": [0, 0, 0]},
        "quad_probe_t": {"pos": [100, 0, 0], "visible": false},
        "quad_probe_t": {"pos": [200, 0, 0], "visible": false, "force_on_clicktest": true},
        "quad_probe_t": {"pos": [300, 0, 0], "excluded": true},
        "entity_t": {"child": {"quad_probe_t": {"pos": [400, 0, 0]}}},
        "quad_probe_t": {"pos": [500, 0, 0], "activate_at_startup": false}}}})");
    // The limits start inverted, so the first child that counts replaces both ends.
    float min_x = 1280, max_x = 0, min_y = 720, max_y = 0;
    root->bounds(0, min_x, max_x, 0, min_y, max_y, false);
    EXPECT_EQ(min_x, 0.0f);
    EXPECT_EQ(max_x, 210.0f) << "the forced invisible child counts; the invisible one does not";
    // The excluded child never activated; made visible it still does not count.
    entity_t* excluded = root->first_child->next_sibling->next_sibling->next_sibling;
    // Without these two calls the child could be left out merely for being invisible, and the
    // check would say nothing about the exclusion.
    as_gui_elem(excluded)->set_visible(true);
    as_gui_elem(excluded)->set_position({300, 0, 0});
    EXPECT_EQ(root->width(), 210.0f) << "excluded and non-GUI children do not count";
    // The inactive child counts once its current values say visible: the active flag is not read.
    entity_t* inactive = excluded->next_sibling->next_sibling;
    as_gui_elem(inactive)->set_visible(true);
    as_gui_elem(inactive)->set_position({500, 0, 0});
    EXPECT_EQ(root->width(), 510.0f);
}

TEST_F(GuiElem, AbsolutePositionStopsAtTheFirstNonGuiAncestor) {
    // The entity_t cuts the chain, so the outer (1000, 1000) is not added. The leaf's (10, 0),
    // turned by its parent's 90 degrees, becomes (0, 10) and leads to (100, 60). The angles add up
    // to 90 + 45 = 135 degrees, returned in radians.
    gui_elem_t* root = tree(R"({"gui_elem_t": {"pos": [1000, 1000, 0], "child": {"entity_t": {"child": {
        "gui_elem_t": {"pos": [100, 50, 0], "rotation": 90, "child": {
            "gui_elem_t": {"name": "leaf", "pos": [10, 0, 0], "rotation": 45}}}}}}}})");
    float2 at;
    float angle = 0;
    find(root, "leaf")->get_absolute_position(at, angle);
    expect_near(at, {100, 60});
    EXPECT_NEAR(angle, 135 * 3.14159265f / 180, 1e-5f);
}

TEST_F(GuiElem, MeasuresWithAndWithoutTheParentOffset) {
    // In the frame of e's parent the probes span 25..35 by 35..45 and 50..60 by 70..80, so e is 60
    // - 25 = 35 wide and 80 - 35 = 45 high. The first flag moves the limits by the parent's (100,
    // 50), to 125..160 and 85..130, and leaves the size alone.
    gui_elem_t* root = tree(R"({"gui_elem_t": {"pos": [100, 50, 0], "child": {
        "gui_elem_t": {"name": "e", "pos": [20, 30, 0], "child": {"quad_probe_t": {"pos": [5, 5, 0]},
                                                                   "quad_probe_t": {"pos": [30, 40, 0]}}}}}})");
    gui_elem_t* e = find(root, "e");
    float min_x, max_x, min_y, max_y;
    EXPECT_EQ(e->measure_width(min_x, max_x, false, false), 35.0f);
    EXPECT_EQ(min_x, 25.0f);
    EXPECT_EQ(e->measure_width(min_x, max_x, true, false), 35.0f);
    EXPECT_EQ(min_x, 125.0f);
    EXPECT_EQ(max_x, 160.0f);
    EXPECT_EQ(e->measure_height(min_y, max_y, false, false), 45.0f);
    EXPECT_EQ(min_y, 35.0f);
    e->measure_height(min_y, max_y, true, false);
    EXPECT_EQ(min_y, 85.0f);
    e->measure_bounds(min_x, max_x, min_y, max_y, false, false);
    EXPECT_EQ(min_x, 25.0f);
    EXPECT_EQ(max_y, 80.0f);
    e->measure_bounds(min_x, max_x, min_y, max_y, true, false);
    EXPECT_EQ(min_x, 125.0f);
    EXPECT_EQ(max_y, 130.0f);
    root->measure_bounds(min_x, max_x, min_y, max_y, true, false);
    EXPECT_EQ(min_x, 125.0f) << "the root has no GUI parent";
}

// ---- activation and scripts

// The scripts run on the application's script host, which the GUI reaches through its hook: unset,
// nothing runs; set, the hook is asked for each init and update function by name.
TEST_F(GuiElem, ScriptsRunAtEachActivationAndUpdateAndReactivationRestoresPlacement) {
    const std::string scripted = R"({"gui_elem_t": {"pos": [7, 8, 9], "color": [0.5, 0.5, 0.5, 1], "child": {
        "gui_elem_t": {"name": "scripted", "script_init_function": "on_init", "script_update_function": "on_update"},
        "gui_elem_t": {"name": "plain"}}}})";
    ASSERT_EQ(gui_hooks.call_script, nullptr);
    tree(scripted)->update_tree();

    // Static, so that the hook's lambda can reach it without a capture; it outlives the test and
    // is therefore cleared first.
    static std::map<std::string, int> calls;
    calls.clear();
    gui_hooks.call_script = [](const char* function) { ++calls[function]; };
    // The lookup would add a missing name to the map, but it only asks for the two script
    // functions, so the size check below still holds.
    auto global = [](const char* name) { return calls[std::string(name) == "inits" ? "on_init" : "on_update"]; };
    gui_elem_t* root = tree(scripted);
    EXPECT_EQ(global("inits"), 1);
    for (int i = 0; i < 3; ++i)
        root->update_tree();
    EXPECT_EQ(global("updates"), 3);

    // The setters change the current values only; the activation below brings back those of the
    // document.
    root->set_position({1, 2, 3});
    root->set_color(white);
    root->set_visible(false);
    root->deactivate();
    root->update_tree();
    EXPECT_EQ(global("updates"), 3) << "inactive";
    root->activate(false);
    EXPECT_EQ(global("inits"), 2);
    EXPECT_EQ(root->get_position(), (float3{7, 8, 9}));
    EXPECT_EQ(root->get_color(), (float4{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_TRUE(root->is_visible());
    EXPECT_EQ(calls.size(), 2u) << "only the named functions";
    // Left set, the hook would also be called by the trees of later tests.
    gui_hooks = {};
}

} // namespace
