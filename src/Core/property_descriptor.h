#pragma once
// One reflected member of an entity class: the name under which documents give its value, its
// type id, and how it is read from a document value and copied between instances.
#include <cstdint>

#include "Json/json_value.h"
#include "Json/stringhash.h"

class entity_t;

class property_descriptor_t {
public:
    property_descriptor_t(stringhash name_hash, uint32_t type_id, const void* hint)
        : name_hash(name_hash), type_id(type_id), hint(hint) {}
    property_descriptor_t(const property_descriptor_t&) = delete;
    property_descriptor_t& operator=(const property_descriptor_t&) = delete;
    virtual ~property_descriptor_t() = default;

    // Sets the member of object from one document value. A value of the wrong kind, or too short
    // for the type, leaves the member unchanged.
    virtual void read(entity_t* object, const json_value_t* value) const = 0;
    // Sets the member of destination from the member of source.
    virtual void copy(entity_t* destination, const entity_t* source) const = 0;

    // Reads the first member of the document with this descriptor's name, when there is one.
    void read_from(entity_t* object, const json_object_t* document) const;

    stringhash name_hash;
    uint32_t type_id;
    // An editor hint (range, enum labels, file filter); strings and hashes with one hold resource paths.
    const void* hint;
};
