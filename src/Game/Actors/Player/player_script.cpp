// The script group "player": the stage's ships as scripts see them. A ship is named by its index in
// the stage's player list, and handed out as its entity id; an index outside the list reads false or
// 0 and the setters do nothing, and without a stage every function reads 0, false or (0, 0, 0).
#include <cmath>
#include <cstring>
#include <new>

#include "App/script_registration.h"
#include "Core/Math/vector.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

using namespace AngelScript;

namespace {

// Player i of the current stage, or null.
kelodrav_player_t* ship(int32_t i) {
    // The index has to pass the stage's player count and also a fixed cap of 2: with one player,
    // index 1 gives null, and index 2 gives null whatever the count says.
    const kelodrav_scene_t* stage = current_stage;
    if (!stage || i < 0 || i >= stage->player_count || i >= 2)
        return nullptr;
    return stage->players[i];
}

// The argument arrives as an unsigned dword; the cast back to int32_t restores a script's -1,
// which ship() turns away as negative.
kelodrav_player_t* ship_arg(asIScriptGeneric* g) { return ship(int32_t(g->GetArgDWord(0))); }

// The engine provides raw memory for an object returned by value, so the vector is constructed in
// place there rather than assigned.
void return_float3(asIScriptGeneric* g, const float3& v) { new (g->GetAddressOfReturnLocation()) float3(v); }

// The current camera while a stage runs.
kelodrav_camera_t* stage_camera() { return current_stage ? current_camera : nullptr; }

void set_player_reverse_direction(asIScriptGeneric* g) {
    if (kelodrav_player_t* p = ship_arg(g))
        p->set_reverse_direction();
}

void player_num(asIScriptGeneric* g) { g->SetReturnDWord(uint32_t(current_stage ? current_stage->player_count : 0)); }

void is_player_dead(asIScriptGeneric* g) { g->SetReturnByte(current_stage && current_stage->game_over == 1 ? 1 : 0); }

void is_versus_player_dead(asIScriptGeneric* g) {
    const kelodrav_player_t* p = ship_arg(g);
    // Lives start from the stage's versus_hp and lose_versus_life() lowers them with no floor at
    // zero, hence <= 0 rather than == 0.
    g->SetReturnByte(p && p->versus_lives <= 0 ? 1 : 0);
}

void move_player(asIScriptGeneric* g) {
    float3 offset;
    // The script passes the offset by reference, so the argument is an address to copy from.
    std::memcpy(&offset, g->GetArgAddress(0), sizeof offset);
    if (kelodrav_player_t* p = ship(0))
        p->move_by(offset);
    if (current_stage && current_stage->player_count == 2)
        if (kelodrav_player_t* p = ship(1))
            p->move_by(offset);
}

void get_player(asIScriptGeneric* g) {
    const kelodrav_player_t* p = ship_arg(g);
    g->SetReturnDWord(p ? p->id : 0);
}

void get_time_left(asIScriptGeneric* g) { g->SetReturnFloat(current_stage ? current_stage->time_left : 0.0f); }

void get_path_pos(asIScriptGeneric* g) {
    const kelodrav_camera_t* c = stage_camera();
    // The camera's world offset is added just as place() adds it, so a script gets a point in the
    // same shifted space as the ship.
    return_float3(g, c ? c->path_point + c->world_offset : float3());
}

void get_path_dir(asIScriptGeneric* g) {
    const kelodrav_camera_t* c = stage_camera();
    float3 d;
    if (c) {
        // The tangent is divided by its length, so only the direction is left: (0, 0, 5) comes out
        // as (0, 0, 1).
        d = c->path.evaluate_position_tangent(c->state.path_time);
        d /= length(d);
    }
    return_float3(g, d);
}

void get_player_rotor_speed(asIScriptGeneric* g) {
    const kelodrav_player_t* p = ship(0);
    g->SetReturnFloat(p ? p->rotor_speed : 0.0f);
}

void set_player_rotor_speed(asIScriptGeneric* g) {
    // update() multiplies the rotors' turn by this value on each frame. Activation sets it back to
    // 1, so a script has to set it after the ship activates.
    if (kelodrav_player_t* p = ship(0))
        p->rotor_speed = g->GetArgFloat(0);
}

void set_player_panel(asIScriptGeneric* g) {
    if (kelodrav_player_t* p = ship_arg(g))
        p->set_panel(g->GetArgByte(1) != 0);
}

// Initialising this constant runs the queueing during static initialisation; the comma expression
// only supplies its value.
[[maybe_unused]] const bool player_functions_queued = (queue_player_script_functions(), true);

} // namespace

void queue_player_script_functions() {
    script_function_group = "player";
    // The declaration string is all the engine knows of a handler's types, so the two must change
    // together: bool goes with SetReturnByte, float3 with return_float3.
    queue_script_function("void set_player_reverse_direction(int player_index)", set_player_reverse_direction);
    queue_script_function("int player_num()", player_num);
    queue_script_function("bool is_player_dead()", is_player_dead);
    queue_script_function("bool is_versus_player_dead(int player_index)", is_versus_player_dead);
    queue_script_function("void move_player(const float3& in offset)", move_player);
    queue_script_function("uint get_player(int index)", get_player);
    queue_script_function("float get_time_left()", get_time_left);
    queue_script_function("float3 get_path_pos()", get_path_pos);
    queue_script_function("float3 get_path_dir()", get_path_dir);
    queue_script_function("float get_player_rotor_speed()", get_player_rotor_speed);
    queue_script_function("void set_player_rotor_speed(float)", set_player_rotor_speed);
    queue_script_function("void set_player_panel(int player_index, bool on)", set_player_panel);
}
