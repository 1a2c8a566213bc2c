#pragma once
// The tuning records of the global game data: the nested records that dotted keys of the document
// "scenes/global_data" address ("rank_system_properties.point_limits"), their built-in defaults, and
// the one lookup through which tables are read by difficulty or power level.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "Core/Math/vector.h"
#include "Gui/Widgets/logo_sequence.h"

class entity_metaobject_t;

namespace tuning_defaults {
// Arrays whose entries are read by difficulty, power level, plane or boss.
inline constexpr int32_t weapon_powerup_chance[10] = {90, 90, 90, 90, 90, 90, 90, 90, 90, 90};
inline constexpr int32_t player_plane_primary_weapon_coupling[8] = {};
inline constexpr float weapon_time_multiplier[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
inline constexpr float weapon_time_addition[10] = {};
inline constexpr int2 boss_checkpoints[8] = {{0, 1}, {1, 4}, {1, 1}, {0, 3}, {2, 2}, {3, 2}, {3, 4}, {4, 2}};
inline constexpr int32_t score_multiplier_killed_enemy_counts[8] = {9, 16, 25, 36, 49, 64, 81, 100};
inline constexpr int32_t point_limits[3] = {1000, 2000, 99999};
inline constexpr int32_t point_increase_per_bullet[6] = {1, 2, 3, 4, 5, 6};
inline constexpr int32_t grade_hit_ratios[8] = {100, 90, 80, 70, 60, 50, 40, 30};
inline constexpr int32_t grade_continues[8] = {0, 0, 0, 1, 1, 1, 2, 2};
inline constexpr int32_t grade_penalties[8] = {0, 1, 2, 3, 4, 5, 6, 7};
inline constexpr int32_t rank_score_multipliers[3] = {10000, 35000, 100000};
inline constexpr float mouse_max_move = 20.0f;

template <class T, size_t N>
std::vector<T> array(const T (&values)[N]) {
    return std::vector<T>(values, values + N);
}
} // namespace tuning_defaults

// The entry of a document array at index: outside the array its nearest entry; when the document
// emptied the array, the built-in default's entry (nearest likewise); T{} when both are empty.
template <class T>
T table_entry(const std::vector<T>& table, int64_t index, std::type_identity_t<std::span<const T>> defaults) {
    auto nearest = [index](auto const& a) { return a[size_t(std::clamp<int64_t>(index, 0, int64_t(a.size()) - 1))]; };
    if (!table.empty())
        return nearest(table);
    if (!defaults.empty())
        return nearest(defaults);
    return T{};
}

// The entry of a four-entry easy, normal, hard, insane table: a difficulty below 0 reads easy's, one
// above 3 insane's.
template <class T>
const T& by_difficulty(int32_t difficulty, const T& easy, const T& normal, const T& hard, const T& insane) {
    switch (std::clamp(difficulty, 0, 3)) {
    case 0: return easy;
    case 1: return normal;
    case 2: return hard;
    default: return insane;
    }
}

template <class T>
struct per_difficulty_t {
    T easy{}, normal{}, hard{}, insane{};
    const T& operator[](int32_t difficulty) const { return by_difficulty(difficulty, easy, normal, hard, insane); }
    bool operator==(const per_difficulty_t&) const = default;
};

struct speed_range_t {
    float min = 37.5f;
    float max = 42.5f;

    bool operator==(const speed_range_t&) const = default;
};

struct powerup_properties_t {
    int32_t score_powerup_enemy_count = 5;
    int32_t primary_powerup_enemy_count = 6;
    int32_t other_powerup_enemy_count = 6;
    int32_t other_powerup_chance_easy = 100;
    int32_t other_powerup_chance_normal = 100;
    int32_t other_powerup_chance_hard = 100;
    int32_t other_powerup_chance_insane = 100;
    std::vector<int32_t> weapon_powerup_chance = tuning_defaults::array(tuning_defaults::weapon_powerup_chance);

    bool operator==(const powerup_properties_t&) const = default;
};

struct piano_params_t {
    uint8_t more_pianos_on_screen = 0;
    float zero_chance_time = 18000.0f; // play seconds
    float max_chance = 5.0f;           // percent
    float time_to_max_chance = 3600.0f;

    bool operator==(const piano_params_t&) const = default;
};

struct score_multipliers_t {
    float multiplier_story_easy = 1.0f;
    float multiplier_story_normal = 1.0f;
    float multiplier_arcade_hard = 1.0f;
    float multiplier_arcade_insane = 1.0f;
    int32_t multiplier_type = 2; // "CSAK MENET KOZBEN", "CSAK ELSZAMOLASKOR", "CSAK MINDKETTO"

    bool operator==(const score_multipliers_t&) const = default;
};

struct rank_system_properties_t {
    int32_t point_increase_per_second = 10;
    std::vector<int32_t> point_increase_per_bullet = tuning_defaults::array(tuning_defaults::point_increase_per_bullet);
    int32_t point_increase_per_subweapon = 50;
    int32_t point_increase_per_gunner_percentage = 10;
    int32_t point_loss_player_damage = 100;
    int32_t point_loss_player_kill = 1000;
    float bullet_scratching_rank_decrease = 100.0f;
    int32_t bullet_scratching_score = 0;
    std::vector<int32_t> point_limits = tuning_defaults::array(tuning_defaults::point_limits);
    int32_t max_rank_point = 5000;

    bool operator==(const rank_system_properties_t&) const = default;
};

struct grade_system_t {
    std::vector<int32_t> hit_ratios = tuning_defaults::array(tuning_defaults::grade_hit_ratios);
    std::vector<int32_t> continues = tuning_defaults::array(tuning_defaults::grade_continues);
    std::vector<int32_t> penalties = tuning_defaults::array(tuning_defaults::grade_penalties);

    bool operator==(const grade_system_t&) const = default;
};

struct scoring_system_t {
    int32_t hit_ratio_score_multiplier = 17350;
    int32_t penalties_maxcount = 5;
    int32_t penalties_score_multiplier = 1600000;
    int32_t continues_maxcount = 3;
    int32_t continues_score_multiplier = 1600000;
    std::vector<int32_t> rank_score_multipliers = tuning_defaults::array(tuning_defaults::rank_score_multipliers);

    bool operator==(const scoring_system_t&) const = default;
};

// Timing of the start-up logo sequence, in seconds: each logo's fade in and out, and its stay.
struct load_save_params_t {
    int32_t frame_per_save = 1;
    int32_t frame_per_load = 1;

    bool operator==(const load_save_params_t&) const = default;
};

struct gamma_function_t {
    float base = 2.0f;
    float exponent_multiplier = 2.5f;

    bool operator==(const gamma_function_t&) const = default;
};

// A sensitivity the profile stores as a byte, mapped into minimum .. maximum.
struct sensitivity_range_t {
    float minimum = 0.02f;
    float maximum = 5.0f;
    float default_value = 2.0f;

    bool operator==(const sensitivity_range_t&) const = default;
};

// Registers every tuning key of the global game data, in table order, with the class's factory.
void add_tuning_properties(entity_metaobject_t* factory);
