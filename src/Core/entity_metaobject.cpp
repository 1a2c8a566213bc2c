/*
 * Keeps the registry of entity classes. Each metaobject numbers itself and joins the head of a
 * linked list as it is constructed; lookups by hash walk that list, while kind checks climb the
 * base pointers. Derived lists exist only after link_class_tree, and cover the classes constructed
 * by then.
 */
#include "Core/entity_metaobject.h"

#include "Core/class_registry.h"
#include "Core/entity.h"
#include "Core/property_descriptor.h"

entity_metaobject_t::entity_metaobject_t(stringhash hash, entity_metaobject_t* base_class, const char*)
    : base(base_class), class_hash(hash) {
    class_registry_t& r = class_registry();
    // The engine's own classes take indices 0, 1 and 2 whichever unit is initialised first.
    if (!r.core_started)
        build_core_classes();
    // Indices follow construction order, which the language does not fix across source files, so
    // they may differ between builds.
    class_index = r.count++;
    next = r.head;
    if (r.head)
        r.head->prev = this;
    r.head = this;
}

entity_metaobject_t::~entity_metaobject_t() = default;

void entity_metaobject_t::add_property(property_descriptor_t* d) { properties.emplace_back(d); }

bool entity_metaobject_t::is_kind_of(uint32_t index) const {
    for (const entity_metaobject_t* m = this; m; m = m->base)
        if (m->class_index == index)
            return true;
    return false;
}

entity_metaobject_t* metaobject_list_head() {
    build_core_classes();
    return class_registry().head;
}

uint32_t metaobject_count() {
    build_core_classes();
    return class_registry().count;
}

entity_metaobject_t* find_metaobject(const stringhash& hash) {
    for (entity_metaobject_t* m = metaobject_list_head(); m; m = m->next)
        if (m->class_hash == hash)
            return m;
    return nullptr;
}

void link_class_tree() {
    entity_metaobject_t* head = metaobject_list_head();
    // Cleared in a pass of its own: pushing onto lists left by an earlier run could link a class
    // back to itself.
    for (entity_metaobject_t* m = head; m; m = m->next)
        m->first_derived = m->next_sibling_class = nullptr;
    // Newest first, each pushed at the front: every derived list ends up oldest first.
    for (entity_metaobject_t* m = head; m; m = m->next) {
        if (!m->base)
            continue;
        m->next_sibling_class = m->base->first_derived;
        m->base->first_derived = m;
    }
}

entity_metaobject_t* common_class(entity_metaobject_t* a, entity_metaobject_t* b) {
    // Climbing from a makes the first hit the nearest shared class; if a derives from b, that is b
    // itself.
    for (entity_metaobject_t* m = a; m; m = m->base)
        for (entity_metaobject_t* n = b; n; n = n->base)
            if (m == n)
                return m;
    return nullptr;
}
