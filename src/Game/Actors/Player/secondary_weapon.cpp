// The sub-weapon base and the ship's machine that drives it.
#include "Game/Actors/Player/secondary_weapon.h"

#include <cmath>

#include "Core/property_types.h"
#include "Game/Actors/Bullets/rank_system.h"
#include "Game/Actors/Player/drone_laser_blade.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/control_bindings.h"
#include "Game/World/GlobalData/global_data.h"

KD_ENTITY_FACTORY(kdr_secondary_weapon_t, entity_t, nullptr) {
    add_stringhash_property(this, "sound_effect", &kdr_secondary_weapon_t::sound_effect);
    add_bool_property(this, "suspendable", &kdr_secondary_weapon_t::suspendable);
}

namespace {

float3 normalised(const float3& v) { return v / length(v); }

} // namespace

void kdr_secondary_weapon_t::on_activated() {
    owner = entity_ref_t<kelodrav_player_t>(owning_ship(this));
    interrupted = false;
}

void kdr_secondary_weapon_t::update() {
    if (!parent || !current_camera)
        return;
    const float4x4 m = parent->get_world_matrix();
    const float3 camera_y = current_camera->get_world_matrix().axis(1);
    float4x4 w = float4x4::identity_matrix();
    w.axis(2) = normalised(m.axis(2));
    w.axis(0) = normalised(cross(camera_y, w.axis(2)));
    w.axis(1) = cross(w.axis(2), w.axis(0));
    w.translation() = m.translation();
    set_world_matrix(w);
}

float kdr_secondary_weapon_t::damage_at(const float2&, float) { return 0.0f; }

bool any_press_alone(const control_bindings_t& gamepad, const control_bindings_t& mouse,
                     const control_bindings_t& keyboard) {
    return (gamepad.is_secondary_pressed() && !mouse.is_secondary_held() && !keyboard.is_secondary_held()) ||
           (mouse.is_secondary_pressed() && !gamepad.is_secondary_held() && !keyboard.is_secondary_held()) ||
           (keyboard.is_secondary_pressed() && !gamepad.is_secondary_held() && !mouse.is_secondary_held());
}

// ---- the ship's machine

namespace {

constexpr uint32_t sub_weapons_deployed = 2; // progress counter

} // namespace

void kelodrav_player_t::update_secondary() {
    switch_coop_role();
    kelodrav_scene_t* stage = current_stage;
    // The second ship has no sub-weapon.
    if (player_index != 0 || !stage || !kdr_global_data)
        return;
    // Control: the ship steers (no cut-scene) and may shoot; with the clock run out it has none either.
    const bool steering = stage->play_active && stage->primary_weapon_enabled;
    const bool control = steering && stage->game_over != 1;
    if (!control)
        if (kdr_secondary_weapon_t* w = secondary_weapon.get())
            w->on_abort();

    if (secondary_state == 0) {
        if (!steering || kdr_global_data->secondary_pool == 0 || !stage->secondary_weapon_enabled || stage->rewinding)
            return;
        const kdr_secondary_weapon_t* w = secondary_weapon.get();
        const auto [pad, mouse, keyboard] = bindings();
        // A press is an edge: one that is not taken now is forgotten. A suspendable weapon cut short
        // needs none.
        if (!any_press_alone(*pad, *mouse, *keyboard) && !(w && w->suspendable && w->interrupted))
            return;
        secondary_state = 1;
        progress_data().add_counter(sub_weapons_deployed, 1);
        stage_tracker().note_special_weapon_use();
        return;
    }

    if (secondary_state == 1) {
        kdr_secondary_weapon_t* w = holder_weapon();
        // Control lost since the press, or a holder without a weapon: back to idle, nothing spent.
        if (!control || !w) {
            secondary_state = 0;
            return;
        }
        secondary_weapon = entity_ref_t<kdr_secondary_weapon_t>(w);
        secondary_state = 2;
        if (!w->interrupted) // a weapon resumed after a loss of control is free
            --kdr_global_data->secondary_pool;
        w->on_start();
        w->interrupted = false;
        stage->play_sound_at(w->sound_effect, {0.0f, 0.0f, 0.0f});
        kdr_rank_system_t::on_secondary_weapon_used();
        // It holds for the first time in this same frame.
    }

    // Running.
    kdr_global_data->kill_chain = 0; // a running weapon breaks the kill chain
    kdr_secondary_weapon_t* w = secondary_weapon.get();
    if (!w) { // gone from under the ship
        secondary_state = 0;
        return;
    }
    const bool still = w->on_hold();
    if (still && stage->play_active && stage->game_over != 1 && stage->primary_weapon_enabled)
        return;
    // The clock running out ends it without marking it cut short.
    if (!stage->play_active || !stage->primary_weapon_enabled)
        w->interrupted = true;
    w->on_finish();
    secondary_state = 0;
    // The laser's hum stops at once; the other weapons' sounds leave their loop and play out.
    if (w->class_index() == kdr_laser_weapon_t::static_class_index())
        stage->stop_sound_entity(w->sound_effect);
    else
        stage->release_sound_loop(w->sound_effect);
}
