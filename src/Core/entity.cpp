/*
 * Keeps a tree of entities through parent, child and sibling links and runs activation, updates,
 * messages, transforms, searches and cloning over it. The links are raw pointers, and next_in_tree
 * walks them in pre-order. The flags word steers the rest: pending lets activate proceed, active
 * admits updates, paused holds them back, doomed bars activation, and world_valid says whether the
 * cached world matrix may be used. A clone comes from the factory, takes its reflected fields and
 * then passes through post_load, which prepares it for a later activate.
 */
#include "Core/entity.h"

#include "Core/entity_metaobject.h"
#include "Core/property_descriptor.h"

entity_t::entity_t() { id = entity_id_map_register(this); }

// A copy starts outside any tree: sharing the original's links would let a tree operation on the copy
// change the original's tree, and deleting both would delete the children twice. It starts inactive:
// with the original's active bit, activate() would return at once and the copy would never register
// where its class registers on activation.
entity_t::entity_t(const entity_t& o)
    : flags(o.flags & ~(entity_flag_active | entity_flag_doomed)), world_version(o.world_version),
      local_matrix(o.local_matrix), world_matrix(o.world_matrix), name(o.name), excluded(o.excluded),
      excluded_on_vita(o.excluded_on_vita), activate_at_startup(o.activate_at_startup),
      keep_me_alive(o.keep_me_alive), initial_local_matrix(o.initial_local_matrix) {
    id = entity_id_map_register(this);
}

entity_t::~entity_t() { entity_id_map_release(this); }

// entity_t::get_factory and the factory itself live with the other core classes.
entity_metaobject_t* entity_t::get_metaobject() const { return get_factory(); }

uint32_t entity_t::static_class_index() { return get_factory()->class_index; }

uint32_t entity_t::class_index() const { return get_metaobject()->class_index; }

bool entity_t::is_kind_of(uint32_t index) const { return get_metaobject()->is_kind_of(index); }

// Needs activate_at_startup and initial_local_matrix to be filled in already, since the pending
// flag and the local matrix are derived from them.
void entity_t::post_load() {
    if (activate_at_startup)
        flags |= entity_flag_pending;
    else
        flags &= ~entity_flag_pending;
    local_matrix = initial_local_matrix;
}

// ---- tree

void entity_t::unlink() {
    if (!parent)
        return;
    if (prev_sibling)
        prev_sibling->next_sibling = next_sibling;
    else
        parent->first_child = next_sibling;
    if (next_sibling)
        next_sibling->prev_sibling = prev_sibling;
    else
        parent->last_child = prev_sibling;
    parent = prev_sibling = next_sibling = nullptr;
}

void entity_t::add_child(entity_t* child) {
    // Unlinking first lets a child be re-added to its own parent: with children A, B, adding A
    // gives B, A. It also refreshes last_child before that is read.
    child->unlink();
    child->parent = this;
    child->prev_sibling = last_child;
    if (last_child)
        last_child->next_sibling = child;
    else
        first_child = child;
    last_child = child;
}

// This entity must have a parent, whose last_child is updated when no sibling follows. The sibling
// links are read after e is unlinked, as e may have been the neighbour.
void entity_t::insert_after(entity_t* e) {
    e->unlink();
    e->parent = parent;
    e->prev_sibling = this;
    e->next_sibling = next_sibling;
    if (next_sibling)
        next_sibling->prev_sibling = e;
    else
        parent->last_child = e;
    next_sibling = e;
}

void entity_t::insert_before(entity_t* e) {
    e->unlink();
    e->parent = parent;
    e->next_sibling = this;
    e->prev_sibling = prev_sibling;
    if (prev_sibling)
        prev_sibling->next_sibling = e;
    else
        parent->first_child = e;
    prev_sibling = e;
}

void entity_t::remove_child(entity_t* child) {
    if (child->parent == this)
        child->unlink();
}

// Deletes children before their parent. The links of this entity's own parent are not touched, so
// queue_destroy_tree detaches the root beforehand.
void entity_t::destroy_tree() {
    for (entity_t* c = first_child; c;) {
        entity_t* next = c->next_sibling;
        c->destroy_tree();
        c = next;
    }
    delete this;
}

void destroy_tree(entity_t* e) {
    if (e)
        e->destroy_tree();
}

entity_t* entity_t::next_in_tree(const entity_t* root) const {
    if (first_child)
        return first_child;
    return next_skipping_children(root);
}

entity_t* entity_t::next_skipping_children(const entity_t* root) const {
    // Climbs until an ancestor has a next sibling, and stops at root before looking at root's own
    // siblings. With A holding B and D, and B holding C, the walk goes A, B, C, D, null.
    for (const entity_t* e = this; e && e != root; e = e->parent)
        if (e->next_sibling)
            return e->next_sibling;
    return nullptr;
}

// ---- search

std::weak_ptr<const void> entity_t::life() {
    // The token is made on first request. Name index entries hold weak references to it, so they
    // expire when the entity is deleted or queued for deletion.
    if (!life_)
        life_ = std::make_shared<char>();
    return life_;
}

void entity_t::build_name_index() {
    name_index.clear();
    // Pre-order insertion keeps equal names in pre-order (a multimap appends equal keys).
    for (entity_t* e = this; e; e = e->next_in_tree(this))
        name_index.emplace(e->name.value, name_entry_t{e, e->life()});
}

entity_t* entity_t::find_by_name_hash(const stringhash& hash) {
    if (name_index.empty())
        build_name_index();
    auto [it, end] = name_index.equal_range(hash.value);
    while (it != end) {
        if (!it->second.alive.expired())
            return it->second.entity;
        it = name_index.erase(it); // deleted since the index was built
    }
    return nullptr;
}

entity_t* entity_t::find_by_name(const char* text) { return find_by_name_hash(stringhash(text)); }

std::vector<entity_t*> entity_t::find_all_by_name_hash(const stringhash& hash) {
    if (name_index.empty())
        build_name_index();
    std::vector<entity_t*> found;
    auto [it, end] = name_index.equal_range(hash.value);
    while (it != end) {
        if (it->second.alive.expired()) {
            it = name_index.erase(it);
            continue;
        }
        found.push_back(it->second.entity);
        ++it;
    }
    return found;
}

std::vector<entity_t*> entity_t::find_all_by_name(const char* text) { return find_all_by_name_hash(stringhash(text)); }

entity_t* entity_t::find_by_class(uint32_t index) {
    // Starts at this entity and matches the exact class, not classes derived from it;
    // find_all_by_class starts below it.
    for (entity_t* e = this; e; e = e->next_in_tree(this))
        if (e->class_index() == index)
            return e;
    return nullptr;
}

std::vector<entity_t*> entity_t::find_all_by_class(uint32_t index) {
    std::vector<entity_t*> found;
    for (entity_t* e = next_in_tree(this); e; e = e->next_in_tree(this))
        if (e->class_index() == index)
            found.push_back(e);
    return found;
}

// ---- activation, update, messages

void entity_t::activate(bool force) {
    if (flags & (entity_flag_active | entity_flag_doomed))
        return;
    if (excluded)
        return;
    // force stands in for the pending flag but does not override excluded or doomed.
    if (!(flags & entity_flag_pending) && !force)
        return;
    local_matrix = initial_local_matrix;
    flags &= ~entity_flag_world_valid;
    flags |= entity_flag_active;
    on_activated();
    // on_activated may have deactivated this entity again, in which case the children are not
    // activated.
    if (!(flags & entity_flag_active))
        return;
    for (entity_t* c = first_child; c;) {
        c->activate(force);
        c = c->next_sibling;
    }
}

void entity_t::deactivate() {
    if (!(flags & entity_flag_active))
        return;
    // Children go first, the reverse of activation, and the active flag stays set until
    // on_deactivated has returned.
    for (entity_t* c = first_child; c; c = c->next_sibling)
        c->deactivate();
    on_deactivated();
    flags &= ~entity_flag_active;
}

void entity_t::update_tree() {
    // A paused or inactive entity holds back its whole subtree, though the children keep their own
    // flags.
    if ((flags & (entity_flag_active | entity_flag_paused)) != entity_flag_active)
        return;
    update();
    for (entity_t* c = first_child; c; c = c->next_sibling)
        c->update_tree();
}

void entity_t::activate_now(bool force) {
    if (parent && !parent->is_active() && !force)
        return;
    // Pending is raised just for this call, so this entity can start while its descendants still
    // need their own pending flag. force only bypasses the parent check. The earlier value is put
    // back afterwards.
    const uint32_t pending = flags & entity_flag_pending;
    flags |= entity_flag_pending;
    activate(false);
    flags = (flags & ~entity_flag_pending) | pending;
}

void entity_t::deactivate_now() { deactivate(); }

int entity_t::handle_message(const stringhash& message, message_params_t*) {
    switch (message.value) {
    case name_hash("activate").value:
        activate_now(false);
        break;
    case name_hash("deactivate").value:
        deactivate();
        break;
    case name_hash("pause").value:
        flags |= entity_flag_paused;
        break;
    case name_hash("resume").value:
        flags &= ~entity_flag_paused;
        break;
    default:
        break;
    }
    return 0;
}

// ---- transforms

void entity_t::invalidate_world_matrices() {
    for (entity_t* e = this; e; e = e->next_in_tree(this))
        e->flags &= ~entity_flag_world_valid;
}

void entity_t::set_local_matrix(const float4x4& m) {
    local_matrix = m;
    invalidate_world_matrices();
}

const float4x4& entity_t::get_world_matrix() {
    if (flags & entity_flag_world_valid)
        return world_matrix;
    // Climbs until it meets a valid ancestor or the root, then multiplies back down, caching each
    // matrix on the way.
    if (parent)
        world_matrix.mul_affine(local_matrix, parent->get_world_matrix());
    else
        world_matrix = local_matrix;
    flags |= entity_flag_world_valid;
    ++world_version;
    return world_matrix;
}

// Derives the local matrix from world_matrix, marks it valid and puts the descendants out of date.
void entity_t::finish_world_matrix() {
    if (parent) {
        // Solves for the local matrix that reproduces world_matrix under the current parent. With
        // plain translations, a parent at x = 10 and a world x of 15 give a local x of 5.
        float4x4 inverse_parent;
        inverse_parent.invert_affine(parent->get_world_matrix());
        local_matrix.mul(world_matrix, inverse_parent);
    } else {
        local_matrix = world_matrix;
    }
    flags |= entity_flag_world_valid;
    ++world_version;
    for (entity_t* e = next_in_tree(this); e; e = e->next_in_tree(this))
        e->flags &= ~entity_flag_world_valid;
}

void entity_t::set_world_matrix(const float4x4& m) {
    world_matrix = m;
    finish_world_matrix();
}

void entity_t::set_world_position(const float3& p) {
    // Brings world_matrix up to date first, so the rotation and scale kept beside the new position
    // are current.
    get_world_matrix();
    world_matrix.translation() = p;
    finish_world_matrix();
}

// ---- cloning

// Copies the reflected fields of `from` and of every class above it.
static void copy_reflected(entity_t* destination, const entity_t* source, const entity_metaobject_t* from) {
    // Fields without a property descriptor keep what create gave them.
    for (const entity_metaobject_t* m = from; m; m = m->base)
        for (const auto& d : m->properties)
            d->copy(destination, source);
}

entity_t* entity_t::clone() const {
    entity_metaobject_t* meta = get_metaobject();
    entity_t* e = meta->create();
    copy_reflected(e, this, meta);
    // Must follow the copy; the clone then starts at the initial local matrix, not the source's
    // current one.
    e->post_load();
    return e;
}

entity_t* entity_t::clone_tree() const {
    entity_t* e = clone();
    for (const entity_t* c = first_child; c; c = c->next_sibling)
        e->add_child(c->clone_tree());
    return e;
}

entity_t* entity_t::clone_as(entity_metaobject_t* target) const {
    entity_t* e = target->create();
    // Only properties from the class both types share are copied, since the descriptors of one
    // branch do not fit objects of the other.
    copy_reflected(e, this, common_class(target, get_metaobject()));
    e->post_load();
    return e;
}
