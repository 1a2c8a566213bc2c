#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

#include "Game/World/Collision/box_collider.h"
#include "Game/World/Collision/sphere_collider.h"
#include "collision_fixture.h"

namespace {

void place(entity_t* e, const float3& at) {
    float4x4 m = float4x4::identity_matrix();
    m.translation() = at;
    e->set_local_matrix(m);
}

TEST(ColliderRegistry, ActiveCollidersInOrderWithSwapRemoval) {
    collision_stage_t stage(R"("kdr_box_collider_t": {"name": "a"}, "kdr_sphere_collider_t": {"name": "b"},
                               "kdr_box_collider_t": {"name": "c"}, "kdr_box_collider_t": {"name": "d",
                               "activate_at_startup": false})");
    auto* a = stage.find<kdr_collider_t>("a");
    auto* b = stage.find<kdr_collider_t>("b");
    auto* c = stage.find<kdr_collider_t>("c");
    auto* d = stage.find<kdr_collider_t>("d");
    std::vector<kdr_collider_t*>& list = stage.stage->colliders;
    ASSERT_EQ(list, (std::vector<kdr_collider_t*>{a, b, c}));
    EXPECT_EQ(a->scene_index, 0);
    EXPECT_EQ(c->scene_index, 2);
    EXPECT_EQ(d->scene_index, -1);

    a->deactivate();
    EXPECT_EQ(list, (std::vector<kdr_collider_t*>{c, b}));
    EXPECT_EQ(a->scene_index, -1);
    EXPECT_EQ(c->scene_index, 0);
    stage.stage->unregister_collider(a); // not registered: nothing
    EXPECT_EQ(list.size(), 2u);

    a->activate(false);
    EXPECT_EQ(list, (std::vector<kdr_collider_t*>{c, b, a}));
    EXPECT_EQ(a->scene_index, 2);

    // Deleted while active, it leaves the registry.
    stage.stage->remove_child(b);
    destroy_tree(b);
    EXPECT_EQ(list, (std::vector<kdr_collider_t*>{c, a}));
    EXPECT_EQ(a->scene_index, 1);
}

TEST(ColliderQueries, RaycastKeepsTheSmallestParameterAndTheEarlierOnTies) {
    collision_stage_t stage(R"("kdr_box_collider_t": {"name": "far", "extent": [1, 1, 1]},
                               "kdr_box_collider_t": {"name": "near", "extent": [1, 1, 1]},
                               "kdr_box_collider_t": {"name": "near_too", "extent": [1, 1, 1]},
                               "kdr_box_collider_t": {"name": "behind", "extent": [1, 1, 1]},
                               "kdr_sphere_collider_t": {"name": "armour",
                                   "spheres": [{"center": [0, 0, 0], "radius": 1}]})");
    auto* far = stage.find<kdr_collider_t>("far");
    auto* near = stage.find<kdr_collider_t>("near");
    auto* near_too = stage.find<kdr_collider_t>("near_too");
    auto* armour = stage.find<kdr_collider_t>("armour");
    place(far, {41, 0, 0});
    place(near, {21, 0, 0});
    place(near_too, {21, 0, 0});
    place(stage.find<kdr_collider_t>("behind"), {-21, 0, 0});
    place(armour, {11, 0, 0});
    armour->bullet_collider = 0;

    float t = -1;
    EXPECT_EQ(stage.stage->raycast_colliders({0, 0, 0}, {100, 0, 0}, 0.5f, t), near);
    EXPECT_FLOAT_EQ(t, 0.2f);
    near->bullet_collider = 0;
    EXPECT_EQ(stage.stage->raycast_colliders({0, 0, 0}, {100, 0, 0}, 0.5f, t), near_too);
    // Starting inside one: 0.
    EXPECT_EQ(stage.stage->raycast_colliders({41, 0, 0}, {100, 0, 0}, 0.5f, t), far);
    EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(stage.stage->raycast_colliders({0, 10, 0}, {100, 10, 0}, 0.5f, t), nullptr);
    EXPECT_EQ(t, FLT_MAX);
}

TEST(ColliderQueries, PointQueryTakesTheFirstYesOfAPlayerCollider) {
    collision_stage_t stage(R"("kdr_sphere_collider_t": {"name": "ghost", "player_collider": false,
                                   "spheres": [{"center": [0, 0, 0], "radius": 5}]},
                               "kdr_box_collider_t": {"name": "box", "extent": [2, 2, 2]})");
    place(stage.find<kdr_collider_t>("box"), {20, 0, 0});
    EXPECT_FALSE(stage.stage->point_in_colliders({0, 0, 0}, 1)) << "only player colliders count";
    EXPECT_TRUE(stage.stage->point_in_colliders({17.5f, 0, 0}, 1));
    EXPECT_FALSE(stage.stage->point_in_colliders({16.5f, 0, 0}, 1));
}

} // namespace
