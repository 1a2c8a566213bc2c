#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/deferred_deletion.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "support/allocation_counter.h"

namespace {

std::vector<std::string> deleted; // labels of deleted probes, in order

// Runs what the test gives it from its own update, deactivation and deletion, and notes its deletion.
class doomed_probe_t : public entity_t {
    KD_ENTITY_CLASS(doomed_probe_t)
public:
    ~doomed_probe_t() override {
        deleted.push_back(label);
        if (on_delete)
            on_delete();
    }
    void update() override {
        ++updates;
        if (on_update)
            on_update(this);
        ++updates_finished; // still there after its own code asked it to go
    }
    void on_activated() override { ++activations; }
    void on_deactivated() override {
        ++deactivations;
        if (on_deactivate)
            on_deactivate(this);
    }
    const char* label = "";
    int updates = 0, updates_finished = 0, activations = 0, deactivations = 0;
    std::function<void(doomed_probe_t*)> on_update, on_deactivate;
    std::function<void()> on_delete;
};
KD_ENTITY_FACTORY(doomed_probe_t, entity_t, nullptr) {}

doomed_probe_t* probe(const char* label, entity_t* parent = nullptr) {
    doomed_probe_t* p = new doomed_probe_t;
    p->label = label;
    p->name = stringhash(label);
    if (parent)
        parent->add_child(p);
    return p;
}

std::string children(const entity_t* e) {
    std::string s;
    for (const entity_t* c = e->first_child; c; c = c->next_sibling)
        s += static_cast<const doomed_probe_t*>(c)->label;
    return s;
}

// R{A{B}, C, D}, active.
struct DeferredDeletion : ::testing::Test {
    doomed_probe_t* r = probe("R");
    doomed_probe_t* a = probe("A", r);
    doomed_probe_t* b = probe("B", a);
    doomed_probe_t* c = probe("C", r);
    doomed_probe_t* d = probe("D", r);
    DeferredDeletion() {
        deleted.clear();
        r->activate(true);
    }
    ~DeferredDeletion() override {
        destroy_queued_trees();
        destroy_tree(r);
    }
};

TEST_F(DeferredDeletion, WhatAsksItselfToGoStopsAtOnceAndIsDeletedAfterTheOutermostUpdate) {
    ASSERT_EQ(r->find_by_name("A"), a); // the name index is built before A goes
    const uint32_t a_id = a->id, b_id = b->id;
    a->on_update = [&](doomed_probe_t* self) {
        self->queue_destroy_tree();
        // Stopped now: inactive with its subtree, out of the tree, the id map and the name index, and
        // never activated again; but still there while its code runs.
        EXPECT_FALSE(self->is_active());
        EXPECT_FALSE(b->is_active());
        EXPECT_EQ(self->deactivations, 1);
        EXPECT_EQ(b->deactivations, 1);
        EXPECT_EQ(children(r), "CD");
        EXPECT_EQ(self->parent, nullptr);
        EXPECT_EQ(entity_id_map_lookup(a_id), nullptr);
        EXPECT_EQ(entity_id_map_lookup(b_id), nullptr);
        EXPECT_EQ(r->find_by_name("A"), nullptr);
        EXPECT_EQ(r->find_by_name("B"), nullptr);
        self->activate(true);
        self->handle_message(name_hash("activate"), nullptr);
        b->activate(true);
        EXPECT_FALSE(self->is_active() || b->is_active());
        EXPECT_EQ(self->activations, 1);
        queue_destroy_tree(b); // part of a queued tree: deleted once, with it
        self->queue_destroy_tree();
        EXPECT_EQ(queued_tree_count(), 1u);
        {
            entity_update_scope_t inner; // an inner update's end is no safe point
        }
        destroy_queued_trees(); // nor is a flush inside an update
        EXPECT_TRUE(deleted.empty());
    };
    {
        entity_update_scope_t frame;
        r->update_tree();
        EXPECT_EQ(a->updates_finished, 1);
        EXPECT_EQ(c->updates, 1) << "the walk over R's children goes on past the one that went";
        EXPECT_EQ(d->updates, 1);
        EXPECT_TRUE(deleted.empty());
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(queued_tree_count(), 0u);
}

TEST_F(DeferredDeletion, ARootThatOnlyFollowsItsParentLeavesThatParentsChildrenAlone) {
    // A run-time clone names what it follows as its parent without being in its child list.
    doomed_probe_t* follower = probe("F");
    follower->parent = c;
    follower->activate(true);
    follower->queue_destroy_tree();
    EXPECT_EQ(follower->parent, nullptr);
    EXPECT_EQ(children(r), "ACD");
    EXPECT_EQ(c->first_child, nullptr);
    destroy_queued_trees();
    EXPECT_EQ(deleted, (std::vector<std::string>{"F"}));
}

TEST_F(DeferredDeletion, WhatADeactivationOrADeletionQueuesGoesInTheSameFlushOnce) {
    // B's deactivation asks its grandparent to go while B's own tree goes: two trees, each deleted once.
    // C's deletion asks D (going with R already) and another tree to go.
    doomed_probe_t* e = probe("E");
    e->activate(true);
    b->on_deactivate = [&](doomed_probe_t*) { queue_destroy_tree(r); };
    c->on_delete = [&] {
        queue_destroy_tree(d);
        queue_destroy_tree(e);
    };
    a->queue_destroy_tree();
    EXPECT_FALSE(r->is_active());
    EXPECT_EQ(queued_tree_count(), 2u);
    destroy_queued_trees();
    EXPECT_EQ(deleted, (std::vector<std::string>{"C", "D", "R", "B", "A", "E"}));
    EXPECT_EQ(queued_tree_count(), 0u);
    r = nullptr;
}

TEST_F(DeferredDeletion, ADeletionThatFlushesGoesOnFromWhereTheFlushStands) {
    // As a stage does: what is queued goes before its deletion ends; nothing is deleted twice.
    b->on_delete = [] { destroy_queued_trees(); };
    a->queue_destroy_tree();
    c->queue_destroy_tree();
    d->queue_destroy_tree();
    destroy_queued_trees();
    EXPECT_EQ(deleted, (std::vector<std::string>{"B", "C", "D", "A"}));
    EXPECT_EQ(queued_tree_count(), 0u);
}

TEST_F(DeferredDeletion, ACopyOfAQueuedEntityIsNotQueued) {
    d->queue_destroy_tree();
    entity_t* copy = d->get_metaobject()->clone(*d);
    EXPECT_FALSE(copy->flags & entity_flag_doomed);
    copy->activate(true);
    EXPECT_TRUE(copy->is_active());
    destroy_tree(copy);
}

TEST_F(DeferredDeletion, AFlushOfASteadyFrameAllocatesNothing) {
    // The first frames grow the list past its starting room; later ones of the same size reuse it.
    std::vector<entity_t*> batch;
    deleted.reserve(2000);
    for (int frame = 0; frame < 3; ++frame) {
        batch.clear();
        for (int i = 0; i < 600; ++i)
            batch.push_back(probe("X", r));
        allocation_counter_t counter;
        {
            entity_update_scope_t scope;
            for (entity_t* e : batch)
                e->queue_destroy_tree();
        }
        if (frame > 0) {
            EXPECT_EQ(counter.allocations(), 0u) << "frame " << frame;
        }
        EXPECT_EQ(children(r), "ACD");
    }
}

} // namespace
