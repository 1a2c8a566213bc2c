/*
 * Builds small entity trees by hand and checks linking, walking, searching, deletion, activation,
 * transforms and the map from ids to entities. Probe entities count their callbacks and log their
 * deletion in a shared list, and helpers turn trees and results into strings of labels, so an
 * expected state reads as "ABDC". The small_tree tests start from one four-entity tree that the
 * fixture destroys from A down, so a test that detaches an entity must attach it again or delete
 * it. The EntityIds tests reset the process-wide id map first; the last test checks that map
 * against a std::map.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/folder.h"

namespace {

// Shared by all tests and filled by fixture teardown too, so a test that reads it clears it first.
std::vector<std::string> destroyed; // names of deleted probes, with a mark when still linked

// Records what the entity model does to it.
class probe_t : public entity_t {
    KD_ENTITY_CLASS(probe_t)
public:
    ~probe_t() override {
        // Reads the parent, so a parent must outlive its children's destructors. The mark means
        // that a parent's first_child or a previous sibling still refers to this probe.
        std::string mark = parent && (parent->first_child == this || prev_sibling) ? "+" : "";
        destroyed.push_back(label + mark);
    }
    void on_activated() override { ++activations; }
    void on_deactivated() override { ++deactivations; }
    void update() override { ++updates; }
    std::string label;
    int activations = 0, deactivations = 0, updates = 0;
};

KD_ENTITY_FACTORY(probe_t, entity_t, "Icons\\object.png") {}

// The caller owns the new probe until it hangs in a tree that gets destroyed. The name is the hash
// of the label, so find_by_name takes the label text.
probe_t* probe(const char* label, entity_t* parent = nullptr) {
    probe_t* p = new probe_t;
    p->label = label;
    p->name = stringhash(label);
    if (parent)
        parent->add_child(p);
    return p;
}

// The cast is unchecked: the list may hold nothing but probes, so results that could contain a
// folder are compared by pointer instead.
std::string labels(const std::vector<entity_t*>& es) {
    std::string s;
    for (entity_t* e : es)
        s += static_cast<probe_t*>(e)->label;
    return s;
}

// Walks the children forward for the result and backward for a second string, built by inserting
// at the front. Both are equal only if next_sibling, prev_sibling and last_child agree.
std::string children(entity_t* e) {
    std::string s;
    for (entity_t* c = e->first_child; c; c = c->next_sibling)
        s += static_cast<probe_t*>(c)->label;
    std::string back;
    for (entity_t* c = e->last_child; c; c = c->prev_sibling)
        back.insert(0, static_cast<probe_t*>(c)->label);
    EXPECT_EQ(s, back) << "forward and backward links disagree";
    return s;
}

// A{B{D}, C}
struct small_tree : ::testing::Test {
    // Members are initialised in the order they are declared, so each parent exists before its
    // children, and B is attached to A before C.
    probe_t* a = probe("A");
    probe_t* b = probe("B", a);
    probe_t* d = probe("D", b);
    probe_t* c = probe("C", a);
    // DestroyTreeDeletesDepthFirstWithoutUnlinking leaves a null here, so destroy_tree has to
    // accept null.
    ~small_tree() override { destroy_tree(a); }
};

TEST_F(small_tree, PreOrderWalksStopAtTheRoot) {
    std::vector<entity_t*> seen;
    for (entity_t* e = a; e; e = e->next_in_tree(a))
        seen.push_back(e);
    EXPECT_EQ(labels(seen), "ABDC");
    // The argument bounds the walk: started and bounded at B, it visits D and then ends.
    EXPECT_EQ(b->next_in_tree(b), d);
    EXPECT_EQ(d->next_in_tree(b), nullptr); // C is B's sibling, outside the walk
    // Skips B's child D and goes on with the sibling C.
    EXPECT_EQ(b->next_skipping_children(a), c);
    EXPECT_EQ(c->next_skipping_children(a), nullptr);
}

TEST_F(small_tree, AttachingMovesAndInsertsInPlace) {
    a->add_child(d); // moves D from B
    EXPECT_EQ(children(a), "BCD");
    EXPECT_EQ(children(b), "");
    probe_t* x = probe("X");
    // The receiver is the sibling already in place and the argument is the entity that moves: BCD
    // becomes XBCD, then XCBD.
    b->insert_before(x);
    c->insert_after(b); // B moves behind C
    EXPECT_EQ(children(a), "XCBD");
    d->insert_after(probe("Y"));
    x->insert_before(probe("W"));
    EXPECT_EQ(children(a), "WXCBDY");
    // Removal clears C's parent and sibling links but does not delete it; attaching it to B below
    // gives it an owner again.
    a->remove_child(c);
    EXPECT_EQ(children(a), "WXBDY");
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(c->next_sibling, nullptr);
    EXPECT_EQ(c->prev_sibling, nullptr);
    b->add_child(c);
    EXPECT_EQ(children(b), "C");
}

TEST_F(small_tree, NameSearchFirstInPreOrderAndNeverRebuilt) {
    // Pre-order is A, B, D, C, so D is the first twin although C is nearer to the root.
    c->name = d->name = stringhash("twin");
    EXPECT_EQ(a->find_by_name("twin"), d);
    EXPECT_EQ(labels(a->find_all_by_name("twin")), "DC");
    // A search by name includes the entity it starts from.
    EXPECT_EQ(a->find_by_name("A"), a);
    EXPECT_EQ(a->find_by_name("nobody"), nullptr);

    // The searches above have built A's name index, so what is attached from here on stays unknown
    // to searches from A.
    probe_t* late = probe("late", a);
    EXPECT_EQ(a->find_by_name("late"), nullptr);
    b->add_child(probe("twin"));
    EXPECT_EQ(labels(a->find_all_by_name("twin")), "DC");
    EXPECT_EQ(late->find_by_name("late"), late); // a fresh subtree builds its own index
}

TEST_F(small_tree, EmptyAndNullNamesFindTheFirstUnnamed) {
    // A and C keep the hashes of their labels, so pre-order from A meets B as the first unnamed
    // entity, while a search from D finds D itself.
    b->name = d->name = stringhash(0u);
    EXPECT_EQ(a->find_by_name(""), b);
    EXPECT_EQ(a->find_by_name(nullptr), b);
    EXPECT_EQ(d->find_by_name(""), d);
}

TEST_F(small_tree, DeletedEntitiesAreNeverFoundButRenumberedOnesAre) {
    c->name = d->name = stringhash("twin");
    // These two searches build the indexes of A and B while D is alive, so the checks below run on
    // indexes made before its deletion.
    ASSERT_EQ(a->find_by_name("twin"), d);
    ASSERT_EQ(b->find_by_name("twin"), d);
    // Unlinked first, because destroy_tree does not touch the parent's links and B would keep a
    // pointer to the deleted D.
    b->remove_child(d);
    d->destroy_tree();
    EXPECT_EQ(a->find_by_name("twin"), c);
    EXPECT_EQ(labels(a->find_all_by_name("twin")), "C");
    EXPECT_EQ(b->find_by_name("twin"), nullptr);

    // A removed (not deleted) entity stays in the index, as does one whose id was replaced.
    a->remove_child(c);
    // The map is keyed by id: the old entry goes before the id changes and the new one is added
    // after it. The offset of 1000 keeps clear of the ids handed out so far.
    entity_id_map_erase(c);
    c->id = entity_id_map_next_id() + 1000;
    entity_id_map_insert(c);
    EXPECT_EQ(a->find_by_name("twin"), c);
    EXPECT_EQ(entity_id_map_lookup(c->id), c);
    // Back in the tree, so the fixture deletes it.
    a->add_child(c);
}

TEST_F(small_tree, ClassSearches) {
    folder_t* f = new folder_t;
    d->add_child(f);
    EXPECT_EQ(a->find_by_class(probe_t::static_class_index()), a);
    EXPECT_EQ(a->find_by_class(folder_t::static_class_index()), f);
    // The class must match exactly: probes derive from entity_t, yet a search for entity_t does
    // not return them.
    EXPECT_EQ(a->find_by_class(entity_t::static_class_index()), nullptr);
    // Unlike find_by_class above, which returned A itself, this search leaves out the entity it
    // starts from.
    EXPECT_EQ(labels(a->find_all_by_class(probe_t::static_class_index())), "BDC");
    EXPECT_TRUE(b->find_all_by_class(entity_t::static_class_index()).empty());
}

TEST_F(small_tree, DestroyTreeDeletesDepthFirstWithoutUnlinking) {
    destroyed.clear();
    b->destroy_tree(); // B is still A's first child while it dies
    // D goes before its parent B, and both carry the mark because nothing unlinked them.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"D+", "B+"}));
    a->first_child = c; // the caller's duty, done late here to show nothing else touched A
    c->prev_sibling = nullptr;
    destroyed.clear();
    a->destroy_tree();
    // C is now A's first child and gets the mark; A has no parent and gets none.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"C+", "A"}));
    // Keeps the fixture's destructor from destroying the tree a second time.
    a = nullptr;
}

// ---- activation

struct activation_row {
    const char* what;
    // The pending flags stand in pre-order, A, B, D, C, like the arrays in the test that reads
    // them.
    bool a_pending, b_pending, d_pending, c_pending, b_excluded, force;
    const char* active; // labels of the entities active afterwards
};

std::string active_labels(entity_t* root) {
    std::string s;
    for (entity_t* e = root; e; e = e->next_in_tree(root))
        if (e->is_active())
            s += static_cast<probe_t*>(e)->label;
    return s;
}

// Each row builds a fresh tree, sets its flags, activates from A and compares who is active. In
// the third row D is pending but stays out, since B above it is not activated; in the last, force
// overrides pending but not excluded.
TEST(EntityActivation, PendingForceAndExcluded) {
    const activation_row rows[] = {
        {"all pending", true, true, true, true, false, false, "ABDC"},
        {"root not pending", false, true, true, true, false, false, ""},
        {"child not pending keeps its subtree out", true, false, true, true, false, false, "AC"},
        {"force ignores pending", false, false, false, false, false, true, "ABDC"},
        {"excluded subtree stays out even forced", true, true, true, true, true, true, "AC"},
    };
    for (const activation_row& r : rows) {
        probe_t* a = probe("A");
        probe_t* b = probe("B", a);
        probe_t* d = probe("D", b);
        probe_t* c = probe("C", a);
        const bool pending[] = {r.a_pending, r.b_pending, r.d_pending, r.c_pending};
        // Must have the same order as the pending array above, as one index serves both.
        entity_t* all[] = {a, b, d, c};
        for (int i = 0; i < 4; ++i)
            all[i]->flags = pending[i] ? entity_flag_pending : 0;
        b->excluded = r.b_excluded;
        a->activate(r.force);
        EXPECT_EQ(active_labels(a), r.active) << r.what;
        // activate reads the pending flag without clearing it, unlike activate_now, which
        // ActivateNowUnderAnInactiveParent finds cleared on B.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bool(all[i]->flags & entity_flag_pending), pending[i]) << r.what << ": pending flag changed";
        // For an empty expected string the first character is the terminator, so the count must be
        // 0.
        EXPECT_EQ(a->activations, r.active[0] == 'A' ? 1 : 0) << r.what;
        destroy_tree(a);
    }
}

TEST_F(small_tree, ActivationResetsLocalAndInvalidatesOnlyItself) {
    a->post_load(); // only A is pending
    float4x4 moved = float4x4::identity_matrix();
    moved.translation() = {5, 0, 0};
    a->initial_local_matrix.translation() = {1, 2, 3};
    a->local_matrix = moved;
    // Computes both world matrices beforehand, so that the valid flags are set and a cleared one
    // can be put down to the activation.
    d->get_world_matrix();
    a->get_world_matrix();
    ASSERT_TRUE(d->flags & entity_flag_world_valid);
    a->activate(false);
    // The moved position (5, 0, 0) is gone: activation copies the initial local matrix over the
    // current one.
    EXPECT_EQ(a->local_matrix.translation(), float3(1, 2, 3));
    EXPECT_FALSE(a->flags & entity_flag_world_valid);
    EXPECT_TRUE(d->flags & entity_flag_world_valid); // descendants keep their flag
}

TEST_F(small_tree, ActivateNowUnderAnInactiveParent) {
    // Without force, B stays out.
    b->activate_now(false);
    EXPECT_EQ(active_labels(a), "");
    b->activate_now(true); // pending is armed for B only; D is not pending
    EXPECT_EQ(active_labels(a), "B");
    EXPECT_FALSE(b->flags & entity_flag_pending);

    // Deactivating the inactive A leaves B active; activating A again does not reach C.
    a->deactivate();
    EXPECT_EQ(active_labels(a), "B");
    a->flags |= entity_flag_pending;
    a->activate(false);
    EXPECT_EQ(active_labels(a), "AB");
    // A is already active, so even a forced activation does nothing: neither the new E nor C
    // joins.
    a->add_child(probe("E"));
    a->activate(true);
    EXPECT_EQ(active_labels(a), "AB");
    a->deactivate();
    EXPECT_EQ(active_labels(a), "");
    // One, not two: the first deactivate found A inactive and never reached B.
    EXPECT_EQ(b->deactivations, 1);
}

TEST_F(small_tree, MessagesAndPause) {
    // Arms the whole tree, so that the activate messages below are not held back by a missing
    // pending flag.
    for (entity_t* e = a; e; e = e->next_in_tree(a))
        e->flags |= entity_flag_pending;
    EXPECT_EQ(b->handle_message(name_hash("activate"), nullptr), 0);
    EXPECT_EQ(active_labels(a), ""); // the parent is inactive
    EXPECT_EQ(a->handle_message(name_hash("activate"), nullptr), 0);
    EXPECT_EQ(active_labels(a), "ABDC");

    EXPECT_EQ(b->handle_message(name_hash("pause"), nullptr), 0);
    a->update_tree();
    EXPECT_EQ(a->updates, 1);
    // Pausing B also keeps its child D from being updated, while the sibling C still gets its
    // update.
    EXPECT_EQ(b->updates + d->updates, 0);
    EXPECT_EQ(c->updates, 1);
    EXPECT_EQ(b->handle_message(name_hash("resume"), nullptr), 0);
    a->update_tree();
    // D's first update, since the paused pass skipped it.
    EXPECT_EQ(d->updates, 1);

    b->handle_message(name_hash("pause"), nullptr);
    EXPECT_EQ(a->handle_message(name_hash("deactivate"), nullptr), 0);
    EXPECT_EQ(active_labels(a), ""); // pause stops only the update
    // An unknown message also returns 0, so the result does not tell whether a message was
    // handled.
    EXPECT_EQ(a->handle_message(name_hash("unknown"), nullptr), 0);
}

// ---- transforms

float4x4 placed(float3 translation, float angle, float scale) {
    float4x4 m = float4x4::identity_matrix();
    m.rotate({0, 1, 0}, angle);
    for (int r = 0; r < 3; ++r)
        m.axis(r) *= scale;
    m.translation() = translation;
    return m;
}

// Compares element by element with an absolute tolerance, since inverting and multiplying floats
// does not give exact results.
void expect_near(const float4x4& x, const float4x4& y) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(x.m[i][j], y.m[i][j], 1e-4f) << i << "," << j;
}

TEST_F(small_tree, WorldMatricesFollowTheirParents) {
    const float4x4 p = placed({1, 2, 3}, 0.5f, 2.0f);
    a->set_local_matrix(p);
    const float4x4 w = placed({-4, 0, 7}, 1.2f, 1.0f);
    b->set_world_matrix(w);
    expect_near(b->get_world_matrix(), w);
    float4x4 inverse_p;
    inverse_p.invert_affine(p);
    // World is local times parent world, so the local matrix that puts B at w under A is w times
    // the inverse of p.
    expect_near(b->local_matrix, w * inverse_p);
    expect_near(d->get_world_matrix(), w); // D's local is identity

    // Replaces only the position; D must follow although it was read just before and had a
    // computed matrix.
    b->set_world_position({9, 8, 7});
    EXPECT_EQ(b->get_world_matrix().translation(), float3(9, 8, 7));
    expect_near(d->get_world_matrix(), b->get_world_matrix());
}

TEST_F(small_tree, WorldVersionCountsRecomputes) {
    const uint32_t v = d->world_version;
    d->get_world_matrix();
    d->get_world_matrix();
    // Two reads cost one recompute, as the second finds the matrix still valid.
    EXPECT_EQ(d->world_version, v + 1);
    a->set_local_matrix(placed({1, 0, 0}, 0, 1));
    EXPECT_EQ(d->get_world_matrix().translation(), float3(1, 0, 0));
    EXPECT_EQ(d->world_version, v + 2);
    d->set_world_matrix(float4x4::identity_matrix());
    // Setting the world matrix raises the version by itself, with no read in between.
    EXPECT_EQ(d->world_version, v + 3);
    // D's parent stands at (1, 0, 0), so a world matrix at the origin needs a local offset of -1.
    EXPECT_EQ(d->local_matrix.translation(), float3(-1, 0, 0));
}

// ---- ids

// Each test starts from the map of a new process and reserves id 0 as engine start-up does, so the
// ids it sees do not depend on which tests ran before it.
class EntityIds : public ::testing::Test {
protected:
    void SetUp() override {
        // After the reset and one reservation the next id is 1, which is the id the tests below
        // expect for their first entity.
        entity_id_map_reset();
        entity_id_map_reserve_zero();
    }
};

TEST_F(EntityIds, ReservingZeroKeepsZeroForNoEntity) {
    EXPECT_EQ(entity_id_map_next_id(), 1u);
    entity_id_map_reserve_zero(); // again: the counter still moves on by one, 0 stays "none"
    EXPECT_EQ(entity_id_map_next_id(), 2u);
    entity_t e;
    EXPECT_EQ(e.id, 2u);
    EXPECT_EQ(entity_id_map_lookup(0), nullptr);
    EXPECT_EQ(entity_id_map_find(0u), nullptr);
}

TEST_F(EntityIds, NeverReusedAndForgottenOnDelete) {
    entity_t* e = new entity_t;
    const uint32_t id = e->id;
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(entity_id_map_lookup(id), e);
    EXPECT_EQ(entity_id_map_find(id), e);
    delete e;
    EXPECT_EQ(entity_id_map_lookup(id), nullptr);
    entity_t* f = new entity_t;
    // The deleted entity had id 1; the next one gets 2 although 1 is free again.
    EXPECT_EQ(f->id, id + 1);
    EXPECT_EQ(entity_id_map_lookup(0), nullptr);
    EXPECT_EQ(entity_id_map_lookup(f->id + 5), nullptr);
    delete f;
}

TEST_F(EntityIds, ACopyHasItsOwnId) {
    probe_t original;
    original.name = stringhash("original");
    {
        entity_t* copy = original.get_metaobject()->clone(original);
        // Copying must not copy the id: two entities with one id would share a map entry, and
        // deleting the copy would remove the original's.
        EXPECT_NE(copy->id, original.id);
        EXPECT_EQ(copy->name, original.name);
        EXPECT_EQ(entity_id_map_lookup(copy->id), copy);
        delete copy;
    }
    EXPECT_EQ(entity_id_map_lookup(original.id), &original);
}

TEST_F(EntityIds, ACopyStartsOutsideTheTree) {
    entity_t* root = new entity_t;
    probe_t* middle = new probe_t;
    entity_t* leaf = new entity_t;
    middle->name = stringhash("middle");
    leaf->name = stringhash("leaf");
    root->add_child(middle);
    middle->add_child(leaf);
    ASSERT_EQ(middle->find_by_name_hash(stringhash("leaf")), leaf); // builds middle's name index

    entity_t* copy = middle->get_metaobject()->clone(*middle);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->prev_sibling, nullptr);
    EXPECT_EQ(copy->next_sibling, nullptr);
    EXPECT_EQ(copy->first_child, nullptr);
    EXPECT_EQ(copy->last_child, nullptr);
    EXPECT_TRUE(copy->name_index.empty());
    EXPECT_EQ(copy->name, middle->name);
    // Had the clone kept first_child, this would delete leaf, and destroying root below would
    // delete it again.
    destroy_tree(copy); // must leave the original's leaf alone

    EXPECT_EQ(middle->first_child, leaf);
    EXPECT_EQ(leaf->parent, middle);
    EXPECT_EQ(middle->find_by_name_hash(stringhash("leaf")), leaf);
    destroy_tree(root);
}

// A copy of an active entity starts inactive, keeps the rest of its flags, and activates on its own.
TEST_F(EntityIds, ACopyOfAnActiveEntityStartsInactiveAndActivates) {
    probe_t original;
    // post_load sets the pending flag, without which the unforced activation below would be
    // refused.
    original.post_load();
    original.flags |= entity_flag_paused;
    original.activate(false);
    ASSERT_TRUE(original.is_active());
    auto* copy = static_cast<probe_t*>(original.get_metaobject()->clone(original));
    EXPECT_FALSE(copy->is_active());
    // The active bit is masked out on both sides; the rest, with pending and paused among them,
    // must match.
    EXPECT_EQ(copy->flags & ~entity_flag_active, original.flags & ~entity_flag_active);
    EXPECT_EQ(copy->activations, 1) << "copied with the original's count";
    copy->activate(false);
    EXPECT_TRUE(copy->is_active());
    EXPECT_EQ(copy->activations, 2) << "its own activation ran";
    copy->deactivate();
    EXPECT_TRUE(original.is_active());
    delete copy;
}

// A held entity reads as null once it is deleted, or when its id names another class.
TEST_F(EntityIds, AHeldEntityIsLookedUpAndKindCheckedAtEachUse) {
    probe_t* p = new probe_t;
    entity_t* plain = new entity_t;
    const entity_ref_t<probe_t> held(p);
    // The class check accepts derived classes: a reference to entity_t returns the probe, unlike
    // the exact match of find_by_class.
    const entity_ref_t<entity_t> any(p);
    EXPECT_EQ(held.get(), p);
    EXPECT_EQ(any.get(), p);
    EXPECT_EQ(entity_ref_t<probe_t>().get(), nullptr);
    EXPECT_EQ(entity_ref_t<probe_t>(nullptr).id(), 0u);

    const uint32_t id = p->id;
    delete p;
    // The reference keeps the id, not the pointer, so it can still name its entity after the
    // deletion.
    EXPECT_EQ(held.id(), id);
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(any.get(), nullptr);

    // An id given to an entity of another class (a restored id) is not taken for the probe.
    entity_id_map_erase(plain);
    plain->id = id;
    entity_id_map_insert(plain);
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(any.get(), plain);
    delete plain;
}

TEST_F(EntityIds, RestoredIdReplacesTheEntry) {
    entity_t* e = new entity_t;
    entity_t* f = new entity_t;
    const uint32_t old_id = e->id;
    delete e;
    entity_id_map_erase(f);
    f->id = old_id;
    entity_id_map_insert(f);
    EXPECT_EQ(entity_id_map_lookup(old_id), f);
    delete f;
    // Deleting f removes the entry under its current id, the one given by hand, not under the id
    // it was created with.
    EXPECT_EQ(entity_id_map_lookup(old_id), nullptr);
}

} // namespace

// The id map against a plain model: thousands of entities made and deleted in a shuffled order, and
// renumbered ones whose ids share a home slot at any table size (multiples of 2^16) or sit on the
// table's last slot (so their runs wrap to the front), each removed from the middle of its run.
TEST(EntityIdMap, AgreesWithAModelThroughGrowthCollisionsAndRemovals) {
    std::map<uint32_t, entity_t*> model;
    std::vector<entity_t*> live;
    uint32_t seed = 12345;
    // A fixed seed and unsigned arithmetic that wraps give the same order of removals in each run.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // A failed ASSERT leaves only this lambda; the test itself goes on after the call.
    auto check = [&] {
        for (const auto& [id, e] : model)
            ASSERT_EQ(entity_id_map_lookup(id), e) << id;
    };
    for (int round = 0; round < 4; ++round) {
        // Each round adds 1500 entities and deletes 700, so the map grows by 800 a round and ends
        // with 3200.
        for (int i = 0; i < 1500; ++i) {
            entity_t* e = new folder_t;
            model[e->id] = e;
            live.push_back(e);
        }
        for (int i = 0; i < 700; ++i) {
            const size_t k = next() % live.size();
            entity_t* e = live[k];
            // The last element fills the gap, which removes one from the middle without shifting
            // the others.
            live[k] = live.back();
            live.pop_back();
            const uint32_t id = e->id;
            model.erase(id);
            delete e;
            ASSERT_EQ(entity_id_map_lookup(id), nullptr);
        }
        check();
    }
    // Renumbered entities on colliding and wrapping ids, then removed from the middle of their runs.
    std::vector<entity_t*> moved(live.begin(), live.begin() + 40);
    for (size_t j = 0; j < moved.size(); ++j) {
        entity_t* e = moved[j];
        model.erase(e->id);
        entity_id_map_erase(e);
        // Odd j gives multiples of 2^16, such as 131072 for j = 1; even j gives one less than a
        // multiple, such as 65535 for j = 0, whose low 16 bits are all ones.
        e->id = j % 2 ? uint32_t(j + 1) << 16 : (uint32_t(j + 1) << 16) - 1;
        entity_id_map_insert(e);
        model[e->id] = e;
    }
    check();
    // A step of 3 alternates between even and odd j, so both kinds of id lose entries. The full
    // check after each removal shows at once if an entry further along a run got lost.
    for (size_t j = 0; j < moved.size(); j += 3) {
        model.erase(moved[j]->id);
        entity_id_map_erase(moved[j]);
        ASSERT_EQ(entity_id_map_lookup(moved[j]->id), nullptr);
        check();
    }
    // Collected before the deletion, as the ids cannot be read from deleted entities.
    std::vector<uint32_t> ids;
    for (entity_t* e : live)
        ids.push_back(e->id);
    // Some of these were already erased from the map above, so the destructor must cope with an
    // entity that has no entry.
    for (entity_t* e : live)
        delete e;
    for (uint32_t id : ids)
        EXPECT_EQ(entity_id_map_lookup(id), nullptr) << id;
}
