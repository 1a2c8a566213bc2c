#pragma once
// The savers of the entity classes, one stateless instance each, entered in the snapshot store's table
// by class index. A saver writes its class's run-time members with the store's primitives and reads
// them back in the same order; references to entities are written as ids, never as pointers, so a
// rebuilt clone (which takes back its ids) is found again.
#include "Core/entity.h"
#include "Game/Scene/snapshot_store.h"

// The saver of class Entity, whose record Derived writes and reads with save_record and restore_record.
template <class Derived, class Entity>
class entity_saver_t : public kdr_load_save_t {
public:
    void save(entity_t* e) final { Derived::save_record(*static_cast<Entity*>(e)); }
    void restore(entity_t* e) final { Derived::restore_record(*static_cast<Entity*>(e)); }
};

// An entity reference as its id. Read back, it is set once the restore has rebuilt the clones with their
// ids (a clone it names may come back only then): to the entity of that id and kind, else to none.
template <class T>
void put_ref(const entity_ref_t<T>& r) {
    put_value(r.id());
}
using reference_setter_t = void (*)(void* ref, entity_t* e);
void defer_reference(void* ref, uint32_t id, reference_setter_t set);
// Sets the reference, once the restore has rebuilt the clones, to the entity of the id and kind, else
// to none. None stays none: only a reference that names an entity waits for the rebuilt clones.
template <class T>
void set_ref_later(entity_ref_t<T>& r, uint32_t id) {
    if (id == 0) {
        r = entity_ref_t<T>();
        return;
    }
    defer_reference(&r, id, [](void* ref, entity_t* e) {
        *static_cast<entity_ref_t<T>*>(ref) =
            entity_ref_t<T>(e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr);
    });
}
template <class T>
void get_ref(entity_ref_t<T>& r) {
    uint32_t id = r.id();
    get_value(id);
    set_ref_later(r, id);
}

// Enters the saver for the class.
template <class Entity>
void enter_saver(kdr_load_save_t& saver) {
    const uint32_t index = Entity::static_class_index();
    if (index < snapshot_saver_slots)
        snapshot_ring.savers[index] = &saver;
}

// Each file's savers.
void register_render_savers();
void register_world_savers();
void register_actor_savers();
void register_bullet_savers();
void register_scene_saver();

// A ribbon's state: its ring (the nodes, head, count, animation and fade) and whether its owner still
// feeds it, 2,068 bytes.
class kdr_tracer_t;
void put_tracer_state(const kdr_tracer_t& t);
void get_tracer_state(kdr_tracer_t& t);

// What a restore fixes once the clones are rebuilt with their ids: the references it read, and each
// bullet record's pattern and running parts, found again by the ids saved with them.
void begin_restore_fixups();
void end_restore_fixups();
