/*
 * Frees clones still waiting, on request or when the list is destroyed.
 */
#include "Game/Scene/spawned_clones.h"

#include "Core/entity.h"

void spawned_clones_t::clear() {
    for (const spawn_t& s : pending)
        destroy_tree(s.entity);
    pending.clear();
}
