#pragma once
// The script group "game": the stage-level vocabulary of the scripts (the stage clock, space
// conversions, transforms, ids, spawning, random numbers, the camera, enemies, cannons, animation, model
// nodes and the maps of script entities), 56 rows queued in one block by queue_game_script_functions.
//
// Scripts hold entities, the camera included, by entity id, and model nodes by node handle
// (node_handles.h). Every function looks its handles up and checks their kind (an entity; a model_t; a
// kelodrav_enemy_t; a kdr_script_entity_t; a node of a model that still exists): 0, a stale handle or one
// of the wrong kind does nothing and gives 0, false, (0, 0, 0), an empty map or the identity matrix, in
// out arguments too. So do the functions that need a stage or a camera while there is none.
//
// The bodies live in game_script_functions.cpp (time, transforms, ids, spawning, randomness, camera) and
// game_script_enemy_functions.cpp (enemies, cannons, models, nodes, script entities); this header
// shares their argument helpers and names the latter for the registration table.
#include <angelscript.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "App/script_registration.h"
#include "Core/entity.h"
#include "Game/World/Collision/node_handles.h"

namespace game_script {

using AngelScript::asIScriptGeneric;
using AngelScript::asUINT;

// Script values sit in the engine's memory at 4-byte alignment: read and written by copy.
template <class T>
T load(const void* address) {
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}
template <class T>
void store(void* address, const T& value) {
    if (address)
        std::memcpy(address, &value, sizeof value);
}
template <class T>
void result(asIScriptGeneric* g, const T& value) {
    new (g->GetAddressOfReturnLocation()) T(value);
}

// The entity of handle argument i, or null (0, a node handle, an entity that is gone).
inline entity_t* entity_arg(asIScriptGeneric* g, asUINT i) {
    const uint32_t handle = g->GetArgDWord(i);
    return is_node_handle(handle) ? nullptr : entity_id_map_lookup(handle);
}
// The same, of class T or derived.
template <class T>
T* entity_arg_as(asIScriptGeneric* g, asUINT i) {
    entity_t* e = entity_arg(g, i);
    return e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr;
}
inline uint32_t handle_of(const entity_t* e) { return e ? e->id : 0; }

// The name hash of string argument i, up to its first NUL, without a copy.
inline stringhash name_arg(asIScriptGeneric* g, asUINT i) {
    const std::string_view text = script_string_arg(g, i);
    uint32_t h = 0;
    for (char c : text) {
        if (c == '\0')
            break;
        h = (h + uint32_t(int32_t(static_cast<signed char>(c)))) * 65599u;
    }
    return stringhash(h);
}

// Enemies, cannons, models, nodes and script entities (game_script_enemy_functions.cpp).
void is_enemy(asIScriptGeneric* g);
void is_enemy_dead(asIScriptGeneric* g);
void is_enemy_killed(asIScriptGeneric* g);
void is_enemy_inactive(asIScriptGeneric* g);
void flash_enemy(asIScriptGeneric* g);
void set_enemy_shield(asIScriptGeneric* g);
void get_enemy_hp(asIScriptGeneric* g);
void get_enemy_max_hp(asIScriptGeneric* g);
void add_enemy_hp(asIScriptGeneric* g);
void get_enemy(asIScriptGeneric* g);
void set_model_scale(asIScriptGeneric* g);
void get_cannon_angle(asIScriptGeneric* g);
void set_cannon_angle(asIScriptGeneric* g);
void get_script_entity_state_object(asIScriptGeneric* g);
void get_script_entity_param_object(asIScriptGeneric* g);
void set_enemy_hp(asIScriptGeneric* g);
void set_animation_frame(asIScriptGeneric* g);
void get_animation_length(asIScriptGeneric* g);
void get_node_world_matrix(asIScriptGeneric* g);
void set_node_world_matrix(asIScriptGeneric* g);
void get_node_local_matrix(asIScriptGeneric* g);
void set_node_local_matrix(asIScriptGeneric* g);
void get_object_node(asIScriptGeneric* g);
void show_object_node(asIScriptGeneric* g);
void hide_object_node(asIScriptGeneric* g);

} // namespace game_script
