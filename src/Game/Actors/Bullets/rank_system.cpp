#include "Game/Actors/Bullets/rank_system.h"

#include "Core/Math/math_helpers.h"
#include "Game/Actors/Bullets/bullet_action_terms.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"

KD_ENTITY_FACTORY(kdr_rank_system_t, entity_t, nullptr) {}

namespace {

// The global data when the rank may change: it exists and the game is not in story mode.
kdr_global_data_t* rank_data() { return kdr_global_data && !is_story_mode() ? kdr_global_data : nullptr; }

void clamp_rank(kdr_global_data_t& g) {
    const float max = float(g.rank_system_properties.max_rank_point);
    if (g.rank < 0.0f)
        g.rank = 0.0f;
    else if (g.rank > max)
        g.rank = max;
}

// Adds and clamps, for every adjuster but add_rank.
void adjust(float amount) {
    if (kdr_global_data_t* g = rank_data()) {
        g->rank += amount;
        clamp_rank(*g);
    }
}

} // namespace

void kdr_rank_system_t::on_activated() {
    if (current_stage)
        current_stage->rank_system = entity_ref_t<kdr_rank_system_t>(this);
}

void kdr_rank_system_t::update() {
    if (current_stage && rank_data())
        adjust(float(kdr_global_data->rank_system_properties.point_increase_per_second) * current_stage->scaled_dt);
}

void kdr_rank_system_t::add_rank(int32_t points) {
    kdr_global_data_t* g = rank_data();
    if (!g)
        return;
    g->rank += float(points);
    const float max = float(g->rank_system_properties.max_rank_point);
    if (g->rank > max)
        g->rank = max;
}

void kdr_rank_system_t::apply_hit_penalty() {
    if (rank_data())
        adjust(-float(kdr_global_data->rank_system_properties.point_loss_player_damage));
}

void kdr_rank_system_t::on_shot_fired(int32_t) {
    // A level past the table's end reads its last entry, an emptied table the built-in one, and a
    // negative level (the byte is signed) entry 0.
    if (kdr_global_data_t* g = rank_data())
        adjust(float(table_entry(g->rank_system_properties.point_increase_per_bullet, g->power_level,
                                 tuning_defaults::point_increase_per_bullet)));
}

void kdr_rank_system_t::on_secondary_weapon_used() {
    if (rank_data())
        adjust(float(kdr_global_data->rank_system_properties.point_increase_per_subweapon));
}

void kdr_rank_system_t::on_gunner_drain(float energy) {
    if (kdr_global_data_t* g = rank_data())
        adjust(float(truncate_saturated(float(g->rank_system_properties.point_increase_per_gunner_percentage) * energy)));
}
