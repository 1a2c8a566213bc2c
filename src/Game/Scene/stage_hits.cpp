// Temporary bodies of the stage's hit services: they record each call and answer what a test sets.
#include "Game/Scene/kelodrav_scene.h"

void kelodrav_scene_t::hit_player(int32_t player, float damage, bool crash) {
    hit_player_calls.push_back({player, damage, crash});
}

float kelodrav_scene_t::player_fire_damage_at_world(const float3& point, float radius) {
    fire_queries.push_back({point, radius});
    return fire_damage_probe ? fire_damage_probe(point, radius) : 0.0f;
}

float kelodrav_scene_t::player_bullets_hit_box(const float4x4& box, const float3& half_extents) {
    player_box_queries.push_back({box, half_extents});
    return box_fire_probe ? box_fire_probe(box, half_extents) : 0.0f;
}

void kelodrav_scene_t::enemy_bullets_hit_box(const float4x4& box, const float3& half_extents) {
    enemy_box_queries.push_back({box, half_extents});
}
