// The save and restore walks of a snapshot: the stage's tree in pre-order (an inactive entity's subtree
// is not entered), the clones it spawned, and the run-state block. Save and restore meet the same
// entities in the same order, since nothing in the stream says whom a record belongs to.
#include "Core/deferred_deletion.h"
#include "Core/entity_metaobject.h"
#include "Core/random.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/savers.h"
#include "Game/Scene/snapshot_store.h"
#include "Game/World/GlobalData/global_data.h"

namespace {

kdr_load_save_t* saver_of(const entity_metaobject_t* m) {
    return m->class_index < snapshot_saver_slots ? snapshot_ring.savers[m->class_index] : nullptr;
}

struct deferred_reference_t {
    void* ref;
    uint32_t id;
    reference_setter_t set;
};

std::vector<deferred_reference_t>& deferred_references() {
    static std::vector<deferred_reference_t> list = [] {
        std::vector<deferred_reference_t> l;
        l.reserve(1024);
        return l;
    }();
    return list;
}

uint32_t subtree_size(const entity_t* root) {
    uint32_t n = 0;
    for (const entity_t* e = root; e; e = e->next_in_tree(root))
        ++n;
    return n;
}

} // namespace

void defer_reference(void* ref, uint32_t id, reference_setter_t set) { deferred_references().push_back({ref, id, set}); }

// In savers_bullets.cpp.
void begin_bullet_fixups();
void end_bullet_fixups();

void begin_restore_fixups() {
    deferred_references().clear();
    begin_bullet_fixups();
}

void end_restore_fixups() {
    for (const deferred_reference_t& r : deferred_references())
        r.set(r.ref, entity_id_map_lookup(r.id));
    deferred_references().clear();
    end_bullet_fixups();
}

void save_entity_records(entity_t* e) {
    for (const entity_metaobject_t* m = e->get_metaobject(); m; m = m->base)
        if (kdr_load_save_t* s = saver_of(m))
            s->save(e);
}

void restore_entity_records(entity_t* e) {
    for (const entity_metaobject_t* m = e->get_metaobject(); m; m = m->base)
        if (kdr_load_save_t* s = saver_of(m))
            s->restore(e);
}

void save_snapshot(kelodrav_scene_t& scene) {
    for (entity_t* e = &scene; e;) {
        const uint32_t flags = e->flags;
        put_value(flags);
        if (flags & entity_flag_active) {
            save_entity_records(e);
            e = e->next_in_tree(&scene);
        } else {
            e = e->next_skipping_children(&scene);
        }
    }
    save_spawned_groups(scene);
    save_global_state();
}

void restore_snapshot(kelodrav_scene_t& scene) {
    begin_restore_fixups();
    // A snapshot that ends before the walk does (a structure it did not save) is not read further.
    for (entity_t* e = &scene; e && !snapshot_ring.stream.failed;) {
        uint32_t w = e->flags;
        get_value(w);
        if ((w & entity_flag_active) && !e->is_active())
            e->activate_now(false);
        else if (!(w & entity_flag_active) && e->is_active())
            e->deactivate_now();
        if (w & entity_flag_active)
            restore_entity_records(e);
        e = e->is_active() ? e->next_in_tree(&scene) : e->next_skipping_children(&scene);
    }
    if (!snapshot_ring.stream.failed)
        restore_spawned_groups(scene);
    if (!snapshot_ring.stream.failed)
        restore_global_state();
    // References and the bullets' patterns by the ids saved with them, now that the rebuilt clones
    // carry theirs.
    end_restore_fixups();
    // What was queued and not yet listed (also by the activations of this restore) is not in the past.
    for (spawned_entity_t& s : scene.pending_spawns.entries)
        queue_destroy_tree(s.entity);
    scene.pending_spawns.entries.clear();
}

// Per entry: the prototype's id, the clone's entity count, each entity's id and active byte, the
// parent's id and the stop byte; then per entry the length of what follows for it, the local matrix and
// every entity's flags and records. The count and the length let a restore pass over an entry whose
// prototype has gone instead of misreading everything after it.
void save_spawned_groups(kelodrav_scene_t& scene) {
    const std::vector<spawned_entity_t>& list = scene.spawned.entries;
    const uint32_t count = uint32_t(list.size());
    put_value(count);
    for (const spawned_entity_t& s : list) {
        entity_t* clone = s.entity;
        put_value(s.prototype.id());
        put_value(subtree_size(clone));
        for (const entity_t* e = clone; e; e = e->next_in_tree(clone)) {
            put_value(e->id);
            const uint8_t active = (e->flags & entity_flag_active) ? 1 : 0;
            put_value(active);
        }
        const uint32_t parent = clone->parent ? clone->parent->id : 0;
        put_value(parent);
        const uint8_t stop = (clone->flags & entity_flag_stop_requested) ? 1 : 0;
        put_value(stop);
    }
    for (const spawned_entity_t& s : list) {
        entity_t* clone = s.entity;
        snapshot_stream_t& st = snapshot_ring.stream;
        const int32_t length_at = st.cursor;
        const uint32_t placeholder = 0;
        put_value(placeholder);
        put_value(clone->local_matrix);
        for (entity_t* e = clone; e; e = e->next_in_tree(clone)) {
            put_value(e->flags);
            save_entity_records(e);
        }
        if (!st.failed) {
            const uint32_t length = uint32_t(st.cursor - length_at - 4);
            std::memcpy(st.bytes + length_at, &length, 4);
        }
    }
}

void restore_spawned_groups(kelodrav_scene_t& scene) {
    // The clones of now go (their ids with them: the restored ones may take the same ids).
    std::vector<spawned_entity_t>& list = scene.spawned.entries;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].entity->is_active())
            list[i].entity->deactivate();
    scene.spawned.queue_all();

    uint32_t count = 0;
    get_value(count);
    snapshot_stream_t& st = snapshot_ring.stream;
    // Each entry takes at least 13 bytes: a count no snapshot can hold is not believed.
    if (count > st.left() / 13) {
        st.failed = true;
        return;
    }
    struct rebuilt_t {
        entity_t* clone;
        uint32_t parent;
    };
    static std::vector<rebuilt_t> rebuilt;
    rebuilt.clear();
    for (uint32_t i = 0; i < count && !st.failed; ++i) {
        uint32_t prototype_id = 0, size = 0;
        get_value(prototype_id);
        get_value(size);
        entity_t* prototype = entity_id_map_lookup(prototype_id);
        entity_t* clone = prototype ? prototype->clone_tree() : nullptr;
        if (clone && subtree_size(clone) != size) {
            destroy_tree(clone);
            clone = nullptr;
        }
        if (!clone) {
            st.skip(size_t(size) * 5);
        } else {
            for (entity_t* e = clone; e && !st.failed; e = e->next_in_tree(clone)) {
                uint32_t id = 0;
                uint8_t active = 0;
                get_value(id);
                get_value(active);
                e->flags = active ? (e->flags | entity_flag_pending) : (e->flags & ~entity_flag_pending);
                if (id != 0 && !st.failed) {
                    entity_id_map_erase(e);
                    e->id = id;
                    entity_id_map_insert(e);
                }
            }
        }
        uint32_t parent = 0;
        uint8_t stop = 0;
        get_value(parent);
        get_value(stop);
        if (clone && stop)
            clone->flags |= entity_flag_stop_requested;
        rebuilt.push_back({clone, parent});
        if (clone)
            list.push_back({clone, entity_ref_t<entity_t>(prototype)});
    }
    for (const rebuilt_t& r : rebuilt) {
        uint32_t length = 0;
        get_value(length);
        if (st.failed)
            break;
        entity_t* clone = r.clone;
        if (!clone) {
            st.skip(length);
            continue;
        }
        const int32_t end_of_entry = st.cursor + int32_t(std::min<size_t>(length, st.left()));
        clone->parent = nullptr;
        for (entity_t* e = clone; e; e = e->next_in_tree(clone))
            e->flags |= entity_flag_spawned;
        get_value(clone->initial_local_matrix);
        clone->parent = entity_id_map_lookup(r.parent);
        clone->activate_now(true);
        for (entity_t* e = clone; e; e = e->next_in_tree(clone)) {
            uint32_t w = e->flags;
            get_value(w);
            e->flags = (w & ~entity_flag_doomed) | entity_flag_spawned;
            restore_entity_records(e);
        }
        // The records and the length agree unless a saver reads other than it wrote.
        if (st.cursor != end_of_entry)
            st.failed = true;
        clone->invalidate_world_matrices();
        clone->get_world_matrix();
    }
}

void refresh_world_matrices(kelodrav_scene_t& scene) {
    auto refresh = [](entity_t* root) {
        for (entity_t* e = root; e;) {
            if (!e->is_active()) {
                e = e->next_skipping_children(root);
                continue;
            }
            e->get_world_matrix();
            e = e->next_in_tree(root);
        }
    };
    refresh(&scene);
    for (const spawned_entity_t& s : scene.spawned.entries)
        refresh(s.entity);
}

void save_global_state() { put_value(snapshot_ring.capture.run_state); }

void restore_global_state() {
    uint8_t block[kdr_global_data_t::run_state_size];
    snapshot_stream_t& st = snapshot_ring.stream;
    if (!st.get(block, sizeof block))
        return;
    if (kdr_global_data)
        kdr_global_data->restore_run_state(block);
}
