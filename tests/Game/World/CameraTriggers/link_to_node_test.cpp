#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Core/scene_loader.h"
#include "Game/World/CameraTriggers/link_to_node.h"
#include "Render/model_entity.h"
#include "support/matrix_expect.h"

namespace {

struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};

// A model "near" (inside a folder, inside the model "far") holding the links; the models' nodes are set
// by the tests after activation, as an animation would pose them.
class LinkToNode : public ::testing::Test {
protected:
    void SetUp() override {
        root.reset(create_from_text(R"({"model_t": {"name": "far", "child": {"folder_t": {"name": "between", "child": {
            "model_t": {"name": "near", "child": {
                "kdr_link_to_3d_node_t": {"name": "gun", "node_name": "gun"},
                "kdr_link_to_3d_node_t": {"name": "once", "node_name": "gun", "continuous": false},
                "folder_t": {"name": "deeper", "child": {"kdr_link_to_3d_node_t": {"name": "deep", "node_name": "gun"}}},
                "kdr_link_to_3d_node_t": {"name": "wing", "node_name": "wing"}}}}}}}})"));
        ASSERT_NE(root, nullptr);
        root->activate(false);
        far = static_cast<model_t*>(root->find_by_name("far"));
        near = static_cast<model_t*>(root->find_by_name("near"));
    }

    kdr_link_to_3d_node_t* link(const char* name) { return static_cast<kdr_link_to_3d_node_t*>(root->find_by_name(name)); }
    static void add_node(model_t* m, const char* name, const float4x4& world) {
        model_node_t n;
        n.name = stringhash(name);
        n.local_matrix = n.world_matrix = world; // a root node past the first keeps its local matrix as world
        m->model.nodes.push_back(n);
    }
    // Re-activates the link, so it binds to the nodes as they are now.
    static void rebind(kdr_link_to_3d_node_t* l) {
        l->deactivate();
        l->activate(false);
    }

    std::unique_ptr<entity_t, tree_deleter> root;
    model_t* far = nullptr;
    model_t* near = nullptr;
};

const float4x4 sheared = matrix_rows({2, 0.5f, 0, 0,  //
                                      1, 3, 0, 0,     //
                                      0, 0.6f, 0.8f, 0, //
                                      7, 8, 9, 1});

TEST_F(LinkToNode, ASkewedNodeGivesStraightAxesWithItsDepthAndLengths) {
    add_node(near, "body", float4x4::identity_matrix());
    add_node(near, "gun", sheared);
    kdr_link_to_3d_node_t* l = link("gun");
    rebind(l);
    ASSERT_NE(l->node(), nullptr);
    EXPECT_EQ(l->node_index, 1u);
    const float4x4& w = l->get_world_matrix();
    EXPECT_EQ(w.row(3), sheared.row(3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(length(w.axis(i)), length(sheared.axis(i)), 1e-5f) << i;
        EXPECT_NEAR(dot(w.axis(i), w.axis((i + 1) % 3)), 0.0f, 1e-5f) << i;
    }
    const float3 z = sheared.axis(2) / length(sheared.axis(2));
    const float3 wz = w.axis(2) / length(w.axis(2));
    EXPECT_NEAR(dot(z, wz), 1.0f, 1e-6f);
    // Y stays on the node's side: X = Y x Z keeps the handedness.
    EXPECT_GT(dot(w.axis(1), sheared.axis(1)), 0.0f);
    EXPECT_GT(dot(w.axis(0), sheared.axis(0)), 0.0f);

    // The link and what hangs below it follow the node every frame; the once-only link stays put.
    kdr_link_to_3d_node_t* once = link("once");
    rebind(once);
    kdr_link_to_3d_node_t* deep = link("deep");
    rebind(deep);
    float4x4 moved = float4x4::identity_matrix();
    moved.translation() = {-4, 0, 2};
    near->model.nodes[1].local_matrix = moved;
    root->update_tree();
    expect_near(l->get_world_matrix(), moved, 1e-6f);
    expect_near(deep->get_world_matrix(), moved, 1e-6f);
    EXPECT_EQ(once->get_world_matrix().row(3), sheared.row(3));
}

TEST_F(LinkToNode, OnlyTheNearestModelIsSearchedAndOnlyOnce) {
    add_node(far, "wing", sheared);
    kdr_link_to_3d_node_t* wing = link("wing");
    const float4x4 before = wing->get_world_matrix();
    rebind(wing);
    EXPECT_EQ(wing->node(), nullptr); // "far" has the node, "near" does not
    EXPECT_EQ(wing->model_id, 0u);
    // The node appears later: no retry.
    add_node(near, "wing", sheared);
    root->update_tree();
    EXPECT_EQ(wing->node(), nullptr);
    expect_near(wing->get_world_matrix(), before, 0.0f);
}

TEST_F(LinkToNode, DegenerateNodesAreTakenAsTheyAre) {
    const float4x4 flat = matrix_rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1});        // no Z length
    const float4x4 parallel = matrix_rows({1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 2, 3, 1});    // Y along Z
    for (const float4x4& m : {flat, parallel}) {
        near->model.nodes.clear();
        add_node(near, "gun", m);
        kdr_link_to_3d_node_t* l = link("gun");
        rebind(l);
        ASSERT_NE(l->node(), nullptr);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_TRUE(std::isfinite(l->get_world_matrix().m[i][j]));
        expect_near(l->get_world_matrix(), m, 0.0f);
    }
}

TEST_F(LinkToNode, ANodeThatGoesIsNoLongerFollowed) {
    add_node(near, "gun", sheared);
    kdr_link_to_3d_node_t* l = link("gun");
    rebind(l);
    const float4x4 before = l->get_world_matrix();
    // The model is bound to another file: its nodes go, or another node takes the place.
    near->model.nodes.clear();
    root->update_tree();
    EXPECT_EQ(l->node(), nullptr);
    add_node(near, "tail", float4x4::identity_matrix());
    add_node(near, "gun", float4x4::identity_matrix());
    EXPECT_EQ(l->node(), nullptr);
    root->update_tree();
    expect_near(l->get_world_matrix(), before, 0.0f);
    // The model itself goes.
    const uint32_t id = l->model_id;
    near->remove_child(l);
    near->parent->remove_child(near);
    destroy_tree(near);
    near = nullptr;
    EXPECT_EQ(entity_id_map_lookup(id), nullptr);
    EXPECT_EQ(l->node(), nullptr);
    l->update();
    destroy_tree(l);
}

} // namespace
