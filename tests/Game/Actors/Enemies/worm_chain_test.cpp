/*
 * Checks a chain of model nodes that trails behind an enemy like a worm. The chain object sits
 * under the enemy, collects the nodes named by a prefix and a running number, and remembers the
 * gaps between them as rest lengths. In each update the head goes to the enemy's position, the
 * other segments follow at their rest lengths, and the results are written back to the nodes and
 * to the enemy's hit spheres. The tests move the enemy by its matrix and compare positions, nodes
 * and spheres after the update.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Game/Actors/Enemies/worm_chain.h"
#include "enemy_fixture.h"

namespace {

class Worm : public EnemyTest {
protected:
    // A chain "b0" .. "b5" along +x, each a child of the one before, the gaps 2, 3, 1, 4, 2; and a
    // spare node.
    void SetUp() override {
        EnemyTest::SetUp();
        // Parents are given by index with 0 for the root, so "b0" is node 1 and is the parent of
        // "b1". Each offset is relative to the parent and so is the gap itself.
        load_model("models/worm", {{"b0", 0, {1, 0, 0}},
                                   {"b1", 1, {2, 0, 0}},
                                   {"b2", 2, {3, 0, 0}},
                                   {"b3", 3, {1, 0, 0}},
                                   {"b4", 4, {4, 0, 0}},
                                   {"b5", 5, {2, 0, 0}},
                                   {"spare", 0, {0, 5, 0}}});
        // The same chain without "b3". The nodes "b4" and "b5" are still there, joined to "b2", to
        // show that the chain does not skip over the missing number.
        load_model("models/gap", {{"b0", 0, {1, 0, 0}},
                                  {"b1", 1, {2, 0, 0}},
                                  {"b2", 2, {3, 0, 0}},
                                  {"b4", 3, {4, 0, 0}},
                                  {"b5", 4, {2, 0, 0}}});
    }
    // Returns nothing because ASSERT_NE needs a void function; the tests get the worm through w.
    // Extra properties bring their own comma, so they may be left empty.
    void make_worm(const char* parent_class, const char* model, const std::string& properties = "") {
        make(std::string("\"") + parent_class + R"(": {"name": "e", "object": ")" + model + "\"" +
             (properties.empty() ? "" : ", " + properties) +
             R"(, "initial_local_matrix": {"pos": [10, 0, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]},
                "child": {"kdr_kukac_t": {"name": "w", "bone_name": "b"}}})");
        w = find<kdr_kukac_t>("w");
        ASSERT_NE(w, nullptr);
    }
    // Replaces the whole matrix, so the enemy ends up unturned and at scale 1. The sphere check
    // relies on this when it gets local positions by plain subtraction.
    void move_enemy(const float3& to) {
        float4x4 m = float4x4::identity_matrix();
        m.translation() = to;
        w->parent->set_local_matrix(m);
    }

    kdr_kukac_t* w = nullptr;
};

TEST_F(Worm, UnderAnythingButAnEnemyItDoesNothing) {
    make_worm("model_t", "models/worm");
    EXPECT_TRUE(w->segments.empty());
    auto* m = find<model_t>("e");
    // A copy, not a reference, so that it keeps the state from before the move.
    const std::vector<model_node_t> before = m->model.nodes;
    move_enemy({-5, 0, 0});
    update(3);
    EXPECT_TRUE(w->segments.empty());
    for (size_t i = 1; i < before.size(); ++i)
        EXPECT_EQ(m->model.nodes[i].local_matrix, before[i].local_matrix) << i;
}

TEST_F(Worm, TheChainEndsAtTheFirstMissingNumber) {
    make_worm("kelodrav_enemy_t", "models/gap");
    // "b0", "b1" and "b2".
    ASSERT_EQ(w->segments.size(), 3u);
    // One length fewer than segments. In the model the three nodes stand at x = 1, 3 and 6, which
    // is 11, 13 and 16 with the enemy at 10. The chain is shifted back by 1 so that its head sits
    // on the enemy, giving 10, 12 and 15.
    EXPECT_EQ(w->segment_lengths, (std::vector<float>{2, 3}));
    // Moved onto the enemy, the shape kept.
    EXPECT_EQ(w->segment_positions, (std::vector<float3>{{10, 0, 0}, {12, 0, 0}, {15, 0, 0}}));
    const model_data_t& m = find("e")->model;
    // The segments are indices into the model's nodes, not copies of them.
    EXPECT_EQ(m.nodes[w->segments[0]].name, stringhash("b0"));
    EXPECT_EQ(m.nodes[w->segments[2]].name, stringhash("b2"));
}

TEST_F(Worm, ALongBoneNameIsTakenWholeAndTheChainStillEndsAtTheFirstMissingNumber) {
    // Beyond any fixed name buffer: "x...x0" and "x...x1" form the chain; the cut prefix alone, which
    // every number would come to under a cut, is a node too but not one of the chain's.
    const std::string prefix(310, 'x');
    // The chain's names are 311 characters long. They differ from each other in the last one
    // alone, so losing the end would make them equal.
    const std::string cut(299, 'x'), first = prefix + "0", second = prefix + "1";
    // The second node is the child of the first at a distance of 2, which is the single rest
    // length expected below. The node with the cut name hangs under the root.
    load_model("models/long", {{first.c_str(), 0, {1, 0, 0}}, {second.c_str(), 1, {2, 0, 0}}, {cut.c_str(), 0, {0, 1, 0}}});
    make(R"("kelodrav_enemy_t": {"name": "e", "object": "models/long", "child": {"kdr_kukac_t": {"name": "w", "bone_name": ")" +
         prefix + R"("}}})");
    w = find<kdr_kukac_t>("w");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->segments.size(), 2u);
    EXPECT_EQ(w->segment_lengths, (std::vector<float>{2}));
    EXPECT_EQ(find("e")->model.nodes[w->segments[1]].name, stringhash(second.c_str()));
}

TEST_F(Worm, EveryLinkKeepsItsRestLengthAndTheSpheresRide) {
    // Seven spheres for six segments: sphere i rides on segment i and the last has none to follow.
    // The odd starting centres make a sphere that was not moved easy to spot.
    make_worm("kelodrav_enemy_t", "models/worm",
              R"("hit_spheres": [{"center": [0, 0, 0], "radius": 1}, {"center": [0, 0, 0], "radius": 2},
                                 {"center": [7, 7, 7], "radius": 3}, {"center": [8, 8, 8], "radius": 4},
                                 {"center": [9, 9, 9], "radius": 5}, {"center": [1, 2, 3], "radius": 6},
                                 {"center": [4, 5, 6], "radius": 7}])");
    ASSERT_EQ(w->segments.size(), 6u);
    const std::vector<float> rest{2, 3, 1, 4, 2};
    EXPECT_EQ(w->segment_lengths, rest);
    kelodrav_enemy_t* e = find("e");
    // The head swings round and pushes back into the body, then leads it off upwards.
    const float3 path[] = {{14, 0, 0}, {16, 1, 0}, {17, 3, 1}, {12, 6, -2}, {8, 9, 0}, {8, 20, 0}};
    for (const float3& at : path) {
        move_enemy(at);
        update();
        SCOPED_TRACE(testing::Message() << at.x << ", " << at.y << ", " << at.z);
        // Exact equality: the head takes the enemy's position as it is, with no length to keep.
        EXPECT_EQ(w->segment_positions[0], at);
        const model_data_t& m = e->model;
        // Starts at 1 because the head has no predecessor; link i uses the length at i - 1.
        for (size_t i = 1; i < 6; ++i) {
            EXPECT_NEAR(length(w->segment_positions[i] - w->segment_positions[i - 1]), rest[i - 1], 1e-4f) << i;
            // The model's nodes follow after the write-back.
            const float3 node = m.nodes[w->segments[i]].world_matrix.translation();
            EXPECT_NEAR(length(node - w->segment_positions[i]), 0.0f, 1e-4f) << i;
            EXPECT_TRUE(std::isfinite(node.x) && std::isfinite(node.y) && std::isfinite(node.z));
        }
        for (size_t i = 0; i < 6; ++i) {
            const float3 local = w->segment_positions[i] - at; // the enemy is unturned
            EXPECT_NEAR(length(e->hit_spheres[i].center - local), 0.0f, 1e-4f) << i;
        }
        EXPECT_EQ(e->hit_spheres[6].center, (float3{4, 5, 6})) << "no segment: kept";
        EXPECT_EQ(e->hit_spheres[6].radius, 7.0f);
        // The centre of sphere 0 was overwritten while its radius stays as the document gave it.
        EXPECT_EQ(e->hit_spheres[0].radius, 1.0f);
    }
}

// Two segments on one point have no direction between them, and dividing by their distance of zero
// would give NaN. That would then spread down the chain and into the node matrices.
TEST_F(Worm, ASegmentOnItsPredecessorKeepsItsPlace) {
    make_worm("kelodrav_enemy_t", "models/worm");
    ASSERT_EQ(w->segments.size(), 6u);
    // The whole chain folded onto the head's point.
    for (float3& p : w->segment_positions)
        p = {10, 0, 0};
    // The enemy does not move, so the head stays at (10, 0, 0) on top of the others for all three
    // frames.
    update(3);
    for (const float3& p : w->segment_positions)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    const model_data_t& m = find("e")->model;
    // The axes are checked besides the positions, because a missing direction could spoil a node's
    // rotation while its position stays finite.
    for (uint32_t s : w->segments)
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isfinite(length(m.nodes[s].world_matrix.axis(k)))) << s;
}

} // namespace
