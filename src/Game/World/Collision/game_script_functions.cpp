// The script group "game", first half: the stage clock, conversions between the world and the camera's
// virtual3d space, transforms of entities, ids and names, spawning clones of prototypes, random numbers
// and the camera; and the registration of the whole group (game_script_functions.h).
#include "Game/World/Collision/game_script_functions.h"

#include <cmath>

#include "Core/Math/matrix.h"
#include "Core/random.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

using namespace AngelScript;

namespace game_script {
namespace {

// The script passes these by reference, so the argument slot holds an address and the value is
// loaded through it.
float3 float3_arg(asIScriptGeneric* g, asUINT i) { return load<float3>(g->GetArgAddress(i)); }
float4x4 matrix_arg(asIScriptGeneric* g, asUINT i) { return load<float4x4>(g->GetArgAddress(i)); }

// ---- Time and space

void get_frame_time(asIScriptGeneric* g) { g->SetReturnFloat(current_stage ? current_stage->scaled_dt : 0.0f); }

void get_global_time(asIScriptGeneric* g) { g->SetReturnFloat(current_stage ? current_stage->stage_time : 0.0f); }

// Without a camera there is no virtual3d space, and both conversions return float3{}, not the
// point passed in.
void virtual3d_to_3d(asIScriptGeneric* g) {
    result(g, current_camera ? current_camera->virtual3d_to_world(float3_arg(g, 0)) : float3{});
}

void _3d_to_virtual3d(asIScriptGeneric* g) {
    result(g, current_camera ? current_camera->world_to_virtual3d(float3_arg(g, 0)) : float3{});
}

// ---- Transforms

float3 world_position(asIScriptGeneric* g) {
    // A handle that resolves to no entity still produces a position, so a script that must know
    // whether the entity exists has to test get_entity_id for 0.
    entity_t* e = entity_arg(g, 0);
    return e ? e->get_world_matrix().translation() : float3{};
}

// This and the next function are two script overloads of one name: here the position goes out
// through argument 1, there it is the return value.
void get_world_position_out(asIScriptGeneric* g) { store(g->GetArgAddress(1), world_position(g)); }

void get_world_position(asIScriptGeneric* g) { result(g, world_position(g)); }

void set_world_position(asIScriptGeneric* g) {
    if (entity_t* e = entity_arg(g, 0))
        e->set_world_position(float3_arg(g, 1));
}

void get_rotation(asIScriptGeneric* g) {
    float3 angles;
    if (entity_t* e = entity_arg(g, 0))
        e->get_world_matrix().to_rotation(angles.x, angles.y, angles.z);
    // The out argument is written whether or not the entity was found.
    store(g->GetArgAddress(1), angles);
}

// The axis rows of the rotation (x, y, z); the translation and the fourth column stay. Any scale goes.
void set_rotation(asIScriptGeneric* g) {
    entity_t* e = entity_arg(g, 0);
    if (!e)
        return;
    // a.x is yaw about Y, a.y pitch and a.z roll about Z, applied in the order roll, pitch, yaw. A
    // yaw of 90 degrees alone turns the Z row to (1, 0, 0) and the X row to (0, 0, -1); a pitch of
    // 90 degrees alone turns the Z row to (0, 1, 0). The angles are in radians.
    const float3 a = float3_arg(g, 1);
    const float sx = std::sin(a.x), cx = std::cos(a.x), sy = std::sin(a.y), cy = std::cos(a.y);
    const float sz = std::sin(a.z), cz = std::cos(a.z);
    float4x4 m = e->get_world_matrix();
    m.axis(0) = {cz * cx - sz * sy * sx, sz * cy, -sz * sy * cx - cz * sx};
    m.axis(1) = {-cz * sy * sx - sz * cx, cz * cy, sz * sx - cz * sy * cx};
    m.axis(2) = {sx * cy, sy, cx * cy};
    e->set_world_matrix(m);
}

void get_scale(asIScriptGeneric* g) {
    float3 s;
    if (entity_t* e = entity_arg(g, 0)) {
        const float4x4& m = e->get_world_matrix();
        // The lengths of the axis rows carry no sign, so a mirrored axis reads as positive: a row
        // of (-2, 0, 0) gives 2.
        s = {length(m.axis(0)), length(m.axis(1)), length(m.axis(2))};
    }
    store(g->GetArgAddress(1), s);
}

// Orthonormal axes that keep the direction of Z and the plane of Y and Z, scaled. A Z row, or a Y x Z,
// without length has no such axes: the matrix stays as it was instead of taking NaN.
void set_scale(asIScriptGeneric* g) {
    entity_t* e = entity_arg(g, 0);
    if (!e)
        return;
    const float3 s = float3_arg(g, 1);
    float4x4 m = e->get_world_matrix();
    const float lz = length(m.axis(2));
    // The negated comparison is true for NaN as well as for 0; the second test stops infinity,
    // which would turn the division below into NaN or zeros.
    if (!(lz > 0.0f) || !std::isfinite(lz))
        return;
    const float3 z = m.axis(2) / lz;
    // Y x Z is perpendicular to both, so it serves as the new X, and Z x X then gives a Y square
    // to the other two. With Y = (0, 1, 1) and Z = (0, 0, 1) this yields X = (1, 0, 0) and Y = (0,
    // 1, 0), which removes the shear. The old X row is never read, so a matrix that was mirrored
    // comes out right-handed before s is applied.
    const float3 yz = cross(m.axis(1), z);
    const float lx = length(yz);
    if (!(lx > 0.0f) || !std::isfinite(lx))
        return;
    const float3 x = yz / lx;
    const float3 y = cross(z, x);
    // s replaces the old scale instead of multiplying it: a row of length 2 with a factor of 3
    // ends at length 3. A negative factor mirrors its axis. A 0 for Y or Z leaves a row without
    // direction, from which this function cannot rebuild the axes; a 0 for X does no such harm,
    // since X is derived from the other two.
    m.axis(0) = x * s.x;
    m.axis(1) = y * s.y;
    m.axis(2) = z * s.z;
    e->set_world_matrix(m);
}

void get_local_matrix(asIScriptGeneric* g) {
    entity_t* e = entity_arg(g, 0);
    // A missing entity gives the identity here and in get_world_matrix, so a script can go on
    // multiplying with the result.
    result(g, e ? e->local_matrix : float4x4::identity_matrix());
}

void get_world_matrix(asIScriptGeneric* g) {
    entity_t* e = entity_arg(g, 0);
    result(g, e ? e->get_world_matrix() : float4x4::identity_matrix());
}

void set_world_matrix(asIScriptGeneric* g) {
    // The whole matrix is taken as the script built it, fourth column included; nothing here makes
    // its axes orthonormal.
    if (entity_t* e = entity_arg(g, 0))
        e->set_world_matrix(matrix_arg(g, 1));
}

void set_local_matrix(asIScriptGeneric* g) {
    if (entity_t* e = entity_arg(g, 0))
        e->set_local_matrix(matrix_arg(g, 1));
}

void set_local_position(asIScriptGeneric* g) {
    if (entity_t* e = entity_arg(g, 0)) {
        // Works on a copy so that the axes are kept and only the translation row changes, then
        // hands the whole matrix to set_local_matrix.
        float4x4 m = e->local_matrix;
        m.translation() = float3_arg(g, 1);
        e->set_local_matrix(m);
    }
}

void get_local_position(asIScriptGeneric* g) {
    entity_t* e = entity_arg(g, 0);
    result(g, e ? e->local_matrix.translation() : float3{});
}

// ---- Ids and names

void get_string_id(asIScriptGeneric* g) { g->SetReturnDWord(name_arg(g, 0).value); }

// The handle is the id: an entity that is gone, or a node handle, gives 0.
void get_dynamic_entity(asIScriptGeneric* g) { g->SetReturnDWord(handle_of(entity_arg(g, 0))); }

// Gives the same answer as get_dynamic_entity; scripts can use either name.
void get_entity_id(asIScriptGeneric* g) { g->SetReturnDWord(handle_of(entity_arg(g, 0))); }

void get_gui_entity(asIScriptGeneric* g) {
    // The name is looked up in the HUD's own scene, not among the stage's entities, so the two can
    // use the same name without clashing here.
    entity_t* hud = current_stage ? current_stage->hud_scene.get() : nullptr;
    g->SetReturnDWord(handle_of(hud ? hud->find_by_name_hash(name_arg(g, 0)) : nullptr));
}

// ---- Spawning: clones join the stage's spawned list; a prototype that names nothing spawns nothing.

entity_t* spawn(entity_t* prototype, const float4x4& transform) {
    // The one place where clones are made. The result is null without a stage or a prototype, so
    // callers must test it before touching the clone.
    return current_stage && prototype ? current_stage->spawn_clone(prototype, transform) : nullptr;
}

// The prototype is given by handle, while generate_particle finds its own by name. The returned
// handle belongs to the new clone, not to the prototype.
void add_dynamic_entity_ptr(asIScriptGeneric* g) {
    g->SetReturnDWord(handle_of(spawn(entity_arg(g, 0), matrix_arg(g, 1))));
}

void add_dynamic_entity(asIScriptGeneric* g) { spawn(entity_arg(g, 0), matrix_arg(g, 1)); }

// A one-shot effect: the stage retires the clone once it has finished.
void generate_particle_at(asIScriptGeneric* g, const float4x4& transform) {
    entity_t* prototype = current_stage ? current_stage->find_by_name_hash(name_arg(g, 0)) : nullptr;
    // The flag goes on the clone after it is made, so the prototype is not asked to stop and can
    // be spawned from again.
    if (entity_t* clone = spawn(prototype, transform))
        clone->flags |= entity_flag_stop_requested;
}

void generate_particle_point(asIScriptGeneric* g) {
    // An identity matrix with only the translation set: the effect appears unrotated and at scale
    // 1.
    float4x4 m = float4x4::identity_matrix();
    m.translation() = float3_arg(g, 1);
    generate_particle_at(g, m);
}

void generate_particle_matrix(asIScriptGeneric* g) { generate_particle_at(g, matrix_arg(g, 1)); }

// ---- Random numbers: one step of the shared generator per call

void rand(asIScriptGeneric* g) { g->SetReturnFloat(random_float(g->GetArgFloat(0), g->GetArgFloat(1))); }

// a to b inclusive; b at or below a gives a (b = a - 1 would divide by zero). The range is taken in 64
// bits, so it cannot overflow.
void rand_int(asIScriptGeneric* g) {
    const int32_t a = int32_t(g->GetArgDWord(0)), b = int32_t(g->GetArgDWord(1));
    // Drawn before the range is checked, so a call with an empty range also advances the generator
    // by one step and later random numbers do not depend on which branch was taken.
    const uint32_t seed = random_next();
    if (b <= a) {
        g->SetReturnDWord(uint32_t(a));
        return;
    }
    // For a = 1 and b = 6 the range is 6, and a seed of 13 gives 1 + 13 % 6 = 2. The widest range
    // is 2^32, which needs the 64 bits; the seed is widened from unsigned, so the remainder is
    // never negative.
    const int64_t range = int64_t(b) - int64_t(a) + 1;
    g->SetReturnDWord(uint32_t(int32_t(int64_t(a) + int64_t(seed) % range)));
}

// ---- Camera and diagnostics

void get_main_camera(asIScriptGeneric* g) { g->SetReturnDWord(handle_of(current_camera)); }

void get_main_camera_rotoffset(asIScriptGeneric* g) {
    result(g, current_camera ? current_camera->state.rotation_offset : float3{});
}

// Neither the condition nor the message is read: a false condition does not stop the script.
void script_assert(asIScriptGeneric*) {}

// The initialiser calls the queueing function during static initialisation, so no explicit call is
// needed; the comma expression only supplies a value for the constant.
[[maybe_unused]] const bool game_functions_queued = (queue_game_script_functions(), true);

} // namespace
} // namespace game_script

void queue_game_script_functions() {
    using namespace game_script;
    // Set ahead of the first call so that the group name is in place for all the functions queued
    // below.
    script_function_group = "game";
    // Each declaration must agree with the way its function reads the arguments by index and type,
    // since the compiler cannot check the string against the code. The int parameters that name an
    // entity or a node are handles.
    queue_script_function("float3 virtual3d_to_3d(const float3& in)", virtual3d_to_3d);
    queue_script_function("float3 _3d_to_virtual3d(const float3& in)", _3d_to_virtual3d);
    queue_script_function("float get_frame_time()", get_frame_time);
    queue_script_function("float get_global_time()", get_global_time);
    queue_script_function("bool is_enemy(int)", is_enemy);
    queue_script_function("bool is_enemy_dead(int)", is_enemy_dead);
    queue_script_function("bool is_enemy_killed(int)", is_enemy_killed);
    queue_script_function("bool is_enemy_inactive(int)", is_enemy_inactive);
    queue_script_function("void flash_enemy(int)", flash_enemy);
    queue_script_function("void set_enemy_shield(int,float)", set_enemy_shield);
    // A second script name for set_enemy_shield, bound to the same function.
    queue_script_function("void set_shield(int,float)", set_enemy_shield);
    queue_script_function("float get_enemy_hp(int)", get_enemy_hp);
    queue_script_function("float get_enemy_max_hp(int)", get_enemy_max_hp);
    queue_script_function("void add_enemy_hp(int,float)", add_enemy_hp);
    queue_script_function("int get_enemy(const string& in)", get_enemy);
    queue_script_function("void get_world_position(int,float3& out)", get_world_position_out);
    queue_script_function("float3 get_world_position(int)", get_world_position);
    queue_script_function("void set_world_position(int,const float3& in)", set_world_position);
    queue_script_function("void get_rotation(int,float3& out)", get_rotation);
    queue_script_function("void set_rotation(int,const float3& in)", set_rotation);
    queue_script_function("void get_scale(int,float3& out)", get_scale);
    queue_script_function("void set_scale(int,const float3& in)", set_scale);
    queue_script_function("float4x4 get_local_matrix(int)", get_local_matrix);
    queue_script_function("float4x4 get_world_matrix(int)", get_world_matrix);
    queue_script_function("void set_world_matrix(int,const float4x4& in)", set_world_matrix);
    queue_script_function("void set_local_position(int,const float3& in)", set_local_position);
    queue_script_function("void set_local_matrix(int,const float4x4& in)", set_local_matrix);
    queue_script_function("float3 get_local_position(int)", get_local_position);
    queue_script_function("void set_model_scale(int,float)", set_model_scale);
    queue_script_function("void get_cannon_angle(int, float& out yaw, float& out pitch)", get_cannon_angle);
    queue_script_function("void set_cannon_angle(int, float yaw, float pitch)", set_cannon_angle);
    queue_script_function("map get_script_entity_state_object(int)", get_script_entity_state_object);
    queue_script_function("map get_script_entity_param_object(int)", get_script_entity_param_object);
    // The hit points are an int here but a float in add_enemy_hp, and the two functions read them
    // accordingly. Declared as float, 1.0 would be read by its bits as 1065353216.
    queue_script_function("void set_enemy_hp(int, int)", set_enemy_hp);
    queue_script_function("int get_string_id(const string& in)", get_string_id);
    queue_script_function("int add_dynamic_entity_ptr(int,const float4x4& in)", add_dynamic_entity_ptr);
    queue_script_function("void add_dynamic_entity(int,const float4x4& in)", add_dynamic_entity);
    queue_script_function("int get_dynamic_entity(int)", get_dynamic_entity);
    queue_script_function("int get_entity_id(int)", get_entity_id);
    queue_script_function("int get_gui_entity(const string& in)", get_gui_entity);
    queue_script_function("float rand(float,float)", rand);
    queue_script_function("int rand_int(int,int)", rand_int);
    // Two overloads told apart by the second parameter, a point or a full matrix; both end in
    // generate_particle_at.
    queue_script_function("void generate_particle(const string& in,const float3& in)", generate_particle_point);
    queue_script_function("void generate_particle(const string& in,const float4x4& in)", generate_particle_matrix);
    queue_script_function("void set_animation_frame(int, string& in, float)", set_animation_frame);
    queue_script_function("float get_animation_length(int, string& in)", get_animation_length);
    // From here to hide_object_node, apart from get_object_node, the int is a node handle, not an
    // entity id; get_object_node takes a model entity and returns such a handle.
    queue_script_function("float4x4 get_node_world_matrix(int)", get_node_world_matrix);
    queue_script_function("void set_node_world_matrix(int,float4x4& in)", set_node_world_matrix);
    queue_script_function("float4x4 get_node_local_matrix(int)", get_node_local_matrix);
    queue_script_function("void set_node_local_matrix(int,float4x4& in)", set_node_local_matrix);
    queue_script_function("int get_object_node(int, string& in)", get_object_node);
    queue_script_function("void show_object_node(int)", show_object_node);
    queue_script_function("void hide_object_node(int)", hide_object_node);
    queue_script_function("int get_main_camera()", get_main_camera);
    queue_script_function("float3 get_main_camera_rotoffset()", get_main_camera_rotoffset);
    queue_script_function("void script_assert(bool,const string& in)", script_assert);
}
