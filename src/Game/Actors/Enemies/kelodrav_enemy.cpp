#include "Game/Actors/Enemies/kelodrav_enemy.h"

#include "Core/property_types.h"
#include "Game/World/GlobalData/global_data.h"

KD_ENTITY_FACTORY(kelodrav_enemy_t, model_t, "Icons\\enemy.png") {
    add_float_property(this, "model_scale", &kelodrav_enemy_t::model_scale);
    add_float_property(this, "hp", &kelodrav_enemy_t::hp);
    add_float_property(this, "hp_easy", &kelodrav_enemy_t::hp_easy);
    add_float_property(this, "hp_normal", &kelodrav_enemy_t::hp_normal);
    add_bool_property(this, "automatic_turrets", &kelodrav_enemy_t::automatic_turrets);
}

void kelodrav_enemy_t::apply_damage(float damage, bool silent, int32_t cause, int32_t kill_bits) {
    damage_calls.push_back({damage, silent, cause, kill_bits});
}

// ---- What the "game" script functions read and write

float kelodrav_enemy_t::hp_for_difficulty() const {
    switch (kdr_global_data ? kdr_global_data->difficulty : -1) {
    case 0: return hp_easy;
    case 1: return hp_normal;
    case 2:
    case 3: return hp;
    default: return 1.0f;
    }
}

// ---- Flags, weapons and shield glow

void kelodrav_enemy_t::on_activated() {
    enemy_flags = 0;
    shield_glow = 0.0f;
    model_t::on_activated();
}

int kelodrav_enemy_t::handle_message(const stringhash& message, message_params_t* params) {
    if (message == name_hash("start")) {
        if (has_flag(dead))
            return 0;
        uint8_t weapon_start = 1;
        if (const json_value_t* v = params ? params->find(name_hash("weapon_start")) : nullptr)
            read_bool_value(*v, weapon_start);
        if (weapon_start)
            start_weapons();
        set_flag(inactive, false);
        return 0;
    }
    if (message == name_hash("stop")) {
        stop_weapons();
        set_flag(inactive, true);
        return 0;
    }
    return model_t::handle_message(message, params);
}

void kelodrav_enemy_t::start_weapons() {
    ++weapon_starts;
    weapons_running = true;
}

void kelodrav_enemy_t::stop_weapons() {
    ++weapon_stops;
    weapons_running = false;
}
