/*
 * Gives the enemies their common ground: the reflected properties, the binding done at activation,
 * the messages and the control of their weapons. Activation first finds the lender, since the
 * weapon points, sphere nodes and flash node are indices into the target model, which is the
 * lender's or else the enemy's own. It leaves the model out of rendering; derived classes add it
 * when they wake. Messages and derived classes start and stop weapons through walks of the subtree
 * that do not go below nested enemies.
 */
#include "Game/Actors/Enemies/kelodrav_enemy.h"

#include <algorithm>
#include <cstdio>

#include "Core/deferred_deletion.h"
#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Enemies/enemy_wave.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/logic_entities.h"

namespace {

const char* const space_labels[] = {"NOPE", "3D", "2D", nullptr};
const char* const hp_bar_labels[] = {"EGYALTALAN NEM", "KICSIT", "NAGYON", nullptr};

// The index of the first node of that name, or -1.
int32_t node_index(model_data_t& m, stringhash name) {
    const model_node_t* n = m.find_node(name);
    return n ? int32_t(n - m.nodes.data()) : -1;
}

// Appends the nodes named by the pattern with 1, 2, ... while they are found and the list has room.
void collect_numbered(model_data_t& m, const char* pattern, std::vector<uint32_t>& out, size_t room) {
    // The numbering must have no gap: with weapon01, weapon02 and weapon04 present, only the first
    // two are collected. Entries already in the list use up room as well.
    for (int i = 1; out.size() < room; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, pattern, i);
        const int32_t n = node_index(m, stringhash(name));
        if (n < 0)
            return;
        out.push_back(uint32_t(n));
    }
}

// One node index per sphere, the root's unless a non-empty name of the same index finds a node.
void bind_nodes(model_data_t& m, size_t spheres, const std::vector<std::string>& names, std::vector<uint32_t>& out) {
    // Node 0 is the root, so a sphere whose name is missing, empty or not found still moves with
    // the model. Names beyond the last sphere are ignored.
    out.assign(spheres, 0u);
    for (size_t i = 0; i < names.size() && i < spheres; ++i) {
        if (names[i].empty())
            continue;
        const int32_t n = node_index(m, hash_string(names[i]));
        if (n >= 0)
            out[i] = uint32_t(n);
    }
}

// The first entity of the stage with that name; none for an empty name (unnamed entities hash alike).
entity_t* stage_entity(const std::string& name) {
    return current_stage && !name.empty() ? current_stage->find_by_name_hash(hash_string(name)) : nullptr;
}

// A boolean parameter: present, and true when its first byte is not zero.
bool read_flag(const message_params_t* params, stringhash key, bool& out) {
    const json_value_t* v = params ? params->find(key) : nullptr;
    uint8_t b = 0;
    // A missing or unreadable value leaves out untouched, so the caller's default stands.
    if (!v || !read_bool_value(*v, b))
        return false;
    out = b != 0;
    return true;
}

} // namespace

KD_ENTITY_FACTORY(kelodrav_enemy_t, model_t, nullptr) {
    using E = kelodrav_enemy_t;
    add_bool_property(this, "type_ship", &E::type_ship);
    add_bool_property(this, "type_stationary", &E::type_stationary);
    add_bool_property(this, "type_flying", &E::type_flying);
    add_float_property(this, "spawn_time", &E::spawn_time);
    add_float_property(this, "model_scale", &E::model_scale);
    add_int_property(this, "score", &E::score);
    add_float_property(this, "hp", &E::hp);
    add_float_property(this, "hp_easy", &E::hp_easy);
    add_float_property(this, "hp_normal", &E::hp_normal);
    add_float_property(this, "collision_damage", &E::collision_damage);
    add_float_property(this, "collision_self_damage", &E::collision_self_damage);
    add_sphere_array_property(this, "hit_spheres", &E::hit_spheres);
    add_sphere_array_property(this, "colli_spheres", &E::colli_spheres);
    add_stringlist_property(this, "hit_sphere_objects", &E::hit_sphere_objects);
    add_stringlist_property(this, "colli_sphere_objects", &E::colli_sphere_objects);
    add_enum_property(this, "colliders_are_excluders_too", &E::colliders_are_excluders_too, space_labels);
    add_float3_property(this, "colli_center", &E::colli_center);
    add_float_property(this, "colli_radius", &E::colli_radius);
    add_enum_property(this, "collision_type", &E::collision_type, space_labels);
    add_bool_property(this, "robbannyal_fel_ha_kilonek", &E::robbannyal_fel_ha_kilonek);
    add_float_property(this, "explosion_radius", &E::explosion_radius);
    add_float_property(this, "explosion_damage", &E::explosion_damage);
    add_angle_property(this, "turret_min_angle", &E::turret_min_angle);
    add_angle_property(this, "turret_max_angle", &E::turret_max_angle);
    add_angle_property(this, "barrel_min_angle", &E::barrel_min_angle);
    add_angle_property(this, "barrel_max_angle", &E::barrel_max_angle);
    add_string_property(this, "smoke_particle", &E::smoke_particle);
    add_float3_property(this, "smoke_particle_pos", &E::smoke_particle_pos);
    add_string_property(this, "parent_model", &E::parent_model);
    add_int_property(this, "damage_index", &E::damage_index);
    add_string_property(this, "explosion_particle", &E::explosion_particle);
    add_bool_property(this, "automatic_turrets", &E::automatic_turrets);
    add_enum_property(this, "mennyire_kell_a_hpbar", &E::mennyire_kell_a_hpbar, hp_bar_labels);
    add_float3_property(this, "hpbar_position_offset", &E::hpbar_position_offset);
    add_bool_property(this, "hpbar_relative_to_object_pivot", &E::hpbar_relative_to_object_pivot);
    add_float3_property(this, "turret_look_at_position", &E::turret_look_at_position);
    add_bool_property(this, "turret_look_at_player", &E::turret_look_at_player);
    add_string_property(this, "muzzle_effect_name", &E::muzzle_effect_name);
    add_bool_property(this, "imbolyog", &E::imbolyog);
    add_float_property(this, "imbszorzo", &E::imbszorzo);
    add_float_property(this, "imbsmooth", &E::imbsmooth);
    add_int_property(this, "rank_point", &E::rank_point);
    add_bool_property(this, "shits_powerup", &E::shits_powerup);
    add_bool_property(this, "hitratioba_kell_e", &E::hitratioba_kell_e);
    add_bool_property(this, "colli_spheres_bullet", &E::colli_spheres_bullet);
    add_bool_property(this, "colli_spheres_player", &E::colli_spheres_player);
    add_bool_property(this, "hit_spheres_bullet", &E::hit_spheres_bullet);
    add_bool_property(this, "hit_spheres_player", &E::hit_spheres_player);
    add_stringhash_property(this, "bullet_hit_sound", &E::bullet_hit_sound);
}

kelodrav_enemy_t::~kelodrav_enemy_t() {
    // Covers an enemy deleted while still registered, so that the stage keeps no entry for it.
    if (registry_index >= 0 && current_stage)
        current_stage->unregister_enemy(this);
}

void kelodrav_enemy_t::post_load() {
    model_t::post_load();
    // The single sphere given by centre and radius is used only when the list is empty; a radius
    // of 0 means there is none.
    if (hit_spheres.empty() && colli_radius != 0.0f)
        hit_spheres.push_back({colli_center, colli_radius});
    colli_radius = 0.0f; // a clone made from this one does not add it again
}

// ---- Activation and deactivation

void kelodrav_enemy_t::on_activated() {
    // Clears every flag of an earlier activation, so the ones wanted must be set after this, as
    // derived classes do once this method returns.
    enemy_flags = 0;
    turret_blend = 0.0f;
    model_t::on_activated();

    registry_index = -1;
    muzzle_cooldown = -1.0f;
    // The properties are copied into flags because messages switch the flags during play; the next
    // activation brings back the values from the scene.
    set_flag(colli_bullet, colli_spheres_bullet != 0);
    set_flag(colli_player, colli_spheres_player != 0);
    set_flag(hit_bullet, hit_spheres_bullet != 0);
    set_flag(hit_player, hit_spheres_player != 0);

    shoot_anim_length = model.animation_length(name_hash("shoot-anim"));
    shoot_anim_time = -1.0f;

    entity_t* hud = current_stage ? current_stage->hud_scene.get() : nullptr;
    muzzle_effect = entity_ref_t<entity_t>(stage_entity(muzzle_effect_name));
    hp_bar_template = entity_ref_t<entity_t>(hud ? hud->find_by_name("enemy_hp_bar-template") : nullptr);
    hp_bar_fade = 0.0f;
    hp_bar = {};

    model_constants.set(name_hash("material_modifier"), {0, 0, 0, 0});
    // Must be settled before the parts, spheres and flash node are bound below. A name that finds
    // no model leaves the lender empty, and the target is then the own model.
    lender = {};
    if (!parent_model.empty()) {
        entity_t* e = stage_entity(parent_model);
        if (e && e->is_kind_of(model_t::static_class_index()))
            lender = entity_ref_t<model_t>(static_cast<model_t*>(e));
    } else {
        const shader_constant_overrides_t* list = model_constants.lend_to(this);
        // All own nodes share one list here; bind_flash_node later replaces it on the part that
        // flashes.
        for (model_node_t& n : model.nodes)
            n.overrides = list;
    }

    collect_parts();

    set_flag(dead, false);
    set_flag(inactive, false);
    if (!model.nodes.empty())
        model.set_render_list(nullptr);

    bind_spheres_to_nodes();

    wave = {};
    // Only the nearest wave above counts this enemy. The count is the divisor of the wave's time
    // bonus and rises at each activation, so the wave must have reset it beforehand.
    for (entity_t* p = parent; p; p = p->parent)
        if (p->class_index() == enemy_wave_t::static_class_index()) {
            enemy_wave_t* w = static_cast<enemy_wave_t*>(p);
            wave = entity_ref_t<enemy_wave_t>(w);
            ++w->enemy_count;
            break;
        }

    current_hp = hp_for_difficulty();
    // Has to come after the loop that gives the own nodes their shared list, or that loop would
    // overwrite the flash list.
    bind_flash_node();

    flash = 0.0f;
    shield_glow = 0.0f;
    if (!model.nodes.empty())
        model.object_marker = {1, 1, 1, 0};
}

void kelodrav_enemy_t::collect_parts() {
    weapon_points.clear();
    rotors.clear();
    guns.clear();
    turrets.clear();
    model_data_t& target = target_model();
    if (!target.nodes.empty()) {
        // The root takes entry 0, so that weapon index 1 means weapon01, and an index of 0 fires
        // from the model's root.
        weapon_points.push_back(0);
        collect_numbered(target, "weapon%02d", weapon_points, max_weapon_points);
    }
    // Rotors, guns and turrets are sought in the own model only, never in a lender's; an enemy
    // without own nodes has none.
    if (!model.nodes.empty()) {
        collect_numbered(model, "rotor%d", rotors, max_rotors);
        collect_numbered(model, "gun%02d", guns, max_guns);
        collect_numbered(model, "turret%02d", turrets, max_turrets);
    }
}

void kelodrav_enemy_t::bind_spheres_to_nodes() {
    model_data_t& target = target_model();
    bind_nodes(target, hit_spheres.size(), hit_sphere_objects, hit_sphere_nodes);
    bind_nodes(target, colli_spheres.size(), colli_sphere_objects, colli_sphere_nodes);
}

void kelodrav_enemy_t::bind_flash_node() {
    model_data_t& target = target_model();
    char name[32];
    std::snprintf(name, sizeof name, "villog%02d", int(damage_index));
    flash_node = node_index(target, stringhash(name));
    // For damage_index 3 the node villog03 is preferred, and ep03 is the fallback. If neither
    // exists, no node gets the flash list.
    if (flash_node < 0) {
        std::snprintf(name, sizeof name, "ep%02d", int(damage_index));
        flash_node = node_index(target, stringhash(name));
    }
    flash_constants.set(name_hash("object_marker"), {1, 1, 1, 0});
    if (flash_node < 0)
        return;
    // The list is lent to the entity whose model holds the nodes, which is the lender when there
    // is one.
    model_t* owner = lender.get();
    const shader_constant_overrides_t* list = flash_constants.lend_to(owner ? owner : this);
    const size_t first = size_t(flash_node);
    // A subtree lies in one run from its first node: node 5 with a count of 3 covers 5, 6 and 7. A
    // count of 0 is raised to 1 so that the node itself is included, and the loop also stops at
    // the end of the array.
    const size_t count = std::max<size_t>(target.nodes[first].subtree & node_subtree_mask, 1);
    for (size_t i = first; i < target.nodes.size() && i - first < count; ++i)
        target.nodes[i].overrides = list;
}

void kelodrav_enemy_t::on_deactivated() {
    destroy_hp_bar();
    // An enemy still alive here has got away. It is marked dead, and the stage hears of an escape
    // only if the enemy had been seen.
    if (!has_flag(dead)) {
        set_flag(dead, true);
        if (has_flag(seen) && current_stage)
            current_stage->mark_enemy_escaped(this);
    }
    if (registry_index != -1 && current_stage)
        current_stage->unregister_enemy(this);
}

// The enemy may go from anywhere in the frame: the bar stops and leaves the HUD now, and is deleted at
// the next safe point.
void kelodrav_enemy_t::destroy_hp_bar() {
    ::queue_destroy_tree(hp_bar.get());
    // Cleared at once, so that nothing reaches the bar through this enemy while it awaits
    // deletion.
    hp_bar = {};
}

model_data_t& kelodrav_enemy_t::target_model() {
    // Looked up on each call, since the lender may be deleted at any time; the own model then
    // takes over, and node indices bound earlier may no longer fit it.
    model_t* m = lender.get();
    return m ? m->model : model;
}

const float4x4& kelodrav_enemy_t::target_node_world(uint32_t node) {
    model_data_t& m = target_model();
    // An index beyond the model falls back to the root, and a model without nodes to the entity's
    // own matrix, so callers get a usable matrix even after the lender has gone.
    if (node < m.nodes.size())
        return m.nodes[node].world_matrix;
    if (!m.nodes.empty())
        return m.nodes[0].world_matrix;
    return get_world_matrix();
}

// ---- Messages

int kelodrav_enemy_t::handle_message(const stringhash& message, message_params_t* params) {
    // Start and stop end here with 0; the other messages, kill and the sphere switches included,
    // go on to the base class as well.
    switch (message.value) {
    case name_hash("kill").value: {
        bool add_time = false;
        read_flag(params, name_hash("add_time"), add_time);
        apply_damage(1000000.0f, false, add_time ? cause_add_time : cause_message, 0);
        // Set after the damage, so apply_damage does not see it yet. The cannon reads it when it
        // dies and then leaves out its explosions.
        set_flag(killed_by_message, true);
        break;
    }
    case name_hash("start").value: {
        // A dead enemy is not brought back: neither its weapons nor its inactive flag change.
        if (has_flag(dead))
            return 0;
        // Without the parameter the weapons start; a false value only makes the enemy active.
        bool weapon_start = true;
        read_flag(params, name_hash("weapon_start"), weapon_start);
        if (weapon_start)
            start_weapons();
        set_flag(inactive, false);
        return 0;
    }
    case name_hash("stop").value:
        stop_weapons();
        set_flag(inactive, true);
        return 0;
    case name_hash("colli_sphere").value:
    case name_hash("hit_sphere").value: {
        const bool colli = message == name_hash("colli_sphere");
        bool on = false;
        // The two switches are independent, and one that is absent leaves its flag as it was.
        if (read_flag(params, name_hash("bullet_on"), on))
            set_flag(colli ? colli_bullet : hit_bullet, on);
        if (read_flag(params, name_hash("player_on"), on))
            set_flag(colli ? colli_player : hit_player, on);
        break;
    }
    default:
        break;
    }
    return model_t::handle_message(message, params);
}

// ---- Weapons

entity_t* kelodrav_enemy_t::find_in_subtree(stringhash name, bool skip_nested_enemies) {
    const uint32_t enemy = static_class_index();
    for (entity_t* e = this; e;) {
        if (e->name == name)
            return e;
        // A nested enemy can itself be the match, but its children are passed over. The search
        // begins with this enemy, so its own name matches too.
        const bool skip = skip_nested_enemies && e != this && e->is_kind_of(enemy);
        e = skip ? e->next_skipping_children(this) : e->next_in_tree(this);
    }
    return nullptr;
}

template <class F>
void kelodrav_enemy_t::for_each_own_entity(F f) {
    const uint32_t enemy = static_class_index();
    for (entity_t* e = this; e;) {
        // The next entity is reached from this one after f returns, so f must not take it out of
        // the tree. A nested enemy is itself visited, but nothing below it.
        f(*e);
        e = e != this && e->is_kind_of(enemy) ? e->next_skipping_children(this) : e->next_in_tree(this);
    }
}

template <class F>
void kelodrav_enemy_t::for_each_weapon(stringhash name, bool with_name, F f) {
    const uint32_t emitter = kdr_bullet_emitter_t::static_class_index();
    for_each_own_entity([&](entity_t& e) {
        // The class must match exactly, so a class derived from the emitter is not taken. With
        // with_name false, every emitter except those of that name is chosen.
        if (e.class_index() == emitter && (e.name == name) == with_name)
            f(static_cast<kdr_bullet_emitter_t&>(e));
    });
}

void kelodrav_enemy_t::start_weapons() {
    // The death_explosion emitters are left out, because fire_death_explosion starts them
    // separately.
    for_each_weapon(name_hash("death_explosion"), false, [](kdr_bullet_emitter_t& w) { w.start(); });
}

void kelodrav_enemy_t::stop_weapons() {
    for_each_weapon(name_hash("death_explosion"), false, [](kdr_bullet_emitter_t& w) { w.stop(); });
}

void kelodrav_enemy_t::fire_death_explosion() {
    // Difficulty 3 alone has these shots; without global data nothing fires.
    if (kdr_global_data && kdr_global_data->difficulty == 3)
        for_each_weapon(name_hash("death_explosion"), true, [](kdr_bullet_emitter_t& w) { w.start(); });
}

void kelodrav_enemy_t::activate_explosions() {
    const uint32_t cloner = cloner_t::static_class_index();
    // Every matching cloner goes off, at any depth outside nested enemies.
    for_each_own_entity([cloner](entity_t& e) {
        if (e.name == name_hash("explosion") && e.is_kind_of(cloner))
            e.activate_now(false);
    });
}

bool kelodrav_enemy_t::weapon_point_matrix(int32_t weapon_index, float4x4& out) {
    // On failure out is not written, so the caller must check the result before using it.
    if (weapon_points.empty())
        return false;
    const size_t last = weapon_points.size() - 1;
    // Indices are clamped to the list: with the root, weapon01 and weapon02 collected, -1 gives
    // the root and 7 gives weapon02.
    const size_t i = weapon_index < 0 ? 0 : std::min(size_t(weapon_index), last);
    out = target_node_world(weapon_points[i]);
    return true;
}
