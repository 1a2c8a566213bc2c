#pragma once
// entity_t: the node of the scene graph and the base of every object that lives in a scene.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Core/Math/matrix.h"
#include "Core/entity_id_table.h"
#include "Json/json_value.h"
#include "Json/stringhash.h"

class entity_metaobject_t;
class model_data_t;

// Bits of entity_t::flags. Bits 3 and 5 belong to the game layer and are never touched here.
constexpr uint32_t entity_flag_active = 1u << 0;
constexpr uint32_t entity_flag_pending = 1u << 1;
constexpr uint32_t entity_flag_world_valid = 1u << 2;
constexpr uint32_t entity_flag_paused = 1u << 4;
// Bit 3, the game layer's stop-requested mark: a particle system sets it after each step without
// emission. The entity model never reads it.
constexpr uint32_t entity_flag_stop_requested = 1u << 3;
// Bit 5, the game layer's mark of an entity made at run time (a clone the stage spawned, and every
// entity of its subtree).
constexpr uint32_t entity_flag_spawned = 1u << 5;
// Asked to go: queued for deletion at the next safe point (deferred_deletion.h); never activated again.
constexpr uint32_t entity_flag_doomed = 1u << 6;

class entity_t {
public:
    entity_t();
    // Member-wise copy for the factories' copy operation, outside any tree and without the name
    // index. The copy takes an id of its own: sharing the original's id would let either one's
    // destruction erase the other's id-map entry. It starts inactive and not queued for deletion,
    // whatever the original is: it is in no world or list yet, and activation is what puts it there.
    entity_t(const entity_t& other);
    entity_t& operator=(const entity_t&) = delete;

    // Every class overrides it with its factory singleton.
    virtual entity_metaobject_t* get_metaobject() const;
    // Never unlinks from the parent and never deletes children (see destroy_tree).
    virtual ~entity_t();
    virtual void on_activated() {}
    // The entity's own per-frame step.
    virtual void update() {}
    virtual void on_deactivated() {}
    // Arms the pending flag from activate_at_startup and resets the local matrix.
    virtual void post_load();
    // "activate", "deactivate", "pause" and "resume"; the parameters are not read. Returns 0.
    virtual int handle_message(const stringhash& message, message_params_t* params);
    virtual void activate(bool force);
    virtual void update_tree();
    virtual void deactivate();
    // Asks the entity to wind down.
    virtual void request_stop() {}
    virtual bool is_finished() { return true; }
    // Model entities return their node list.
    virtual model_data_t* get_model_nodes() { return nullptr; }

    static entity_metaobject_t* get_factory();
    static uint32_t static_class_index();
    uint32_t class_index() const;
    bool is_kind_of(uint32_t class_index) const;

    // Tree. An entity is in at most one child list; attaching it elsewhere unlinks it first.
    void add_child(entity_t* child);
    // This entity must have a parent.
    void insert_after(entity_t* e);
    void insert_before(entity_t* e);
    // The child must be a child of this entity.
    void remove_child(entity_t* child);
    // Deletes every child subtree depth first, then this entity; does not unlink this entity.
    void destroy_tree();
    // Asks this subtree to go while code of it may still be on the stack (deferred_deletion.cpp): it
    // stops now and is deleted at the next safe point.
    void queue_destroy_tree();

    // Pre-order walks bounded by root; the root's own siblings are never visited.
    entity_t* next_in_tree(const entity_t* root) const;
    entity_t* next_skipping_children(const entity_t* root) const;

    // Searches over this entity and its subtree. The name index is built at the first search
    // and never rebuilt: entities added later are not found; deleted ones never are.
    entity_t* find_by_name_hash(const stringhash& name);
    entity_t* find_by_name(const char* name);
    std::vector<entity_t*> find_all_by_name_hash(const stringhash& name);
    std::vector<entity_t*> find_all_by_name(const char* name);
    // Exact class; find_by_class includes this entity, find_all_by_class does not.
    entity_t* find_by_class(uint32_t class_index);
    std::vector<entity_t*> find_all_by_class(uint32_t class_index);

    // Activates even under an inactive parent when force is set; the pending flag is restored.
    void activate_now(bool force);
    void deactivate_now();

    void set_local_matrix(const float4x4& m);
    const float4x4& get_world_matrix();
    void set_world_matrix(const float4x4& m);
    void set_world_position(const float3& p);
    void invalidate_world_matrices();

    // New, inactive entities with their own ids and only the reflected fields copied.
    entity_t* clone() const;
    entity_t* clone_tree() const;
    entity_t* clone_as(entity_metaobject_t* target) const;

    bool is_active() const { return flags & entity_flag_active; }

    struct name_entry_t {
        entity_t* entity;
        std::weak_ptr<const void> alive;
    };

    uint32_t id = 0;
    entity_t* prev_sibling = nullptr;
    entity_t* next_sibling = nullptr;
    entity_t* parent = nullptr;
    entity_t* first_child = nullptr;
    entity_t* last_child = nullptr;
    std::multimap<uint32_t, name_entry_t> name_index;
    uint32_t flags = 0;
    uint32_t world_version = 0;
    float4x4 local_matrix = float4x4::identity_matrix();
    float4x4 world_matrix = float4x4::identity_matrix();

    // Reflected.
    stringhash name;
    uint8_t excluded = 0;
    uint8_t excluded_on_vita = 0;
    uint8_t activate_at_startup = 1;
    uint8_t keep_me_alive = 0;
    float4x4 initial_local_matrix = float4x4::identity_matrix();

private:
    void unlink();
    void build_name_index();
    std::weak_ptr<const void> life();
    void finish_world_matrix();

    // Expires when the entity is deleted, so the name indexes of its ancestors can tell.
    std::shared_ptr<const void> life_;
};

// Deletes the subtree of e (null does nothing); the caller unlinks a non-root first.
void destroy_tree(entity_t* e);

// The process-wide id map. Ids start at 1 once 0 is reserved and are never reused.
void entity_id_map_reserve_zero();
// Empties the map and sets the counter back to 0, as at process start; for tests, with no entity alive.
void entity_id_map_reset();
entity_t* entity_id_map_find(const uint32_t& id);
inline entity_t* entity_id_map_lookup(uint32_t id) {
    if (id == 0)
        return nullptr;
    entity_t** at = detail::entity_ids.find(id);
    return at ? *at : nullptr;
}
// Registers the entity under its current id.
void entity_id_map_insert(entity_t* e);
// Removes the entry under the entity's current id.
void entity_id_map_erase(entity_t* e);
// The id the next entity takes.
uint32_t entity_id_map_next_id();
// Gives e the next id and enters it (construction); forgets e's entry if it still holds it (destruction).
uint32_t entity_id_map_register(entity_t* e);
void entity_id_map_release(entity_t* e);

// An entity held across updates by what does not own it (an entity of another tree, or one that can
// be deleted apart from its holder): its id, looked up in the id map and kind-checked at each use, so
// one that was deleted, or an id now taken by another class, reads as null. Own children and records
// of the same owner may be held by pointer. See "Conventions" in docs/layout.md.
template <class T>
class entity_ref_t {
public:
    entity_ref_t() = default;
    explicit entity_ref_t(const T* e) : id_(e ? e->id : 0) {}

    T* get() const {
        entity_t* e = entity_id_map_lookup(id_);
        return e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr;
    }
    uint32_t id() const { return id_; }

private:
    uint32_t id_ = 0;
};
