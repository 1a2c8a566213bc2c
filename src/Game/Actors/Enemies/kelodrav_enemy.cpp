#include "Game/Actors/Enemies/kelodrav_enemy.h"

#include "Core/property_types.h"

KD_ENTITY_FACTORY(kelodrav_enemy_t, model_t, nullptr) {
    add_float_property(this, "model_scale", &kelodrav_enemy_t::model_scale);
}

void kelodrav_enemy_t::apply_damage(float damage, bool silent, int32_t cause, int32_t kill_bits) {
    damage_calls.push_back({damage, silent, cause, kill_bits});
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
