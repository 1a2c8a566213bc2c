#include "Game/game_links.h"

#include "App/application_hooks.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Render/game_link.h"

namespace {

entity_t* find_stage_entity(stringhash name) { return current_stage ? current_stage->find_by_name_hash(name) : nullptr; }

bool damage_players_near(const float3& point, float radius, float damage) {
    return current_stage && current_stage->damage_players_near(point, radius, damage);
}

} // namespace

void link_game() {
    stage_hooks.find_entity = find_stage_entity;
    stage_hooks.damage_players_near = damage_players_near;
    application_hooks.settings_options = [] { return GetActiveSettings()->options; };
}
