#include "Game/Scene/kelodrav_scene.h"

kelodrav_scene_t* current_stage = nullptr;

KD_ENTITY_FACTORY(kelodrav_scene_t, scene_t, "Icons\\scene.png") {}

bool kelodrav_scene_t::damage_players_near(const float3& point, float radius, float damage) {
    return damage_probe ? damage_probe(point, radius, damage) : false;
}
