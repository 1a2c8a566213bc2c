/*
 * Checks the registry that describes each entity class with one metaobject, and the objects
 * created and cloned through it. Metaobjects are linked in two ways: one list of all classes,
 * newest first, and a tree made of base pointers and lists of derived classes, which
 * link_class_tree builds. Three probe classes register at program start next to the engine's own,
 * so the tests allow for further classes instead of fixing the total. Created entities draw their
 * ids from a shared map, which the creation and cloning tests also look at.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/folder.h"
#include "Core/scene.h"

namespace {

class base_probe_t : public entity_t {
    KD_ENTITY_CLASS(base_probe_t)
};
class derived_probe_t : public base_probe_t {
    KD_ENTITY_CLASS(derived_probe_t)
};
// Hangs below scene_t, so that branch has a second level too and shares only entity_t with the
// other probes.
class scene_probe_t : public scene_t {
    KD_ENTITY_CLASS(scene_probe_t)
};

// The derived class's factory comes first in this unit: its base is not built yet.
KD_ENTITY_FACTORY(derived_probe_t, base_probe_t, "Icons\\enemy.png") {}
KD_ENTITY_FACTORY(base_probe_t, entity_t, "Icons\\object.png") {}
KD_ENTITY_FACTORY(scene_probe_t, scene_t, "Icons\\world.png") {}

std::vector<entity_metaobject_t*> derived_of(entity_metaobject_t* m) {
    std::vector<entity_metaobject_t*> list;
    for (entity_metaobject_t* d = m->first_derived; d; d = d->next_sibling_class)
        list.push_back(d);
    return list;
}

TEST(ClassRegistry, CoreClassesComeFirst) {
    struct row {
        entity_metaobject_t* meta;
        const char* name;
        // The hashes are written out as numbers, so a change to the hash function or a class name
        // fails here. Indices 0 to 2 require these three to register before all other classes.
        uint32_t hash, index;
        entity_metaobject_t* base;
    } rows[] = {
        {entity_t::get_factory(), "entity_t", 0x7279DFE8u, 0, nullptr},
        {scene_t::get_factory(), "scene_t", 0x8D0C7DBFu, 1, entity_t::get_factory()},
        {folder_t::get_factory(), "folder_t", 0x87E6AF1Du, 2, entity_t::get_factory()},
    };
    for (const row& r : rows) {
        EXPECT_STREQ(r.meta->class_name, r.name);
        EXPECT_EQ(r.meta->class_hash.value, r.hash);
        EXPECT_EQ(r.meta->class_index, r.index);
        EXPECT_EQ(r.meta->base, r.base);
        EXPECT_EQ(find_metaobject(stringhash(r.hash)), r.meta);
    }
    EXPECT_EQ(find_metaobject(name_hash("no_such_class_t")), nullptr);
}

TEST(ClassRegistry, DenseIndicesNewestFirst) {
    const uint32_t count = metaobject_count();
    // Three core classes and the three probes are the least there can be.
    EXPECT_GE(count, 6u);
    uint32_t expected = count;
    entity_metaobject_t* prev = nullptr;
    for (entity_metaobject_t* m = metaobject_list_head(); m; m = m->next) {
        // With six classes the walk must meet 5, 4, 3, 2, 1, 0. The index therefore gives the age
        // of a class, and prev leads to the newer neighbour.
        EXPECT_EQ(m->class_index, --expected);
        EXPECT_EQ(m->prev, prev);
        prev = m;
    }
    EXPECT_EQ(expected, 0u);
}

TEST(ClassRegistry, KindOfAndCommonClass) {
    scene_t s;
    EXPECT_TRUE(s.is_kind_of(scene_t::static_class_index()));
    EXPECT_TRUE(s.is_kind_of(entity_t::static_class_index()));
    EXPECT_FALSE(s.is_kind_of(folder_t::static_class_index()));
    derived_probe_t d;
    EXPECT_TRUE(d.is_kind_of(base_probe_t::static_class_index()));
    EXPECT_FALSE(d.is_kind_of(scene_probe_t::static_class_index()));
    EXPECT_EQ(d.class_index(), derived_probe_t::static_class_index());

    struct row {
        // The order of the arguments does not matter, a class paired with its own base gives the
        // base, separate branches meet at entity_t, and a null argument gives null.
        entity_metaobject_t *a, *b, *common;
    } rows[] = {
        {derived_probe_t::get_factory(), base_probe_t::get_factory(), base_probe_t::get_factory()},
        {base_probe_t::get_factory(), derived_probe_t::get_factory(), base_probe_t::get_factory()},
        {scene_probe_t::get_factory(), folder_t::get_factory(), entity_t::get_factory()},
        {scene_probe_t::get_factory(), scene_t::get_factory(), scene_t::get_factory()},
        {folder_t::get_factory(), nullptr, nullptr},
    };
    for (const row& r : rows)
        EXPECT_EQ(common_class(r.a, r.b), r.common);
}

// Counts the classes of the subtree below m, each once; false when one is met twice.
bool count_class_tree(entity_metaobject_t* m, std::set<entity_metaobject_t*>& seen) {
    // Refusing a class already seen also ends the recursion if the links ever form a loop.
    if (!seen.insert(m).second)
        return false;
    for (entity_metaobject_t* d : derived_of(m))
        if (d->base != m || !count_class_tree(d, seen))
            return false;
    return true;
}

TEST(ClassRegistry, DerivedListsOldestFirstAndLinkingTwiceChangesNothing) {
    // The lists of derived classes are read only after this call.
    link_class_tree();
    const std::vector<entity_metaobject_t*> first = derived_of(entity_t::get_factory());
    // The engine's first classes lead, in the order they registered; this unit's base probe is
    // among the rest, its derived probe is not (it hangs below its own base).
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0], scene_t::get_factory());
    EXPECT_EQ(first[1], folder_t::get_factory());
    // Counted, not looked up by position, because classes of other units may register before or
    // after it.
    EXPECT_EQ(std::count(first.begin(), first.end(), base_probe_t::get_factory()), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), derived_probe_t::get_factory()), 0);
    // Rising indices mean oldest first, the reverse of the list of all classes.
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_LT(first[i - 1]->class_index, first[i]->class_index) << first[i]->class_name;
    const std::vector<entity_metaobject_t*> scenes = derived_of(scene_t::get_factory());
    EXPECT_EQ(std::count(scenes.begin(), scenes.end(), scene_probe_t::get_factory()), 1);
    // The tree below entity_t holds every registered class exactly once.
    std::set<entity_metaobject_t*> seen;
    EXPECT_TRUE(count_class_tree(entity_t::get_factory(), seen));
    EXPECT_EQ(seen.size(), metaobject_count());

    // A second call has to rebuild the lists or leave them alone; appending again would list
    // classes twice or tie the sibling links into a loop.
    link_class_tree();
    EXPECT_EQ(derived_of(entity_t::get_factory()), first);
    EXPECT_EQ(derived_of(base_probe_t::get_factory()), std::vector<entity_metaobject_t*>{derived_probe_t::get_factory()});
    EXPECT_TRUE(derived_of(folder_t::get_factory()).empty());
}

TEST(ClassRegistry, CreateByClassHash) {
    // Read before create, which must take exactly this id; another entity made in between would
    // shift it.
    const uint32_t next_id = entity_id_map_next_id();
    entity_metaobject_t* meta = find_metaobject(stringhash("folder_t"));
    ASSERT_NE(meta, nullptr);
    entity_t* e = meta->create();
    EXPECT_EQ(e->get_metaobject(), folder_t::get_factory());
    EXPECT_EQ(e->id, next_id);
    EXPECT_EQ(e->flags, 0u);
    // Set by default although flags is 0: a new entity is marked for activation but is not active
    // yet.
    EXPECT_EQ(e->activate_at_startup, 1);
    EXPECT_EQ(e->name.value, 0u);
    delete e;
}

TEST(ClassRegistry, CloneTreeKeepsShapeWithNewIdsInactive) {
    entity_t* root = scene_probe_t::get_factory()->create();
    entity_t* f = new folder_t;
    root->add_child(f);
    f->add_child(new derived_probe_t);
    f->add_child(new entity_t);
    root->add_child(new base_probe_t);
    // The original is made active so that the copy's inactive state cannot simply come from the
    // source.
    root->activate(true);

    entity_t* copy = root->clone_tree();
    std::set<uint32_t> ids;
    entity_t* o = root;
    entity_t* c = copy;
    int nodes = 0;
    // Both trees are walked in step, and the loop ends when either runs out. Both pointers being
    // null afterwards shows that the trees have the same number of nodes.
    for (; o && c; o = o->next_in_tree(root), c = c->next_in_tree(copy), ++nodes) {
        EXPECT_EQ(c->get_metaobject(), o->get_metaobject());
        EXPECT_FALSE(c->is_active());
        EXPECT_TRUE(o->is_active());
        EXPECT_EQ(entity_id_map_lookup(c->id), c);
        ids.insert(o->id);
        ids.insert(c->id);
        const bool same_depth = (o->parent == nullptr) == (c->parent == nullptr);
        EXPECT_TRUE(same_depth);
        if (o->parent) {
            EXPECT_EQ(o->parent->get_metaobject(), c->parent->get_metaobject());
        }
    }
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(nodes, 5);
    // Five nodes in each tree with no id shared: 5 + 5 = 10 distinct values.
    EXPECT_EQ(ids.size(), 10u);
    EXPECT_EQ(copy->parent, nullptr);
    destroy_tree(copy);
    destroy_tree(root);
}

TEST(ClassRegistry, CloneAsCopiesTheCommonClassOnly) {
    derived_probe_t d;
    // The classes derived_probe_t and scene_t have only entity_t in common, so just that part can
    // be copied; the result is still a full scene_t.
    entity_t* e = d.clone_as(scene_t::get_factory());
    EXPECT_EQ(e->get_metaobject(), scene_t::get_factory());
    EXPECT_EQ(e->first_child, nullptr);
    // A plain create leaves flags at 0, so this bit comes from the cloning.
    EXPECT_TRUE(e->flags & entity_flag_pending); // post-loaded
    delete e;
}

} // namespace
