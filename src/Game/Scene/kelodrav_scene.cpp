#include "Game/Scene/kelodrav_scene.h"

#include <cstdio>

#include "App/application.h"
#include "Core/property_types.h"

kelodrav_scene_t* current_stage = nullptr;

void set_current_stage(kelodrav_scene_t* stage) {
    current_stage = stage;
    game_clock = stage;
}

float stage_frame_time() {
    if (current_stage)
        return current_stage->scaled_dt;
    return application ? application->step : 1.0f / 60.0f;
}

namespace {

const file_hint_t texture_hint = {"*.dds", "textures"};

} // namespace

KD_ENTITY_FACTORY(kelodrav_scene_t, scene_t, "Icons\\scene.png") {
    register_ship_stage_properties(this);
    add_stringhash_property(this, "stage_bullet_atlas", &kelodrav_scene_t::stage_bullet_atlas, &texture_hint);
}

bool kelodrav_scene_t::damage_players_near(const float3& point, float radius, float damage) {
    return damage_probe ? damage_probe(point, radius, damage) : false;
}

// ---- Weapon and HUD switches, drop prototypes and run-time clones

bool stage_swapped = false;

namespace {

entity_t* lookup(const uint32_t* ids, int32_t count, int32_t index) {
    return index >= 0 && index < count && ids[index] ? entity_id_map_lookup(ids[index]) : nullptr;
}

} // namespace

entity_t* kelodrav_scene_t::powerup_prototype(int32_t kind) const {
    return lookup(powerup_prototypes, powerup_kind_count, kind);
}

entity_t* kelodrav_scene_t::score_powerup_prototype(int32_t index) const {
    return lookup(score_powerup_prototypes, score_powerup_count, index);
}

void kelodrav_scene_t::find_powerup_prototypes() {
    static const char* const kinds[powerup_kind_count] = {
        nullptr,        "powerup_primary",         "powerup_subweapon",   "powerup_gunner",
        "powerup_time", "powerup_invulnerability", "powerup_time_extend", "powerup_piano"};
    for (int32_t k = 0; k < powerup_kind_count; ++k) {
        entity_t* e = kinds[k] ? find_by_name(kinds[k]) : nullptr;
        powerup_prototypes[k] = e ? e->id : 0;
    }
    for (int32_t i = 0; i < score_powerup_count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "powerup_score_%02d", int(i + 1));
        entity_t* e = find_by_name(name);
        score_powerup_prototypes[i] = e ? e->id : 0;
    }
}
