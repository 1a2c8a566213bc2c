#include "Game/Actors/Bullets/rank_system.h"

#include <cmath>

#include "Game/Scene/game_modes.h"
#include "Game/World/GlobalData/global_data.h"

namespace {

void add_clamped(float points) {
    if (!kdr_global_data || is_story_mode() || std::isnan(points))
        return;
    float& rank = kdr_global_data->rank;
    const float max = float(kdr_global_data->rank_system_properties.max_rank_point);
    rank += points;
    if (rank < 0.0f)
        rank = 0.0f;
    else if (rank > max)
        rank = max;
}

} // namespace

void kdr_rank_system_t::on_secondary_weapon_used() {
    if (kdr_global_data)
        add_clamped(float(kdr_global_data->rank_system_properties.point_increase_per_subweapon));
}

void kdr_rank_system_t::on_gunner_drain(float energy) {
    // Truncated toward zero as a float: no conversion of a huge product to int.
    if (kdr_global_data)
        add_clamped(std::trunc(float(kdr_global_data->rank_system_properties.point_increase_per_gunner_percentage) *
                               energy));
}
