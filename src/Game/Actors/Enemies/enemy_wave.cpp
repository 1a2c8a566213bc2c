/*
 * Works out the play time that one kill in a wave gives back, from a counter the wave resets and
 * its members raise on activation. The bonus for the difficulty is divided by that counter,
 * adjusted for the power level if asked, and cut to tenths.
 */
#include "Game/Actors/Enemies/enemy_wave.h"

#include <cmath>
#include <span>

#include "Core/property_types.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/tuning.h"

KD_ENTITY_FACTORY(enemy_wave_t, entity_t, "Icons\\enemy.png") {
    add_float_property(this, "maxtimebonus", &enemy_wave_t::maxtimebonus);
    add_float_property(this, "maxtimebonus_easy", &enemy_wave_t::maxtimebonus_easy);
    add_float_property(this, "maxtimebonus_normal", &enemy_wave_t::maxtimebonus_normal);
    add_int_property(this, "minkillrate", &enemy_wave_t::minkillrate);
    add_bool_property(this, "primary_strengthtol_fuggo_idonyeremeny",
                      &enemy_wave_t::primary_strengthtol_fuggo_idonyeremeny);
}

void enemy_wave_t::on_activated() { enemy_count = 0; }

float enemy_wave_t::kill_time_bonus() const {
    // A wave none of whose members has activated gives nothing rather than dividing by zero.
    if (enemy_count == 0)
        return 0.0f;
    const kdr_global_data_t* g = kdr_global_data;
    // Without global data the easy bonus applies and the power level is left out.
    const int32_t difficulty = g ? g->difficulty : 0;
    float bonus = (difficulty <= 0 ? maxtimebonus_easy : difficulty == 1 ? maxtimebonus_normal : maxtimebonus) /
                  float(enemy_count);
    if (primary_strengthtol_fuggo_idonyeremeny && g) {
        if (g->szorozz_vagy_osszeaggy == 0)
            bonus *= table_entry(g->gyenge_e_a_weaponod_multiplier, g->power_level,
                                 std::span(tuning_defaults::weapon_time_multiplier));
        else
            bonus += table_entry(g->gyenge_e_a_weaponod_addition, g->power_level,
                                 std::span(tuning_defaults::weapon_time_addition));
    }
    // Ten seconds over three members give 3.333, cut to 3.3, so the three kills return 9.9
    // seconds.
    return std::trunc(bonus * 10.0f) / 10.0f;
}
