// The script group "game", second half: enemies, the first turret and gun of an enemy, animation of model
// entities, model nodes by node handle, and the state and param maps of script entities.
#include <algorithm>
#include <cmath>

#include "App/json_script.h"
#include "Core/Math/matrix.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/Collision/game_script_functions.h"
#include "Game/World/Collision/script_entity.h"
#include "Render/model_entity.h"

using namespace AngelScript;

namespace game_script {

namespace {

kelodrav_enemy_t* enemy_arg(asIScriptGeneric* g) { return entity_arg_as<kelodrav_enemy_t>(g, 0); }

bool enemy_flag(asIScriptGeneric* g, uint16_t flag) {
    const kelodrav_enemy_t* e = enemy_arg(g);
    return e && (e->enemy_flags & flag) != 0;
}

// The enemy's first turret or gun node; null when it has none, or the model no longer has that node.
model_node_t* first_node(kelodrav_enemy_t& e, const std::vector<uint32_t>& nodes) {
    return !nodes.empty() && nodes[0] < e.model.nodes.size() ? &e.model.nodes[nodes[0]] : nullptr;
}

void set_rotation_part(float4x4& m, const float3& x, const float3& y, const float3& z) {
    m.axis(0) = x;
    m.axis(1) = y;
    m.axis(2) = z;
}

void return_map(asIScriptGeneric* g, json_object_t* object) {
    const script_map_t map = script_map_t::of(object);
    store(g->GetAddressOfReturnLocation(), map);
}

model_node_t* node_arg(asIScriptGeneric* g) { return node_from_handle(g->GetArgDWord(0)); }

} // namespace

// ---- Enemies

void is_enemy(asIScriptGeneric* g) { g->SetReturnByte(enemy_arg(g) ? 1 : 0); }

void is_enemy_dead(asIScriptGeneric* g) { g->SetReturnByte(enemy_flag(g, kelodrav_enemy_t::dead)); }

void is_enemy_killed(asIScriptGeneric* g) { g->SetReturnByte(enemy_flag(g, kelodrav_enemy_t::killed)); }

void is_enemy_inactive(asIScriptGeneric* g) { g->SetReturnByte(enemy_flag(g, kelodrav_enemy_t::inactive)); }

void flash_enemy(asIScriptGeneric* g) {
    if (kelodrav_enemy_t* e = enemy_arg(g))
        e->flash = 1.0f;
}

void set_enemy_shield(asIScriptGeneric* g) {
    if (kelodrav_enemy_t* e = enemy_arg(g))
        e->shield_glow = g->GetArgFloat(1);
}

void get_enemy_hp(asIScriptGeneric* g) {
    const kelodrav_enemy_t* e = enemy_arg(g);
    g->SetReturnFloat(e ? e->current_hp : 0.0f);
}

void get_enemy_max_hp(asIScriptGeneric* g) {
    const kelodrav_enemy_t* e = enemy_arg(g);
    g->SetReturnFloat(e ? e->hp_for_difficulty() : 0.0f);
}

// No clamping and no death: 0 leaves the enemy alive, and the next damage kills it.
void set_enemy_hp(asIScriptGeneric* g) {
    if (kelodrav_enemy_t* e = enemy_arg(g))
        e->current_hp = float(int32_t(g->GetArgDWord(1)));
}

// Healing is clamped to the full hit points; anything else is damage of cause 7 (script), which may kill.
void add_enemy_hp(asIScriptGeneric* g) {
    kelodrav_enemy_t* e = enemy_arg(g);
    if (!e || !e->is_active() || (e->enemy_flags & kelodrav_enemy_t::dead))
        return;
    const float amount = g->GetArgFloat(1);
    if (amount > 0.0f)
        e->current_hp = std::clamp(e->current_hp + amount, 0.0f, std::max(0.0f, e->hp_for_difficulty()));
    else if (amount <= 0.0f)
        e->apply_damage(-amount, false, 7, 0);
}

void get_enemy(asIScriptGeneric* g) {
    entity_t* e = current_stage ? current_stage->find_by_name_hash(name_arg(g, 0)) : nullptr;
    g->SetReturnDWord(e && e->is_kind_of(kelodrav_enemy_t::static_class_index()) ? e->id : 0);
}

void set_model_scale(asIScriptGeneric* g) {
    if (kelodrav_enemy_t* e = enemy_arg(g))
        e->model_scale = g->GetArgFloat(1);
}

// ---- Cannons: the first turret turns about Y (yaw), the first gun about X (pitch). A missing node reads
// 0 and is not written.

void get_cannon_angle(asIScriptGeneric* g) {
    float yaw = 0.0f, pitch = 0.0f;
    if (kelodrav_enemy_t* e = enemy_arg(g)) {
        float unused_y, unused_z, unused_x;
        if (const model_node_t* turret = first_node(*e, e->turrets))
            turret->local_matrix.to_rotation(yaw, unused_y, unused_z);
        if (const model_node_t* gun = first_node(*e, e->guns))
            gun->local_matrix.to_rotation(unused_x, pitch, unused_z);
    }
    store(g->GetArgAddress(1), yaw);
    store(g->GetArgAddress(2), pitch);
}

// Only the rotation part is written; the translations stay.
void set_cannon_angle(asIScriptGeneric* g) {
    kelodrav_enemy_t* e = enemy_arg(g);
    if (!e)
        return;
    const float yaw = g->GetArgFloat(1), pitch = g->GetArgFloat(2);
    if (model_node_t* turret = first_node(*e, e->turrets)) {
        const float s = std::sin(yaw), c = std::cos(yaw);
        set_rotation_part(turret->local_matrix, {c, 0, -s}, {0, 1, 0}, {s, 0, c});
    }
    if (model_node_t* gun = first_node(*e, e->guns)) {
        const float s = std::sin(pitch), c = std::cos(pitch);
        set_rotation_part(gun->local_matrix, {1, 0, 0}, {0, c, -s}, {0, s, c});
    }
}

// ---- Models

void set_animation_frame(asIScriptGeneric* g) {
    if (model_t* m = entity_arg_as<model_t>(g, 0))
        m->model.animate(name_arg(g, 1), g->GetArgFloat(2), false, stringhash(), 0.0f, 0.0f, false);
}

void get_animation_length(asIScriptGeneric* g) {
    const model_t* m = entity_arg_as<model_t>(g, 0);
    g->SetReturnFloat(m ? m->model.animation_length(name_arg(g, 1)) : 0.0f);
}

// ---- Model nodes

void get_object_node(asIScriptGeneric* g) {
    model_t* m = entity_arg_as<model_t>(g, 0);
    const model_node_t* node = m ? m->model.find_node(name_arg(g, 1)) : nullptr;
    g->SetReturnDWord(node ? node_handle_of(*m, uint32_t(node - m->model.nodes.data())) : 0);
}

// The node and its subtree (the nodes that follow it in the array, as many as its subtree word counts).
void show_object_node(asIScriptGeneric* g) {
    model_t* m = nullptr;
    if (model_node_t* node = node_from_handle(g->GetArgDWord(0), &m))
        m->model.show_subtree(uint32_t(node - m->model.nodes.data()));
}

void hide_object_node(asIScriptGeneric* g) {
    model_t* m = nullptr;
    if (model_node_t* node = node_from_handle(g->GetArgDWord(0), &m))
        m->model.hide_subtree(uint32_t(node - m->model.nodes.data()));
}

void get_node_world_matrix(asIScriptGeneric* g) {
    const model_node_t* node = node_arg(g);
    result(g, node ? node->world_matrix : float4x4::identity_matrix());
}

void get_node_local_matrix(asIScriptGeneric* g) {
    const model_node_t* node = node_arg(g);
    result(g, node ? node->local_matrix : float4x4::identity_matrix());
}

// Holds until the model next computes its world matrices from the local ones.
void set_node_world_matrix(asIScriptGeneric* g) {
    if (model_node_t* node = node_arg(g))
        node->world_matrix = load<float4x4>(g->GetArgAddress(1));
}

void set_node_local_matrix(asIScriptGeneric* g) {
    if (model_node_t* node = node_arg(g))
        node->local_matrix = load<float4x4>(g->GetArgAddress(1));
}

// ---- Script entities: maps on the entity's own objects, so changes through them change the entity

void get_script_entity_state_object(asIScriptGeneric* g) {
    kdr_script_entity_t* e = entity_arg_as<kdr_script_entity_t>(g, 0);
    return_map(g, e ? &e->state : nullptr);
}

void get_script_entity_param_object(asIScriptGeneric* g) {
    kdr_script_entity_t* e = entity_arg_as<kdr_script_entity_t>(g, 0);
    return_map(g, e ? &e->param : nullptr);
}

} // namespace game_script
