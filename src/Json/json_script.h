#pragma once
// The script types "map" (a handle to a document object) and "mapvalue" (a handle to one member
// value). Neither owns what it designates: a handle is valid while its document lives. A mapvalue
// names its member by object and index, so it stays valid while the object grows; a handle whose
// member is gone reads as empty and ignores writes, as do null handles.
//
// Other subsystems hand maps to scripts as script_map_t values, for instance as a context argument:
// script_map_t map{&object}; context->SetArgObject(1, &map);
#include <angelscript.h>

#include <cstdint>

#include "Json/json_value.h"

struct script_map_t {
    json_object_t* object = nullptr;
};

struct script_mapvalue_t {
    json_object_t* object = nullptr;
    uint32_t index = 0;

    // The member's value, or null when the handle is null or the member no longer exists.
    json_value_t* value() const {
        return object && index < object->members.size() ? &object->members[index].value : nullptr;
    }
};

// Indexing a map past its end grows it to the index + 1 members, up to this many; a larger index
// gives a null handle.
constexpr uint32_t script_map_max_members = 1u << 16;

// Registers "mapvalue" and "map" with their methods, all with the generic calling convention.
// Returns the declaration that the engine refused, or null. Needs "string", "float3", "float4" and
// "float4x4" registered first.
const char* register_json_script_types(AngelScript::asIScriptEngine* engine);
