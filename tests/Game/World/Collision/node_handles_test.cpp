#include <gtest/gtest.h>

#include <vector>

#include "Core/scene_loader.h"
#include "Game/World/Collision/node_handles.h"
#include "Render/model_entity.h"

namespace {

// A model entity outside any tree with nodes of the given names.
model_t* make_model(std::initializer_list<const char*> names) {
    entity_t* e = create_from_text(R"({"model_t": {"name": "m"}})");
    auto* m = static_cast<model_t*>(e);
    for (const char* name : names) {
        model_node_t n;
        n.name = stringhash(name);
        n.subtree = 1;
        m->model.nodes.push_back(n);
    }
    return m;
}

} // namespace

TEST(NodeHandles, OneHandlePerNodeNeverAnEntityId) {
    if (entity_id_map_next_id() == 0)
        entity_id_map_reserve_zero();
    model_t* m = make_model({"root", "arm"});
    const uint32_t root = node_handle_of(*m, 0), arm = node_handle_of(*m, 1);
    EXPECT_TRUE(is_node_handle(root) && is_node_handle(arm));
    EXPECT_NE(root, arm);
    EXPECT_EQ(node_handle_of(*m, 1), arm);
    EXPECT_EQ(node_handle_of(*m, 2), 0u) << "no such node";
    model_t* owner = nullptr;
    EXPECT_EQ(node_from_handle(arm, &owner), &m->model.nodes[1]);
    EXPECT_EQ(owner, m);
    EXPECT_EQ(node_from_handle(m->id), nullptr) << "an entity id is no node";
    EXPECT_EQ(node_from_handle(0), nullptr);
    destroy_tree(m);
}

TEST(NodeHandles, AStaleHandleNeverNamesAnotherNode) {
    model_t* m = make_model({"root", "arm"});
    const uint32_t arm = node_handle_of(*m, 1);

    // The model is bound anew: another node at that index is not the one the handle named.
    m->model.nodes[1].name = stringhash("leg");
    model_t* owner = m;
    EXPECT_EQ(node_from_handle(arm, &owner), nullptr);
    EXPECT_EQ(owner, nullptr);
    const uint32_t leg = node_handle_of(*m, 1);
    EXPECT_NE(leg, arm);
    EXPECT_EQ(node_from_handle(leg), &m->model.nodes[1]);
    EXPECT_EQ(node_from_handle(arm), nullptr) << "even with its slot taken again";

    // The model goes: its handles name nothing, whatever is made after.
    destroy_tree(m);
    EXPECT_EQ(node_from_handle(leg), nullptr);
    model_t* next = make_model({"root", "leg"});
    const uint32_t next_leg = node_handle_of(*next, 1);
    EXPECT_NE(next_leg, leg);
    EXPECT_EQ(node_from_handle(leg), nullptr);
    EXPECT_EQ(node_from_handle(next_leg), &next->model.nodes[1]);
    destroy_tree(next);
}

TEST(NodeHandles, SlotsOfGoneModelsAreReused) {
    // Many short-lived models (spawned clones) asking for nodes: the table sweeps the slots of models
    // that are gone instead of growing without end, and none of their handles comes back.
    std::vector<uint32_t> old;
    for (int i = 0; i < 1500; ++i) {
        model_t* m = make_model({"root", "hatch"});
        const uint32_t h = node_handle_of(*m, 1);
        ASSERT_NE(h, 0u);
        if (i % 50 == 0)
            old.push_back(h);
        destroy_tree(m);
    }
    EXPECT_LT(node_handle_slots_in_use(), 1000u);
    model_t* live = make_model({"root", "hatch"});
    const uint32_t h = node_handle_of(*live, 1);
    for (uint32_t o : old) {
        EXPECT_NE(o, h);
        EXPECT_EQ(node_from_handle(o), nullptr);
    }
    destroy_tree(live);
}
