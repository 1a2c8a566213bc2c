#pragma once
// The clones the stage spawns at run time, owned apart from its document tree: they go with the stage,
// and a copy of a stage starts without them, since each tree has one owner.
#include <vector>

#include "Core/deferred_deletion.h"
#include "Core/entity.h"

// A run-time clone and the prototype it was made from (by id: a prototype can go before its clone).
struct spawned_entity_t {
    entity_t* entity = nullptr; // owned
    entity_ref_t<entity_t> prototype;
};

// A list of owned clones, in the order they were made. What it still holds when it goes is deleted.
// Its room is kept, so a steady frame does not grow it.
class spawned_list_t {
public:
    spawned_list_t() = default;
    spawned_list_t(const spawned_list_t&) {}
    spawned_list_t& operator=(const spawned_list_t&) = delete;
    ~spawned_list_t() { destroy_all(); }

    // Deletes every clone with its subtree and empties the list, at a safe point only (the owner's
    // destruction): no code of a clone may be on the stack.
    void destroy_all() {
        for (spawned_entity_t& s : entries)
            destroy_tree(s.entity);
        entries.clear();
    }
    // Asks every clone to go (deactivated now, deleted at the next safe point) and empties the list.
    // By index: a clone's deactivation may spawn more, which go too, or empty the list itself.
    void queue_all() {
        for (size_t i = 0; i < entries.size(); ++i)
            queue_destroy_tree(entries[i].entity);
        entries.clear();
    }
    bool contains(const entity_t* e) const {
        for (const spawned_entity_t& s : entries)
            if (s.entity == e)
                return true;
        return false;
    }

    std::vector<spawned_entity_t> entries;
};
