/*
 * Exposes the ship's speed settings as properties and, at activation, resets its scripted move and
 * working speeds.
 */
#include "Game/Actors/Player/kelodrav_player.h"

#include "Core/property_types.h"

KD_ENTITY_FACTORY(kelodrav_player_t, model_t, "Icons\\player.png") {
    add_float_property(this, "speed", &kelodrav_player_t::speed);
    add_float_property(this, "accel_rate", &kelodrav_player_t::accel_rate);
}

void kelodrav_player_t::on_activated() {
    model_t::on_activated();
    move_time_left = 0.0f;
    move_duration = 1.0f;
    move_target = {};
    // The reflected values stay untouched, so reactivation discards a trigger's replacement
    // speeds.
    current_speed = speed;
    current_accel_rate = accel_rate;
}
