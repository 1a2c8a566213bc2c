// The stage's side of the player ships: their prototypes and the underwater switch.
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"

namespace {

// No entity gives 0, which the getters of the player explosion and the invulnerability effect
// answer with null without a lookup.
uint32_t id_of(entity_t* e) { return e ? e->id : 0; }

} // namespace

// Ids are kept instead of pointers, and the getters look the entity up at each call. Clearing the
// flag lets switch_underwater_effects act again.
void kelodrav_scene_t::begin_ship_stage() {
    versus_loser = -1;
    underwater_effects = false;
    explosion_prototype_id = id_of(find_by_name("bullet_explosion"));
    bullet_hit_prototype_id = id_of(find_by_name("bullet_hit"));
    player_explosion_prototype_id = id_of(find_by_name("explosion_player"));
    invulnerability_effect_prototype_id = id_of(find_by_name("a_jel"));
}

entity_t* kelodrav_scene_t::explosion_prototype() const { return entity_id_map_lookup(explosion_prototype_id); }

entity_t* kelodrav_scene_t::bullet_hit_prototype() const { return entity_id_map_lookup(bullet_hit_prototype_id); }

entity_t* kelodrav_scene_t::player_explosion_prototype() const {
    return player_explosion_prototype_id ? entity_id_map_lookup(player_explosion_prototype_id) : nullptr;
}

entity_t* kelodrav_scene_t::invulnerability_effect_prototype() const {
    return invulnerability_effect_prototype_id ? entity_id_map_lookup(invulnerability_effect_prototype_id) : nullptr;
}

// Once the flag is set, later calls return at once until begin_ship_stage clears it. Only the
// first player's ship counts, and it must be strictly below the level: with water_level 2.0 a ship
// at y 2.0 changes nothing, one at 1.5 does.
void kelodrav_scene_t::switch_underwater_effects() {
    const kelodrav_player_t* ship = players[0];
    if (underwater_effects || !ship || !(water_level > ship->world_pos.y))
        return;
    underwater_effects = true;
    explosion_prototype_id = id_of(find_by_name("bullet_explosion_underwater"));
    bullet_hit_prototype_id = id_of(find_by_name("bullet_hit_underwater"));
    player_explosion_prototype_id = id_of(find_by_name("explosion_player_underwater"));
}
