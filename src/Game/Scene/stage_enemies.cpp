// The enemies' side of the stage: their registry, the enemies the weapons aim at, and the push-outs of
// their spheres.
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/collider.h"

namespace {

// Room kept for the registry, so a steady frame does not grow it.
constexpr size_t enemy_room = 1024;

} // namespace

void kelodrav_scene_t::reserve_enemy_room() {
    enemies.reserve(enemy_room);
    targetable_enemies.reserve(enemy_room);
}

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

// ---- push-outs

namespace {

// The ship's world position moves along d (its centre minus the shape's) until that distance is
// `reach`; a ship at the very centre has no way out and stays. Its flight-plane position follows.
void push_out(kelodrav_player_t& ship, const float3& d, float reach) {
    const float distance = length(d);
    if (!(distance > 0.0f))
        return;
    ship.world_pos += d * (reach / distance - 1.0f);
    flight_plane_position(ship.world_pos, ship.playfield_pos);
}

} // namespace

void kelodrav_scene_t::push_players_out_of_sphere(const float3& centre, float radius) {
    for (int32_t i = 0; i < 2; ++i) {
        kelodrav_player_t* ship = player_at(i);
        if (!ship)
            continue;
        const float3 d = ship->background_sphere_world - centre;
        const float reach = ship->background_colli_sphere.radius + radius;
        if (reach * reach > dot(d, d))
            push_out(*ship, d, reach);
    }
}

void kelodrav_scene_t::push_players_out_of_circle(const float3& centre, float radius) {
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return;
    const float2 point = camera->world_to_playfield(centre);
    const float size = camera->world_size_to_playfield(centre, radius);
    const float3 point_world = camera->playfield_to_world(point);
    for (int32_t i = 0; i < 2; ++i) {
        kelodrav_player_t* ship = player_at(i);
        if (!ship)
            continue;
        const float reach = ship->background_circle.radius + size;
        const float ex = ship->background_circle.center.x - point.x, ey = ship->background_circle.center.y - point.y;
        if (!(reach * reach > ex * ex + ey * ey))
            continue;
        // Apart in the world by the combined radius at the camera's scale.
        push_out(*ship, camera->playfield_to_world(ship->background_circle.center) - point_world,
                 camera->virtual3d_scale * reach);
    }
}
