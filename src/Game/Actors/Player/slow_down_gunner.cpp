// The slow-down ability: the world runs at its game speed while it is held.
#include "Core/property_types.h"
#include "Game/Actors/Player/gunners.h"
#include "Game/Scene/kelodrav_scene.h"

KD_ENTITY_FACTORY(kdr_slow_down_gunner_t, kdr_gunner_t, nullptr) {
    add_float_property(this, "game_speed", &kdr_slow_down_gunner_t::game_speed);
}

// Written every held frame: the stage keeps this scale while player 0's slow-down is active.
void kdr_slow_down_gunner_t::on_start() { current_stage->time_scale = game_speed; }

void kdr_slow_down_gunner_t::on_hold() { current_stage->time_scale = game_speed; }

void kdr_slow_down_gunner_t::on_end() { current_stage->time_scale = 1.0f; }
