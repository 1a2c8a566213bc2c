#pragma once
// Metaobjects: one static factory per entity class, carrying its name hash, base class, dense
// class index and reflected properties, and creating instances of the class.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "Json/stringhash.h"

class entity_t;
class property_descriptor_t;

class entity_metaobject_t {
public:
    // Takes the next class index and becomes the head of the global list. The base may not be
    // constructed yet, so it is only stored. The icon is for tools and is not kept.
    entity_metaobject_t(stringhash class_hash, entity_metaobject_t* base, const char* icon);
    entity_metaobject_t(const entity_metaobject_t&) = delete;
    entity_metaobject_t& operator=(const entity_metaobject_t&) = delete;
    virtual ~entity_metaobject_t();

    // A new instance copy-constructed from source (which must be of this class); null when the
    // class cannot be copied.
    virtual entity_t* clone(const entity_t& source) = 0;
    // A new default-constructed instance; it takes a new id.
    virtual entity_t* create() = 0;

    // The metaobject owns the descriptor from then on.
    void add_property(property_descriptor_t* d);
    uint32_t property_count() const { return uint32_t(properties.size()); }
    property_descriptor_t* property_at(uint32_t i) const { return properties[i].get(); }

    // This class or one up its base chain has that class index.
    bool is_kind_of(uint32_t class_index) const;

    entity_metaobject_t* prev = nullptr; // constructed later (null at the head)
    entity_metaobject_t* next = nullptr; // constructed earlier (null at the tail)
    entity_metaobject_t* base = nullptr;
    entity_metaobject_t* first_derived = nullptr;
    entity_metaobject_t* next_sibling_class = nullptr;
    stringhash class_hash;
    uint32_t class_index = 0;
    // The class name as written, for tools; null when the factory did not give it.
    const char* class_name = nullptr;
    std::vector<std::unique_ptr<property_descriptor_t>> properties;
};

// The newest metaobject; the list runs to the oldest through next.
entity_metaobject_t* metaobject_list_head();
uint32_t metaobject_count();
// First match from the newest; null when no class has that hash.
entity_metaobject_t* find_metaobject(const stringhash& class_hash);
// Fills the derived lists (each in construction order). Running it again gives the same lists.
void link_class_tree();
// The first class on a's chain (a included) that is also on b's chain, or null.
entity_metaobject_t* common_class(entity_metaobject_t* a, entity_metaobject_t* b);
// Reads the class index of every factory so the linker keeps them; the result means nothing.
int force_link_factories();

// The factory of class X: creates X by default construction or by copy.
template <class X>
class entity_factory_t : public entity_metaobject_t {
public:
    entity_factory_t(const char* name, entity_metaobject_t* base, const char* icon)
        : entity_metaobject_t(stringhash(name), base, icon) {
        class_name = name;
    }
    entity_t* create() override { return new X(); }
    entity_t* clone(const entity_t& source) override {
        if constexpr (std::is_copy_constructible_v<X>)
            return new X(static_cast<const X&>(source));
        else
            return nullptr;
    }
};

// In the body of an entity class X: its factory accessors and metaobject.
#define KD_ENTITY_CLASS(X)                                                      \
public:                                                                         \
    static entity_metaobject_t* get_factory();                                  \
    static uint32_t static_class_index() { return get_factory()->class_index; } \
    entity_metaobject_t* get_metaobject() const override { return get_factory(); }

// In the source file of X, followed by the body of the factory's constructor, which registers
// X's own properties in order:
//     KD_ENTITY_FACTORY(light_t, entity_t, "Icons\\light.png") { add_float_property(this, "radius", &light_t::radius); }
#define KD_ENTITY_FACTORY(X, BASE, ICON)                                   \
    struct X##_factory_t final : entity_factory_t<X> {                     \
        X##_factory_t();                                                   \
    };                                                                     \
    static X##_factory_t X##_factory_instance;                             \
    entity_metaobject_t* X::get_factory() { return &X##_factory_instance; } \
    X##_factory_t::X##_factory_t() : entity_factory_t<X>(#X, BASE::get_factory(), ICON)
