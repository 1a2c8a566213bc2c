// The stage's side of the player ships: the properties they read, their prototypes, the underwater
// switch and the bullet explosion their collisions make.
#include <string>

#include "Core/property_types.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"

void register_ship_stage_properties(entity_metaobject_t* m) {
    using S = kelodrav_scene_t;
    using P = S::story_mode_params_t;
    add_bool_property(m, "dual_axis_control", &S::dual_axis_control);
    add_int_property(m, "versus_hp", &S::versus_hp);
    add_bool_property(m, "visszajatszas", &S::visszajatszas);
    add_float_property(m, "water_level", &S::water_level);
    add_float2_property(m, "player_startpos_singleplayer", &S::player_startpos_singleplayer);
    add_float2_property(m, "player1_startpos_multiplayer", &S::player1_startpos_multiplayer);
    add_float2_property(m, "player2_startpos_multiplayer", &S::player2_startpos_multiplayer);
    const struct {
        const char* prefix;
        P S::*record;
    } records[] = {{"story_mode_params_start.", &S::story_mode_params_start},
                   {"story_mode_params_end.", &S::story_mode_params_end}};
    for (const auto& r : records) {
        const std::string p = r.prefix;
        add_record_property<enum_property_t>(m, (p + "player_plane_index").c_str(), property_enum, r.record,
                                             &P::player_plane_index);
        add_record_property<enum_property_t>(m, (p + "character_index").c_str(), property_enum, r.record,
                                             &P::character_index);
        add_record_property<enum_property_t>(m, (p + "gunner_index").c_str(), property_enum, r.record,
                                             &P::gunner_index);
    }
}

namespace {

uint32_t id_of(entity_t* e) { return e ? e->id : 0; }

} // namespace

void kelodrav_scene_t::begin_ship_stage() {
    versus_loser = -1;
    underwater_effects = false;
    player_explosion_prototype_id = id_of(find_by_name("explosion_player"));
    invulnerability_effect_prototype_id = id_of(find_by_name("a_jel"));
}

entity_t* kelodrav_scene_t::player_explosion_prototype() const {
    return player_explosion_prototype_id ? entity_id_map_lookup(player_explosion_prototype_id) : nullptr;
}

entity_t* kelodrav_scene_t::invulnerability_effect_prototype() const {
    return invulnerability_effect_prototype_id ? entity_id_map_lookup(invulnerability_effect_prototype_id) : nullptr;
}

void kelodrav_scene_t::switch_underwater_effects() {
    const kelodrav_player_t* ship = players[0];
    if (underwater_effects || !ship || !(water_level > ship->world_pos.y))
        return;
    underwater_effects = true;
    player_explosion_prototype_id = id_of(find_by_name("explosion_player_underwater"));
}

void kelodrav_scene_t::spawn_bullet_explosion(const float3& point) { bullet_explosion_calls.push_back(point); }
