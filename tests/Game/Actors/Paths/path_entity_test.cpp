/*
 * Loads path entities from document text, without a stage, and checks the curve and flags they end
 * up with, both when the document gives no keys and after a tree is cloned.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/scene_loader.h"
#include "Game/Actors/Paths/path_entity.h"

namespace {

struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};
using tree_t = std::unique_ptr<entity_t, tree_deleter>;

// Gives null both for a null entity and for one of another class, so the static_cast is reached
// only after the class check has passed.
qor_path_t* as_path(entity_t* e) {
    return e && e->is_kind_of(qor_path_t::static_class_index()) ? static_cast<qor_path_t*>(e) : nullptr;
}

void expect_default_line(const qor_path_t& p) {
    ASSERT_EQ(p.path.count(), 2u);
    EXPECT_FALSE(p.path.closed());
    EXPECT_EQ(p.path.evaluate_position(0.0f), float3(0, 0, 0));
    EXPECT_EQ(p.path.evaluate_position(1.0f), float3(10, 0, 0));
    EXPECT_NEAR(p.path.evaluate_position(0.25f).x, 2.5f, 1e-5f);
    EXPECT_EQ(p.path.evaluate_rotation(0.5f), float3(0, 0, 0));
}

// The third document asks for a closed path but gives no keys: the default line replaces the whole
// curve, and it is open.
TEST(PathEntity, WithoutKeysItIsTheStraightLineOfTenUnits) {
    for (const char* text : {R"({"qor_path_t": {"name": "p"}})", R"({"qor_path_t": {"name": "p", "path": {"keys": []}}})",
                             R"({"qor_path_t": {"name": "p", "path": {"closed": true}}})"}) {
        SCOPED_TRACE(text);
        tree_t root(create_from_text(text));
        qor_path_t* p = as_path(root.get());
        ASSERT_NE(p, nullptr);
        expect_default_line(*p);
        EXPECT_FALSE(p->screen_relative);
        EXPECT_TRUE(p->world_absolute_pathpoints);
    }
}

TEST(PathEntity, ADocumentsKeysAndFlagsAreReadAndACloneSolvesItsOwnCurve) {
    // Both flags are set against their defaults, so a flag that was not read, or not cloned, would
    // show. The path bends at its middle key, and exact equality is fair because the clone works
    // from the same keys.
    tree_t root(create_from_text(R"({"qor_path_t": {"name": "p", "screen_relative": true,
        "world_absolute_pathpoints": false, "path": {"keys": [{"pos": [0, 0, 0], "time": 0},
        {"pos": [0, 4, 0], "time": 2}, {"pos": [8, 4, 0], "time": 4}]}}})"));
    qor_path_t* p = as_path(root.get());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->screen_relative);
    EXPECT_FALSE(p->world_absolute_pathpoints);
    ASSERT_EQ(p->path.count(), 3u);
    tree_t copy(p->clone_tree());
    qor_path_t* c = as_path(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->screen_relative);
    EXPECT_FALSE(c->world_absolute_pathpoints);
    for (float t : {0.0f, 1.0f, 2.5f, 4.0f}) {
        EXPECT_EQ(c->path.evaluate_position(t), p->path.evaluate_position(t)) << t;
        EXPECT_EQ(c->path.evaluate_position_tangent(t), p->path.evaluate_position_tangent(t)) << t;
    }
}

} // namespace
