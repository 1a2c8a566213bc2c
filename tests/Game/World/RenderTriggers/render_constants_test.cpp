#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "App/application.h"
#include "Core/scene_loader.h"
#include "Game/World/RenderTriggers/render_constants.h"
#include "Render/model_entity.h"
#include "Render/shader_constants.h"

namespace {

struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};

// A model "ship" with the nodes "hull", "wing" and "tail" and the constants the test gives below it,
// each left inactive until the test activates it; an application whose game time the test sets.
class RenderConstants : public ::testing::Test {
protected:
    void make(const std::string& constants) {
        app = std::make_unique<application_t>();
        application = app.get();
        root.reset(create_from_text(R"({"scene_t": {"name": "root", "child": {"model_t": {"name": "ship", "child": {)" +
                                    constants + "}}}}}"));
        ASSERT_NE(root, nullptr);
        root->activate(false);
        ship = static_cast<model_t*>(root->find_by_name("ship"));
        for (const char* n : {"hull", "wing", "tail"}) {
            model_node_t node;
            node.name = stringhash(n);
            ship->model.nodes.push_back(node);
        }
    }
    void TearDown() override {
        root.reset();
        app.reset();
        application = nullptr;
    }
    template <class T>
    T* find(const char* name) const {
        return static_cast<T*>(root->find_by_name(name));
    }
    const shader_constant_overrides_t* overrides(int node) const { return ship->model.nodes[size_t(node)].overrides; }
    // The value a node's override sets, and that it sets the named constant.
    static float4 value_of(const shader_constant_overrides_t* list, const char* constant) {
        EXPECT_NE(list, nullptr);
        if (!list)
            return {};
        EXPECT_EQ(list->size(), 1u);
        EXPECT_EQ(list->at(0).reg, qorrender::register_constant(stringhash(constant), 1));
        return list->at(0).block[0];
    }

    std::unique_ptr<application_t> app;
    std::unique_ptr<entity_t, tree_deleter> root;
    model_t* ship = nullptr;
};

TEST_F(RenderConstants, TheFirstRenderConstantOnANodeWinsAndEachTakesBackOnlyItsOwn) {
    make(R"("kdr_render_constant_t": {"name": "on_hull", "node": "hull", "constname": "tint",
            "value": [1, 2, 3, 4], "activate_at_startup": false},
            "kdr_render_constant_t": {"name": "everywhere", "constname": "glow", "value": [0.5, 0, 0, 1],
            "activate_at_startup": false})");
    find<entity_t>("on_hull")->activate_now(false);
    find<entity_t>("everywhere")->activate_now(false);
    EXPECT_EQ(value_of(overrides(0), "tint"), float4(1, 2, 3, 4));
    EXPECT_EQ(value_of(overrides(1), "glow"), float4(0.5f, 0, 0, 1));
    EXPECT_EQ(overrides(2), overrides(1));

    find<entity_t>("on_hull")->deactivate();
    EXPECT_EQ(overrides(0), nullptr);
    EXPECT_EQ(value_of(overrides(1), "glow"), float4(0.5f, 0, 0, 1));
    find<entity_t>("on_hull")->activate_now(false); // the node is free again
    EXPECT_EQ(value_of(overrides(0), "tint"), float4(1, 2, 3, 4));
    find<entity_t>("everywhere")->deactivate();
    EXPECT_EQ(overrides(1), nullptr);
    EXPECT_EQ(overrides(2), nullptr);
    EXPECT_NE(overrides(0), nullptr);

    // A constant that goes takes its list back from the nodes, even once it is no longer a child.
    entity_t* gone = find<entity_t>("on_hull");
    ship->remove_child(gone);
    destroy_tree(gone);
    EXPECT_EQ(overrides(0), nullptr);
}

// A copy of a model starts without the original's lists: its own constants lend theirs, and it never
// reads the original's once that is gone.
TEST_F(RenderConstants, ACopyOfTheModelLendsItsOwnAndOutlivesTheOriginal) {
    make(R"("kdr_render_constant_t": {"name": "on_hull", "node": "hull", "constname": "tint",
            "value": [1, 2, 3, 4], "activate_at_startup": false})");
    find<entity_t>("on_hull")->activate_now(false);
    ASSERT_NE(overrides(0), nullptr);
    std::unique_ptr<entity_t, tree_deleter> copy(ship->clone_tree());
    model_t& copied = *static_cast<model_t*>(copy.get());
    ASSERT_EQ(copied.model.nodes.size(), 3u);
    for (const model_node_t& n : copied.model.nodes)
        EXPECT_EQ(n.overrides, nullptr);

    root.reset(); // the original and its constant go first
    copy->first_child->activate_now(true);
    EXPECT_EQ(value_of(copied.model.nodes[0].overrides, "tint"), float4(1, 2, 3, 4));
    EXPECT_EQ(copied.model.nodes[1].overrides, nullptr);
    copy.reset();
}

TEST_F(RenderConstants, ATimeConstantRunsWithGameTimeAndWraps) {
    make(R"("kdr_time_constant_t": {"name": "scroll", "constname": "uv_scroll", "multiplier": [1, 0, 0, 0],
            "modulo": [2, 1, 1, 1], "offset": [0, -0.5, 3.5, -2.25], "activate_at_startup": false},
            "kdr_time_constant_t": {"name": "unbounded", "node": "tail", "constname": "phase", "multiplier": [1, 2, 0, 0],
            "modulo": [0, 0, 1, 1], "activate_at_startup": false},
            "kdr_render_constant_t": {"name": "fixed", "node": "wing", "constname": "tint",
            "activate_at_startup": false})");
    find<entity_t>("fixed")->activate_now(false);
    EXPECT_NE(overrides(1), nullptr); // the render constant came first
    application->game_time = 10.0f;
    entity_t* scroll = find<entity_t>("scroll");
    scroll->flags |= entity_flag_paused;
    scroll->activate_now(false);
    EXPECT_FALSE(scroll->flags & entity_flag_paused);
    // At activation: the offset, wrapped, with the sign of what is divided.
    EXPECT_EQ(value_of(overrides(1), "uv_scroll"), float4(0, -0.5f, 0.5f, -0.25f)); // replaced the wing's
    const struct {
        float seconds;
        float x;
    } rows[] = {{0.5f, 0.5f}, {1.75f, 1.75f}, {2.5f, 0.5f}, {4.25f, 0.25f}};
    for (const auto& r : rows) {
        application->game_time = 10.0f + r.seconds;
        root->update_tree();
        const float4 v = value_of(overrides(0), "uv_scroll");
        EXPECT_FLOAT_EQ(v.x, r.x) << r.seconds;
        EXPECT_EQ(v.y, -0.5f) << r.seconds;
        EXPECT_EQ(v.w, -0.25f) << r.seconds;
    }
    // A modulo of 0 does not wrap (the remainder by 0 has no value).
    find<entity_t>("unbounded")->activate_now(false);
    application->game_time += 5.0f;
    root->update_tree();
    EXPECT_EQ(value_of(overrides(2), "phase"), float4(5, 10, 0, 0));
    // Without the application the value stands.
    application = nullptr;
    root->update_tree();
    EXPECT_EQ(value_of(overrides(2), "phase"), float4(5, 10, 0, 0));
    application = app.get();
    scroll->deactivate();
    EXPECT_EQ(overrides(0), nullptr);
    EXPECT_EQ(overrides(1), nullptr);
    EXPECT_NE(overrides(2), nullptr);
}

TEST_F(RenderConstants, APostConstantClosesItsShareOfTheGapEveryFrame) {
    make(R"("kdr_post_constant_t": {"name": "slow", "speed": 0.1, "bloom_exposure": 2, "grayscale_mode": 1,
            "post_color": [0, 0.5, 1, 0], "activate_at_startup": false},
            "kdr_post_constant_t": {"name": "now", "image_saturation": 0.25, "blur_strength": 3,
            "activate_at_startup": false})");
    find<entity_t>("slow")->activate_now(false);
    root->update_tree();
    EXPECT_FLOAT_EQ(application->bloom_exposure, 1.1f);
    EXPECT_FLOAT_EQ(application->grayscale_mode, 0.1f);
    EXPECT_FLOAT_EQ(application->post_color.x, 0.9f);
    EXPECT_FLOAT_EQ(application->post_color.y, 0.95f);
    EXPECT_FLOAT_EQ(application->post_color.w, 0.9f);
    EXPECT_EQ(application->image_saturation, 1.0f); // its own default: no change
    root->update_tree();
    EXPECT_FLOAT_EQ(application->bloom_exposure, 1.19f);
    find<entity_t>("slow")->deactivate();
    find<entity_t>("now")->activate_now(false);
    root->update_tree();
    EXPECT_EQ(application->image_saturation, 0.25f);
    EXPECT_EQ(application->blur_strength, 3.0f);
    EXPECT_EQ(application->bloom_exposure, 1.0f); // back to its value at once
    application = nullptr;
    root->update_tree(); // nothing to drive
    application = app.get();
}

TEST_F(RenderConstants, WithoutAModelParentNothingHappens) {
    app = std::make_unique<application_t>();
    application = app.get();
    root.reset(create_from_text(R"({"scene_t": {"name": "root", "child": {
        "kdr_render_constant_t": {"name": "fixed", "constname": "tint", "value": [1, 2]},
        "folder_t": {"name": "folder", "child": {"kdr_time_constant_t": {"name": "timed", "constname": "t"}}},
        "model_t": {"name": "empty", "child": {"kdr_render_constant_t": {"name": "nodeless"}}}}}})"));
    ASSERT_NE(root, nullptr);
    root->activate(false);
    application->game_time = 3.0f;
    root->update_tree();
    root->deactivate();
    // Fewer than four numbers leave the value as it was.
    EXPECT_EQ(find<kdr_render_constant_t>("fixed")->value, float4(0, 0, 0, 0));
}

} // namespace
