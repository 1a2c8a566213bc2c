#pragma once
// The registration table of global script functions. Static initialisers of every subsystem queue
// their declarations here before main runs; the script host registers the whole table at start-up.
#include <angelscript.h>

#include <cstdint>
#include <string_view>

using AngelScript::asGENFUNC_t;
using AngelScript::asIScriptEngine;
using AngelScript::asIScriptGeneric;

struct script_function_entry_t {
    const char* declaration; // static text in the script engine's syntax, "void activate(int)"
    const char* group;       // static group name; labels the row only
    asGENFUNC_t function;    // generic-convention wrapper
};

constexpr int32_t script_function_capacity = 1024;

// Zero-initialised static storage without constructors, so that fillers in any translation unit
// may append during static initialisation whatever the order.
extern script_function_entry_t script_function_table[script_function_capacity];
extern int32_t script_function_count;
// Rows that did not fit; the host reports them as a start-up error.
extern int32_t script_function_overflow;
// The group that rows queued from now on receive.
extern const char* script_function_group;

// Appends {declaration, script_function_group, function}. A row beyond the capacity is counted in
// script_function_overflow and dropped.
void queue_script_function(const char* declaration, asGENFUNC_t function);

// The fillers of the groups; static initialisers run each once before main.
void queue_entity_script_functions();
void queue_global_data_script_functions();
void queue_game_script_functions();
// The group "player" (the ship, src/Game/Actors/Player).
void queue_player_script_functions();
// The group "sz" (the debris streams, src/Game/Actors/Paths).
void queue_sz_script_functions();
// The group "kelodrav_scene" (the stage being played, src/Game/Scene).
void queue_kelodrav_scene_script_functions();

// One row of a type's method table.
struct script_method_t {
    const char* declaration;
    asGENFUNC_t function;
};

// Registers methods of a type with the generic convention, in table order. Returns the first
// declaration that the engine refused, or null when every row registered.
template <int N>
const char* register_script_methods(asIScriptEngine* engine, const char* type, const script_method_t (&rows)[N]) {
    for (const script_method_t& row : rows)
        if (engine->RegisterObjectMethod(type, row.declaration, AngelScript::asFUNCTION(row.function),
                                         AngelScript::asCALL_GENERIC) < 0)
            return row.declaration;
    return nullptr;
}

// The text of "string" (std::string) argument i, read through the engine's object; the view is valid
// for the duration of the call.
std::string_view script_string_arg(asIScriptGeneric* g, unsigned arg);
// Returns a "string" by value; the engine copies it into its return location.
void script_return_string(asIScriptGeneric* g, std::string_view text);
