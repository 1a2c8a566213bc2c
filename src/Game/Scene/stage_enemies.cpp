// The enemies' side of the stage: their registry, and temporary bodies of the kill and escape accounting
// and of the players' side of the fire, touch and push services, which record each call and answer
// what a test sets.
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Scene/game_modes.h"
#include "Gui/input.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

namespace {

// Room kept for the registry, so a steady frame does not grow it.
constexpr size_t enemy_room = 1024;

} // namespace

void kelodrav_scene_t::register_enemy(kelodrav_enemy_t* enemy) {
    if (!enemy)
        return;
    if (enemies.capacity() < enemy_room)
        enemies.reserve(enemy_room);
    enemy->registry_index = int32_t(enemies.size());
    enemies.push_back(entity_ref_t<kelodrav_enemy_t>(enemy));
}

void kelodrav_scene_t::unregister_enemy(kelodrav_enemy_t* enemy) {
    if (!enemy)
        return;
    const int32_t i = enemy->registry_index;
    // By id: an enemy being destroyed may no longer answer as one, and a copy carries its original's index.
    if (i < 0 || size_t(i) >= enemies.size() || enemies[size_t(i)].id() != enemy->id)
        return;
    enemies[size_t(i)] = enemies.back();
    enemies.pop_back();
    if (size_t(i) < enemies.size())
        if (kelodrav_enemy_t* moved = enemies[size_t(i)].get())
            moved->registry_index = i;
    enemy->registry_index = -1;
}

void kelodrav_scene_t::rebuild_targetable_enemies() {
    if (targetable_enemies.capacity() < enemy_room)
        targetable_enemies.reserve(enemy_room);
    targetable_enemies.clear();
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return;
    for (const entity_ref_t<kelodrav_enemy_t>& ref : enemies) {
        kelodrav_enemy_t* e = ref.get();
        if (!e || !e->is_active() || e->has_flag(kelodrav_enemy_t::dead) || e->has_flag(kelodrav_enemy_t::inactive) ||
            !e->has_flag(kelodrav_enemy_t::hit_bullet) || e->hit_spheres.empty())
            continue;
        const uint32_t node = e->hit_sphere_nodes.empty() ? 0 : e->hit_sphere_nodes[0];
        if (camera->is_world_point_visible(transform_point(e->hit_spheres[0].center, e->target_node_world(node)), false))
            targetable_enemies.push_back(ref);
    }
}

void kelodrav_scene_t::on_enemy_destroyed(kelodrav_enemy_t* enemy) {
    if (!enemy || enemy->has_flag(kelodrav_enemy_t::counted))
        return;
    enemy->set_flag(kelodrav_enemy_t::counted, true);
    destroyed_enemies.push_back(enemy->id);
}

void kelodrav_scene_t::mark_enemy_escaped(kelodrav_enemy_t* enemy) {
    if (!enemy || enemy->has_flag(kelodrav_enemy_t::counted))
        return;
    enemy->set_flag(kelodrav_enemy_t::counted, true);
    escaped_enemies.push_back(enemy->id);
}

void kelodrav_scene_t::count_unkilled_enemies() {
    for (const auto& ref : enemies)
        if (kelodrav_enemy_t* enemy = ref.get(); enemy && !enemy->has_flag(kelodrav_enemy_t::dead))
            mark_enemy_escaped(enemy);
}

bool kelodrav_scene_t::controllers_ready() const {
    if (!is_coop_mode() && !is_versus_mode())
        return true;
    const pad_state_t* own = get_pad(-2);
    const pad_state_t* others = get_pad(-3);
    return own && own->connected && others && others->connected;
}

float kelodrav_scene_t::player_fire_damage_at(const float2& centre, float radius, float2*, int32_t& player,
                                              int32_t& hit_flags) {
    fire_circle_queries.push_back({centre, radius});
    player = 0;
    hit_flags = 0;
    return fire_circle_probe ? fire_circle_probe(centre, radius, player, hit_flags) : 0.0f;
}

bool kelodrav_scene_t::touch_players_2d(const float2& centre, float radius, float damage, int32_t& player) {
    touch_calls.push_back({false, {centre.x, centre.y, 0.0f}, radius, damage});
    return touch_probe ? touch_probe(touch_calls.back(), player) : false;
}

bool kelodrav_scene_t::touch_players_3d(const float3& centre, float radius, float damage, int32_t& player) {
    touch_calls.push_back({true, centre, radius, damage});
    return touch_probe ? touch_probe(touch_calls.back(), player) : false;
}

void kelodrav_scene_t::push_players_out_of_sphere(const float3& centre, float radius) {
    push_calls.push_back({false, centre, radius});
}

void kelodrav_scene_t::push_players_out_of_circle(const float3& centre, float radius) {
    push_calls.push_back({true, centre, radius});
}
