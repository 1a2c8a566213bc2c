/*
 * Checks how a stage keeps its active colliders and searches them. The tests build a stage from a
 * JSON fragment, move colliders with place, and call the stage's queries directly, with no frame
 * update between. Colliders enter and leave the lists through activate and deactivate, and list
 * order matters: it settles ties and decides which mesh collider answers first.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

#include "Game/World/Collision/box_collider.h"
#include "Game/World/Collision/sphere_collider.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "collision_fixture.h"

namespace {

// Replaces the whole local matrix, so any earlier turn, scale or offset is lost.
void place(entity_t* e, const float3& at) {
    float4x4 m = float4x4::identity_matrix();
    m.translation() = at;
    e->set_local_matrix(m);
}

// A square wall facing -z at depth z, corners +-1, as the one part of a mesh collider.
trimesh_part_t wall(float z) {
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    add_square(positions, indices, z, 1.0f);
    return make_part(positions, indices);
}

// Gives the stage's mesh collider its parts as a build would and lets it join the list again.
kdr_trianglemesh_collider_t* give_parts(collision_stage_t& stage, const char* name, std::vector<trimesh_part_t> parts) {
    auto* m = stage.find<kdr_trianglemesh_collider_t>(name);
    EXPECT_NE(m, nullptr);
    // The collider leaves the list before its parts change, and activate below appends it again,
    // so the order of the give_parts calls becomes the list order: m1, then m2 in the geometry
    // test.
    m->deactivate();
    m->parts = std::move(parts);
    for (trimesh_part_t& p : m->parts)
        p.collider = m;
    m->built = true;
    m->activate(false);
    return m;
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
    // The last entry fills the gap: c moves from slot 2 to slot 0 while b stays at 1, so c's
    // scene_index has to change too.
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
    // b sat in slot 1, so a, the last entry, moves there from 2. If b stayed listed, the stage
    // would keep a dangling pointer.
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
    // This sphere is the first thing on the ray and would win if the query ignored the flag.
    armour->bullet_collider = 0;

    float t = -1;
    // The segment is 100 long and the face of near is at x = 20, so t = 0.2. near_too ties and
    // loses by its later place; far would give 0.4.
    EXPECT_EQ(stage.stage->raycast_colliders({0, 0, 0}, {100, 0, 0}, 0.5f, t), near);
    EXPECT_FLOAT_EQ(t, 0.2f);
    near->bullet_collider = 0;
    EXPECT_EQ(stage.stage->raycast_colliders({0, 0, 0}, {100, 0, 0}, 0.5f, t), near_too);
    // Starting inside one: 0.
    EXPECT_EQ(stage.stage->raycast_colliders({41, 0, 0}, {100, 0, 0}, 0.5f, t), far);
    EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(stage.stage->raycast_colliders({0, 10, 0}, {100, 10, 0}, 0.5f, t), nullptr);
    // A miss still writes t, replacing the 0 left by the call before.
    EXPECT_EQ(t, FLT_MAX);
}

TEST(ColliderQueries, PointQueryTakesTheFirstYesOfAPlayerCollider) {
    collision_stage_t stage(R"("kdr_sphere_collider_t": {"name": "ghost", "player_collider": false,
                                   "spheres": [{"center": [0, 0, 0], "radius": 5}]},
                               "kdr_box_collider_t": {"name": "box", "extent": [2, 2, 2]})");
    place(stage.find<kdr_collider_t>("box"), {20, 0, 0});
    EXPECT_FALSE(stage.stage->point_in_colliders({0, 0, 0}, 1)) << "only player colliders count";
    // The box face is at x = 18: a radius of 1 bridges the 0.5 from 17.5, but not the 1.5 from
    // 16.5.
    EXPECT_TRUE(stage.stage->point_in_colliders({17.5f, 0, 0}, 1));
    EXPECT_FALSE(stage.stage->point_in_colliders({16.5f, 0, 0}, 1));
}

TEST(GeometryQueries, OnlyPartsWhoseWorldBoxOverlapsAreAskedAndTheFirstHitEndsTheSearch) {
    collision_stage_t stage(R"("kdr_trianglemesh_collider_t": {"name": "m1"},
                               "kdr_trianglemesh_collider_t": {"name": "m2"})");
    kdr_trianglemesh_collider_t* m1 = give_parts(stage, "m1", {wall(5.0f)});
    kdr_trianglemesh_collider_t* m2 = give_parts(stage, "m2", {wall(2.0f), wall(0.0f)});
    ASSERT_EQ(stage.stage->mesh_colliders, (std::vector<kdr_trianglemesh_collider_t*>{m1, m2}));

    // Both colliders lie across the segment: the first in the list answers, though m2's walls are nearer.
    float3 point, normal;
    ASSERT_TRUE(stage.stage->segment_hits_geometry(point, normal, {0.5f, 0, -10}, {0.5f, 0, 10}));
    expect_near3(point, {0.5f, 0, 5}, 1e-5f);
    expect_near3(normal, {0, 0, -1}, 1e-6f);

    // Moved aside, m1 is no longer a candidate; within m2 the first overlapping part answers.
    place(m1, {10, 0, 0});
    // m1's box now spans x from 9 to 11. In m2 the wall at z = 2 is listed first and wins over the
    // one at z = 0, which the segment meets earlier.
    ASSERT_TRUE(stage.stage->segment_hits_geometry(point, normal, {0.5f, 0, -10}, {0.5f, 0, 10}));
    expect_near3(point, {0.5f, 0, 2}, 1e-5f);
    // Starts with a null entry, so the comparison below also shows that the call drops old
    // contents.
    std::vector<trimesh_part_t*> found = {nullptr};
    aabb_t box;
    box.min = {9, -0.5f, 0};
    box.max = {11, 0.5f, 6};
    stage.stage->collect_mesh_colliders(box, found);
    EXPECT_EQ(found, (std::vector<trimesh_part_t*>{&m1->parts[0]}));
    // Takes in z = 2 but not z = 0, so parts of one collider are picked separately.
    box.min = {-0.5f, -0.5f, 1};
    box.max = {0.5f, 0.5f, 3};
    stage.stage->collect_mesh_colliders(box, found);
    EXPECT_EQ(found, (std::vector<trimesh_part_t*>{&m2->parts[0]}));

    // A part is asked only through its bounds: bounds that lie about the triangles hide them.
    m2->parts[0].bounds_min = {50, 50, 50, 0};
    m2->parts[0].bounds_max = {51, 51, 51, 0};
    ASSERT_TRUE(stage.stage->segment_hits_geometry(point, normal, {0.5f, 0, -10}, {0.5f, 0, 10}));
    expect_near3(point, {0.5f, 0, 0}, 1e-5f);

    // Spheres: the pushed centre and the normal of the first part in contact.
    float3 pushed;
    // The centre is 0.5 in front of the wall at z = 5 and is pushed back along the normal to z =
    // 4, one radius away. From 3.9 the gap is already 1.1, so nothing touches.
    ASSERT_TRUE(stage.stage->sphere_hits_geometry(normal, pushed, {10.2f, 0.3f, 4.5f}, 1.0f));
    expect_near3(pushed, {10.2f, 0.3f, 4.0f}, 1e-5f);
    expect_near3(normal, {0, 0, -1}, 1e-6f);
    EXPECT_FALSE(stage.stage->sphere_hits_geometry(normal, pushed, {10.2f, 0.3f, 3.9f}, 1.0f));

    // Leaving the stage's list on deactivation.
    m1->deactivate();
    EXPECT_EQ(stage.stage->mesh_colliders, (std::vector<kdr_trianglemesh_collider_t*>{m2}));
    EXPECT_FALSE(stage.stage->sphere_hits_geometry(normal, pushed, {10.2f, 0.3f, 4.5f}, 1.0f));
}

} // namespace
