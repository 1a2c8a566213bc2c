/*
 * Connects lower layers to the game by storing functions in their hook variables. The stage
 * functions look up current_stage on each call, so link_game() can run before a stage exists.
 */
#include "Game/game_links.h"

#include "App/application_hooks.h"
#include "App/scene_report.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Render/game_link.h"

namespace {

entity_t* find_stage_entity(stringhash name) { return current_stage ? current_stage->find_by_name_hash(name) : nullptr; }

bool damage_players_near(const float3& point, float radius, float damage) {
    return current_stage && current_stage->damage_players_near(point, radius, damage);
}

// A stage's clock, the run's end and its updates since begin (the attract cursor counts them).
void report_stage(const entity_t* root, std::FILE* file) {
    // Roots of other classes add nothing to the report, and the check makes the cast below valid.
    if (!root->is_kind_of(kelodrav_scene_t::static_class_index()))
        return;
    const auto* stage = static_cast<const kelodrav_scene_t*>(root);
    std::fprintf(file, ", \"time_left\": %.3f, \"game_over\": %d, \"updates\": %d", double(stage->time_left),
                 int(stage->game_over), int(stage->attract_cursor));
}

} // namespace

void link_game() {
    stage_hooks.find_entity = find_stage_entity;
    stage_hooks.damage_players_near = damage_players_near;
    // The settings are fetched on each call, so a change of active settings is picked up.
    application_hooks.settings_options = [] { return GetActiveSettings()->options; };
    scene_report_members = report_stage;
}
