// The upkeep of the clones the stage spawns at run time.
#include "Core/deferred_deletion.h"
#include "Core/job_system.h"
#include "Game/Scene/kelodrav_scene.h"

namespace {

// Room kept for the lists, so a steady frame does not grow them.
constexpr size_t spawned_room = 1024;
constexpr size_t pending_room = 64;

// Every active entity of the subtree, walked in pre-order without entering inactive subtrees, has
// finished its work.
bool subtree_finished(entity_t* root) {
    for (entity_t* e = root; e;) {
        if (!e->is_active()) {
            e = e->next_skipping_children(root);
            continue;
        }
        if (!e->is_finished())
            return false;
        e = e->next_in_tree(root);
    }
    return true;
}

// An entity made at run time that has been deactivated: it is deleted after this upkeep, or (a part of
// a live clone) left behind by what followed it at the next.
bool is_stopped_clone(const entity_t* e) { return !e->is_active() && (e->flags & entity_flag_spawned); }

// The entity stays where it is in the world and follows nothing any more.
void detach_in_place(entity_t* e) {
    e->invalidate_world_matrices();
    const float4x4 world = e->get_world_matrix();
    e->parent = nullptr;
    e->set_local_matrix(world);
}

} // namespace

kelodrav_scene_t::~kelodrav_scene_t() {
    // The last snapshot may still be reading the tree. One left out (inside another stage) never
    // started: no save reads it as a stage, and the store is the playing stage's. It neither waits (a
    // clone of one goes right after the frame's save is submitted) nor empties the store.
    if (!excluded)
        job_group_wait(job_group_slot("loadsave"));
    if (current_stage == this)
        set_current_stage(nullptr);
    if (!excluded)
        snapshot_driver.reset_snapshots();
    // Clones it let go outside an update (its start drops those spawned while it stood) are still
    // queued; they go first, while what they name of the stage stands.
    destroy_queued_trees();
    pending_spawns.destroy_all();
    spawned.destroy_all();
}

void kelodrav_scene_t::reset_spawned() {
    ++spawn_epoch;
    spawned.queue_all();
    pending_spawns.queue_all();
    spawned.entries.reserve(spawned_room);
    pending_spawns.entries.reserve(pending_room);
}

// The stop may come from a clone's own code (its message, its activation or deactivation): the clones
// stop now and are deleted once that code has returned.
void kelodrav_scene_t::stop_spawned() {
    ++spawn_epoch;
    for (size_t i = 0; i < spawned.entries.size(); ++i)
        spawned.entries[i].entity->deactivate();
    spawned.queue_all();
    pending_spawns.queue_all();
}

entity_t* kelodrav_scene_t::spawn_clone(const entity_t* prototype, const float4x4& transform) {
    if (!prototype)
        return nullptr;
    entity_t* clone = prototype->clone_tree();
    ++clones_spawned;
    clone->initial_local_matrix = transform;
    clone->set_local_matrix(transform);
    pending_spawns.entries.push_back({clone, entity_ref_t<entity_t>(prototype)});
    return clone;
}

uint32_t kelodrav_scene_t::spawn_clone_id(uint32_t& id, const entity_t* prototype, const float4x4& transform) {
    const entity_t* clone = spawn_clone(prototype, transform);
    id = clone ? clone->id : 0;
    return id;
}

// Each step that runs entity code ends the upkeep when that code stopped the stage (or stopped and
// started it again): the stop has then emptied both lists, and what they held is deleted after the
// upkeep returns, so the clone whose code ran is still there when that code returns.
void kelodrav_scene_t::update_spawned() {
    entity_update_scope_t scope;
    const uint32_t epoch = spawn_epoch;
    auto interrupted = [this, epoch] { return !is_active() || spawn_epoch != epoch; };

    // 1. The clones queued before the upkeep began. What their activation queues waits for the next
    // upkeep: a clone that queues its own kind as it activates (a cloner inside its own prototype)
    // would otherwise never let this loop end.
    const size_t queued = pending_spawns.entries.size();
    for (size_t i = 0; i < queued; ++i) {
        const spawned_entity_t s = pending_spawns.entries[i];
        entity_t* e = s.entity;
        if (e->parent && !e->parent->is_active()) {
            ::queue_destroy_tree(e);
            continue;
        }
        e->activate_now(false);
        if (interrupted())
            return;
        for (entity_t* x = e; x; x = x->next_in_tree(e))
            x->flags |= entity_flag_spawned;
        spawned.entries.push_back(s);
    }
    pending_spawns.entries.erase(pending_spawns.entries.begin(), pending_spawns.entries.begin() + ptrdiff_t(queued));

    // 2. The listed clones' frames. A clone follows what it names as its parent without being its child,
    // so its world matrices are made again from it; once that is a clone that has stopped, it stays put.
    for (size_t i = 0; i < spawned.entries.size(); ++i) {
        entity_t* e = spawned.entries[i].entity;
        if (!e->is_active())
            continue;
        if (e->parent) {
            e->invalidate_world_matrices();
            if (is_stopped_clone(e->parent))
                detach_in_place(e);
        }
        e->update_tree();
        if (interrupted())
            return;
    }

    // 3. Stopped clones whose work is done are deactivated; then every inactive one is deleted.
    bool any_inactive = false;
    for (size_t i = 0; i < spawned.entries.size(); ++i) {
        entity_t* e = spawned.entries[i].entity;
        if (e->is_active() && (e->flags & entity_flag_stop_requested) && subtree_finished(e)) {
            e->deactivate();
            if (interrupted())
                return;
        }
        any_inactive |= !e->is_active();
    }
    if (any_inactive) {
        // What follows a part of a clone about to be deleted lets go of it first: a listed clone keeps its
        // place in the world, a queued one goes as the next upkeep would take it (its parent is inactive).
        for (spawned_entity_t& s : spawned.entries)
            if (s.entity->is_active() && s.entity->parent && is_stopped_clone(s.entity->parent))
                detach_in_place(s.entity);
        std::erase_if(pending_spawns.entries, [](const spawned_entity_t& s) {
            if (!s.entity->parent || !is_stopped_clone(s.entity->parent))
                return false;
            ::queue_destroy_tree(s.entity);
            return true;
        });
        std::erase_if(spawned.entries, [](const spawned_entity_t& s) {
            if (s.entity->is_active())
                return false;
            ::queue_destroy_tree(s.entity);
            return true;
        });
    }

    // 4. Nothing is spawned while the world replays its snapshots.
    if (rewinding)
        pending_spawns.queue_all();
}
