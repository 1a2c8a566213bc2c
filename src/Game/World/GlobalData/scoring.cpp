// Scoring and drops: the kill chain and its multiplier level, the score arithmetic, and the decision,
// at each enemy death, whether and what power-up drops there.
#include <cmath>
#include <cstdint>
#include <limits>

#include "Core/Math/matrix.h"
#include "Core/random.h"
#include "Game/Actors/Bullets/powerup.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"

namespace {

constexpr int32_t kind_primary = 1, kind_subweapon = 2, kind_gunner = 3, kind_time = 4, kind_invulnerability = 5,
                  kind_time_extend = 6, kind_piano = 7;

// A drop prototype of the stage, or null when there is no stage, the stage lacks it or it is no power-up.
kdr_powerup_t* as_powerup(entity_t* e) {
    return e && e->is_kind_of(kdr_powerup_t::static_class_index()) ? static_cast<kdr_powerup_t*>(e) : nullptr;
}
kdr_powerup_t* powerup_of_kind(int32_t kind) {
    return current_stage ? as_powerup(current_stage->powerup_prototype(kind)) : nullptr;
}

// A power-up's drop weight; a negative chance counts as none.
int64_t weight(const kdr_powerup_t* p) { return p && p->chance > 0 ? p->chance : 0; }

// Clones the power-up at the position with no rotation.
void drop(kdr_powerup_t* p, const float3& position) {
    if (!p || !current_stage)
        return;
    float4x4 transform = float4x4::identity_matrix();
    transform.translation() = position;
    uint32_t id = 0;
    current_stage->spawn_clone_id(id, p, transform);
}

} // namespace

int32_t kdr_global_data_t::kill_chain_level() const {
    int32_t level = 1;
    for (int32_t count : score_multiplier_killed_enemy_counts) {
        if (!(kill_chain > count))
            break;
        ++level;
    }
    return level;
}

int32_t get_kill_chain_level() { return kdr_global_data ? kdr_global_data->kill_chain_level() : 1; }

float kdr_global_data_t::get_difficulty_score_multiplier() const {
    const score_multipliers_t& m = score_multipliers;
    return by_difficulty(difficulty, m.multiplier_story_easy, m.multiplier_story_normal, m.multiplier_arcade_hard,
                         m.multiplier_arcade_insane);
}

float kdr_global_data_t::get_score_multiplier(bool in_run) const {
    const float level = float(kill_chain_level());
    const int32_t type = score_multipliers.multiplier_type;
    if ((type == 1 && in_run) || (type == 0 && !in_run))
        return level;
    return level * get_difficulty_score_multiplier();
}

void kdr_global_data_t::add_score(int32_t points, bool in_run) {
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t highest = std::numeric_limits<int32_t>::max();
    const float product = float(points) * get_score_multiplier(in_run);
    // A document's multiplier can make the product anything: it is held to what a score can add.
    int64_t added = 0;
    if (product >= float(highest))
        added = highest;
    else if (product <= float(lowest))
        added = lowest;
    else if (!std::isnan(product))
        added = int64_t(product);
    score = int32_t(std::clamp(int64_t(score) + added, lowest, highest));
}

void kdr_global_data_t::on_enemy_destroyed(const float3& position, bool drops_allowed) {
    // A chain of 32,767 kills holds there rather than wrapping to a negative level.
    if (kill_chain < std::numeric_limits<int16_t>::max())
        ++kill_chain;
    if (!drops_allowed)
        return;
    ++primary_drop_counter;
    ++other_drop_counter;
    ++score_drop_counter;
    if (current_camera && !current_camera->is_world_point_visible(position, false))
        return;

    // The killer piano: its chance grows from zero_chance_time play seconds after the last one.
    if ((current_stage && current_stage->piano_ready) || piano_params.more_pianos_on_screen) {
        const float t = float(progress_data().play_time_since_piano());
        if (t >= piano_params.zero_chance_time) {
            const float over = t - piano_params.zero_chance_time;
            const float chance = over >= piano_params.time_to_max_chance
                                     ? piano_params.max_chance
                                     : over / piano_params.time_to_max_chance * piano_params.max_chance;
            const float draw = float(random_next() & 0xFFFF) / 65535.0f * (100.0f - 0.0001f) + 0.0001f;
            if (chance >= draw) {
                if (kdr_powerup_t* piano = powerup_of_kind(kind_piano)) {
                    drop(piano, position);
                    current_stage->piano_ready = false;
                }
                return;
            }
        }
    }

    // Every score_powerup_enemy_count kills the next score pick-up; past the last one it repeats.
    if (score_drop_counter >= powerup_properties.score_powerup_enemy_count) {
        score_drop_counter = 0;
        const int32_t i = score_pickup_index;
        entity_t* prototype = nullptr;
        if (current_stage) {
            prototype = current_stage->score_powerup_prototype(i);
            if (prototype)
                score_pickup_index = i + 1;
            else
                prototype = current_stage->score_powerup_prototype(i - 1);
        }
        if (kdr_powerup_t* pickup = as_powerup(prototype)) {
            drop(pickup, position);
            return;
        }
    }

    const int32_t chance_draw = int32_t(random_next() % 100);
    const powerup_properties_t& p = powerup_properties;
    if (chance_draw >= by_difficulty(difficulty, p.other_powerup_chance_easy, p.other_powerup_chance_normal,
                                     p.other_powerup_chance_hard, p.other_powerup_chance_insane))
        return;

    if (primary_drop_counter >= p.primary_powerup_enemy_count) {
        primary_drop_counter = 0;
        const int32_t primary_draw = 1 + int32_t(random_next() % 100);
        if (primary_draw <= table_entry(p.weapon_powerup_chance, power_level,
                                        std::span(tuning_defaults::weapon_powerup_chance))) {
            drop(powerup_of_kind(kind_primary), position);
            return;
        }
    }

    if (other_drop_counter < p.other_powerup_enemy_count)
        return;
    // Running totals of the weights; a kind the player has no room for adds nothing to them.
    kdr_powerup_t* const kinds[5] = {powerup_of_kind(kind_subweapon), powerup_of_kind(kind_gunner),
                                     powerup_of_kind(kind_time), powerup_of_kind(kind_invulnerability),
                                     powerup_of_kind(kind_time_extend)};
    const bool counted[5] = {secondary_pool < 5, gunner_pool < 100.0f, true, shield == 0.0f, extra_time == 0.0f};
    int64_t totals[5];
    int64_t total = 0;
    for (int k = 0; k < 5; ++k) {
        if (counted[k])
            total += weight(kinds[k]);
        totals[k] = total;
    }
    const int64_t weight_draw = int64_t(random_next()) % (total + 1);
    for (int k = 0; k < 5; ++k) {
        if (totals[k] >= weight_draw) {
            other_drop_counter = 0;
            drop(kinds[k], position);
            return;
        }
    }
}
