#pragma once
// The script types "map" (a handle to a document object) and "mapvalue" (a handle to one member
// value). Neither owns what it designates. A handle names its object by address and serial, so a
// handle that outlives its object (say, after a setter replaced the value that held it) reads as
// empty and ignores writes instead of touching freed memory; so do null handles. A mapvalue names
// its member by object and index, so it stays valid while the object grows.
//
// Other subsystems hand maps to scripts as script_map_t values, for instance as a context argument:
// script_map_t map = script_map_t::of(&object); context->SetArgObject(1, &map);
#include <angelscript.h>

#include <cstdint>

#include "Json/json_value.h"

struct script_map_t {
    json_object_t* object = nullptr;
    uint32_t serial = 0;

    static script_map_t of(json_object_t* o) { return {o, json_object_serial(o)}; }
    // The object, or null when the handle is null or its object is gone.
    json_object_t* get() const { return json_object_alive(object, serial) ? object : nullptr; }
};

struct script_mapvalue_t {
    json_object_t* object = nullptr;
    uint32_t serial = 0;
    uint32_t index = 0;

    // The member's value, or null when the handle is null or the member no longer exists.
    json_value_t* value() const {
        return json_object_alive(object, serial) && index < object->members.size() ? &object->members[index].value
                                                                                  : nullptr;
    }
};

// Indexing a map past its end grows it to the index + 1 members, up to this many; a larger index
// gives a null handle.
constexpr uint32_t script_map_max_members = 1u << 16;

// Registers "mapvalue" and "map" with their methods, all with the generic calling convention.
// Returns the declaration that the engine refused, or null. Needs "string", "float3", "float4" and
// "float4x4" registered first.
const char* register_json_script_types(AngelScript::asIScriptEngine* engine);
