/*
 * Tests how scenes join and leave the list of overlays, what their renderers draw, and how updates
 * reach their children. Activation enters a scene's renderer in gui_state's list, and deactivation
 * or destruction takes it out. A pass over that list, sorted by depth, then draws the scenes. The
 * list holds pointers into the scenes, so an entry must not outlive its scene.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Core/scene_loader.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_scene.h"
#include "gui_fixture.h"
#include "quad_probe.h"

namespace {

class GuiScene : public GuiTest {
protected:
    // The scene is left inactive, because activation is what puts it in the list and the tests
    // choose when that happens.
    gui_scene_t* scene(const std::string& text) {
        entity_t* root = create_from_text(text);
        EXPECT_TRUE(root && root->is_kind_of(gui_scene_t::static_class_index())) << text;
        return root ? static_cast<gui_scene_t*>(own(root)) : nullptr;
    }
    // A scene of the depth with one probe at (x, 0).
    gui_scene_t* scene_at(float depth, int x) {
        return scene(R"({"gui_scene_t": {"depth": )" + std::to_string(depth) + R"(, "child": {"quad_probe_t": {"pos": [)" +
                     std::to_string(x) + ", 0, 0]}}}}");
    }
    // The overlay pass: the list by ascending depth, each renderer drawn in the "OPAQUE" layer.
    void draw_overlay() {
        // Sorts a copy, so the list itself keeps its order. The greatest depth is drawn last and
        // ends up on top. std::sort leaves equal depths in no fixed order, so a test that compares
        // the drawing order needs distinct depths.
        std::vector<gui_overlay_t> list = gui_state->gui_overlays;
        std::sort(list.begin(), list.end(), [](const gui_overlay_t& a, const gui_overlay_t& b) { return a.depth < b.depth; });
        for (const gui_overlay_t& o : list)
            o.renderer->draw(opaque);
    }
    std::vector<int> xs_drawn() {
        std::vector<int> xs;
        for (const drawn_quads_t& d : drawn())
            xs.push_back(int(std::lround(d.corners.at(0).x)));
        return xs;
    }
    static bool listed(const gui_scene_t* s) {
        const auto& list = gui_state->gui_overlays;
        // An entry is matched by the address of the renderer inside the scene, so scenes of equal
        // depth are not confused.
        return std::any_of(list.begin(), list.end(), [s](const gui_overlay_t& o) { return o.renderer == &s->renderer; });
    }
};

TEST_F(GuiScene, PropertiesFromTheDocument) {
    gui_scene_t* s = scene(R"({"gui_scene_t": {"ingame": true, "disable_gui": true, "depth": 2.5}})");
    EXPECT_EQ(s->ingame, 1);
    EXPECT_EQ(s->disable_gui, 1);
    EXPECT_EQ(s->depth, 2.5f);
    EXPECT_TRUE(s->is_kind_of(scene_t::static_class_index()));
    EXPECT_TRUE(gui_state->gui_overlays.empty()) << "only activation joins the list";
}

TEST_F(GuiScene, TheDeeperSceneDrawsOnTop) {
    // Activated in the reverse of the drawing order: entry 0 has depth 10, and it takes the sort
    // in draw_overlay to get 0 before 10.
    gui_scene_t* over = scene_at(10, 10);
    gui_scene_t* under = scene_at(0, 0);
    over->activate(false);
    under->activate(false);
    ASSERT_EQ(gui_state->gui_overlays.size(), 2u);
    EXPECT_EQ(gui_state->gui_overlays[0].depth, 10.0f);
    draw_overlay();
    EXPECT_EQ(xs_drawn(), (std::vector<int>{0, 10}));
}

TEST_F(GuiScene, TheRendererDrawsOnlyActiveVisibleGuiTopLevelElements) {
    // The probe at 6 brings its child along at 6 + 1 = 7. The probes at 2 and 4 are lost with
    // their parents, one not a GUI element and the other invisible.
    gui_scene_t* s = scene(R"({"gui_scene_t": {"child": {
        "quad_probe_t": {"pos": [1, 0, 0]},
        "entity_t": {"child": {"quad_probe_t": {"pos": [2, 0, 0]}}},
        "quad_probe_t": {"pos": [3, 0, 0], "visible": false, "child": {"quad_probe_t": {"pos": [4, 0, 0]}}},
        "quad_probe_t": {"pos": [5, 0, 0], "activate_at_startup": false},
        "quad_probe_t": {"pos": [6, 0, 0], "child": {"quad_probe_t": {"pos": [1, 0, 0]}}}}}})");
    s->activate(false);
    draw_overlay();
    EXPECT_EQ(xs_drawn(), (std::vector<int>{1, 6, 7}));
}

TEST_F(GuiScene, DeactivatingOneOfThreeKeepsTheOtherTwo) {
    // Takes out the first, the middle and the last entry in turn. The remaining two are
    // deactivated as well, so that each round starts with an empty list.
    for (int gone = 0; gone < 3; ++gone) {
        gui_scene_t* s[3] = {scene_at(0, 0), scene_at(1, 1), scene_at(2, 2)};
        for (gui_scene_t* x : s)
            x->activate(false);
        s[gone]->deactivate();
        EXPECT_EQ(gui_state->gui_overlays.size(), 2u) << gone;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(listed(s[i]), i != gone) << gone << " " << i;
        for (int i = 0; i < 3; ++i)
            if (i != gone)
                s[i]->deactivate();
        EXPECT_TRUE(gui_state->gui_overlays.empty());
    }
}

TEST_F(GuiScene, APausedOrInactiveScenesChildrenStillUpdate) {
    gui_scene_t* s = scene(R"({"gui_scene_t": {"child": {"quad_probe_t": {"name": "a"},
                                                         "quad_probe_t": {"name": "b", "activate_at_startup": false}}}})");
    s->activate(false);
    auto* a = static_cast<quad_probe_t*>(s->find_by_name("a"));
    auto* b = static_cast<quad_probe_t*>(s->find_by_name("b"));
    // This pauses the scene alone. The update still reaches a and passes over b, which was not
    // activated; pausing a itself then holds its count at 1.
    s->handle_message(name_hash("pause"), nullptr);
    ASSERT_TRUE(s->flags & entity_flag_paused);
    s->update_tree();
    EXPECT_EQ(a->updates, 1u);
    EXPECT_EQ(b->updates, 0u) << "each child keeps to its own flags";
    a->handle_message(name_hash("pause"), nullptr);
    s->update_tree();
    EXPECT_EQ(a->updates, 1u);
}

// The frontend above hears of a scene's activation and deactivation through the GUI's hooks; unset,
// the scene goes on without them.
TEST_F(GuiScene, TheFrontendHearsOfActivationAndDeactivation) {
    gui_scene_t* s = scene(R"({"gui_scene_t": {}})");
    ASSERT_EQ(gui_hooks.scene_loaded, nullptr);
    s->activate(false);
    EXPECT_TRUE(s->is_active());
    s->deactivate();

    // Static, so that the lambdas can reach it without captures. The pointers in it are only
    // compared, not followed.
    static std::vector<std::pair<std::string, gui_scene_t*>> heard;
    heard.clear();
    gui_hooks.scene_loaded = [](gui_scene_t* scene) { heard.push_back({"loaded", scene}); };
    gui_hooks.scene_unloaded = [](gui_scene_t* scene) { heard.push_back({"unloaded", scene}); };
    s->activate(false);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::make_pair(std::string("loaded"), s));
    s->deactivate();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], std::make_pair(std::string("unloaded"), s));
    // The next test to activate a scene would otherwise still report to these lambdas.
    gui_hooks = {};
}

TEST_F(GuiScene, ASceneDeletedWhileListedLeavesTheList) {
    gui_scene_t* kept = scene_at(0, 0);
    kept->activate(false);
    // Not handed to own(), because the test destroys it by hand and TearDown would do so a second
    // time. Had the entry stayed in the list, the drawing below would reach a renderer that is
    // gone.
    entity_t* doomed = create_from_text(R"({"gui_scene_t": {"depth": 3}})");
    ASSERT_NE(doomed, nullptr);
    doomed->activate(false);
    ASSERT_EQ(gui_state->gui_overlays.size(), 2u);
    destroy_tree(doomed);
    ASSERT_EQ(gui_state->gui_overlays.size(), 1u);
    EXPECT_TRUE(listed(kept));
    draw_overlay();
    EXPECT_EQ(xs_drawn(), (std::vector<int>{0}));
}

TEST_F(GuiScene, ACopyIsInNoList) {
    gui_scene_t* s = scene(R"({"gui_scene_t": {"depth": 4, "ingame": true}})");
    s->activate(false);
    // The source is active and listed at this point, so the copy must neither add an entry nor,
    // when destroyed, take the original's away.
    entity_t* copy = s->clone();
    ASSERT_TRUE(copy->is_kind_of(gui_scene_t::static_class_index()));
    EXPECT_EQ(static_cast<gui_scene_t*>(copy)->depth, 4.0f);
    destroy_tree(copy);
    EXPECT_TRUE(listed(s));
    EXPECT_EQ(gui_state->gui_overlays.size(), 1u);

    // The copy operation's copy starts inactive and joins the list when it is activated.
    auto* twin = static_cast<gui_scene_t*>(s->get_metaobject()->clone(*s));
    EXPECT_FALSE(twin->is_active());
    EXPECT_FALSE(listed(twin));
    // Now both are listed, and destroying twin has to remove its own entry and keep that of s.
    twin->activate(true);
    EXPECT_TRUE(twin->is_active());
    EXPECT_TRUE(listed(twin));
    EXPECT_EQ(gui_state->gui_overlays.size(), 2u);
    destroy_tree(twin);
    EXPECT_TRUE(listed(s));
    EXPECT_EQ(gui_state->gui_overlays.size(), 1u);
}

} // namespace
