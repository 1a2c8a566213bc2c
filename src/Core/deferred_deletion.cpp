#include "Core/deferred_deletion.h"

#include <vector>

namespace {

// Room for the subtrees one frame asks to go; the list grows past it once and keeps what it grew to.
constexpr size_t queue_room = 256;

// Main thread only, like the entity trees themselves.
std::vector<entity_t*>& queue() {
    static std::vector<entity_t*> list = [] {
        std::vector<entity_t*> l;
        l.reserve(queue_room);
        return l;
    }();
    return list;
}

int scope_depth = 0;
// The flush in progress: the next entry it deletes.
size_t flush_next = 0;
bool flushing = false;

} // namespace

void entity_t::queue_destroy_tree() {
    if (flags & entity_flag_doomed)
        return;
    // Marked first: what the deactivation below runs can neither activate it again nor queue it twice.
    for (entity_t* e = this; e; e = e->next_in_tree(this))
        e->flags |= entity_flag_doomed;
    deactivate();
    if (parent) {
        // A walk over the parent's children may stand on this entity: its own next link is kept, so that
        // walk goes on to the sibling that followed it. A root that only follows its parent (a run-time
        // clone) is in no child list.
        if (prev_sibling || parent->first_child == this) {
            entity_t* const next = next_sibling;
            unlink();
            next_sibling = next;
        }
        parent = nullptr;
        prev_sibling = nullptr;
    }
    for (entity_t* e = this; e; e = e->next_in_tree(this)) {
        entity_id_map_release(e);
        e->life_.reset(); // the name indexes of its former ancestors no longer find it
    }
    queue().push_back(this);
}

void queue_destroy_tree(entity_t* e) {
    if (e)
        e->queue_destroy_tree();
}

void destroy_queued_trees() {
    if (scope_depth > 0)
        return;
    std::vector<entity_t*>& list = queue();
    // By index: a destructor may queue more, which this flush deletes too. A deletion may flush again
    // (a stage deletes what is queued before itself): that goes on from the same place, and only the
    // outermost flush empties the list.
    const bool outermost = !flushing;
    flushing = true;
    while (flush_next < list.size())
        list[flush_next++]->destroy_tree();
    if (outermost) {
        list.clear();
        flush_next = 0;
        flushing = false;
    }
}

size_t queued_tree_count() { return queue().size(); }

entity_update_scope_t::entity_update_scope_t() { ++scope_depth; }

entity_update_scope_t::~entity_update_scope_t() {
    if (--scope_depth == 0 && !queue().empty())
        destroy_queued_trees();
}
