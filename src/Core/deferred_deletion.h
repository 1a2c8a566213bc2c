#pragma once
// Deleting an entity while code of it may still be on the stack (a clone whose message stops the stage,
// and the stage's stop deletes its clones) is deferred to a safe point, as engines queue a free. What is
// asked to go stops at once: it is deactivated, leaves its tree, the id map and the name indexes, and
// is never activated again; it is deleted when the outermost entity update scope ends, or at an
// explicit flush outside any update (a scene switch, shutdown). See "Conventions" in docs/layout.md.
#include <cstddef>

#include "Core/entity.h"

// Queues the subtree of e (null, or one queued already, does nothing). The root leaves its parent's
// child list, or stops following a parent it is no child of (a run-time clone).
void queue_destroy_tree(entity_t* e);

// Deletes every queued subtree, and what their deletion queues in turn; the list keeps its room, so a
// steady frame allocates nothing. Inside an update scope it does nothing: the scope's end flushes.
void destroy_queued_trees();

// Subtrees queued and not yet deleted.
size_t queued_tree_count();

// Entity code runs (a scene's update, the frontend's): deletions asked for inside wait for the end of
// the outermost scope, the safe point where no code of theirs is on the stack. Whatever runs entity
// code from outside every update opens one around it (the application's frame does); a stage's update
// opens its own, so a stage updated on its own is covered.
class entity_update_scope_t {
public:
    entity_update_scope_t();
    ~entity_update_scope_t();
    entity_update_scope_t(const entity_update_scope_t&) = delete;
    entity_update_scope_t& operator=(const entity_update_scope_t&) = delete;
};
