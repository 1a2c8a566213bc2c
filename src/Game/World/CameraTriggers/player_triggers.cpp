/*
 * Applies the effects of three triggers to the stage's entities and ships. The base trigger
 * decides when to fire; each fire() here then writes straight to its targets and keeps no state of
 * its own. Nothing here restores earlier values, so speed, control and shooting stay as set until
 * something else writes them.
 */
#include "Game/World/CameraTriggers/player_triggers.h"

#include <cmath>

#include "Core/property_types.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"

KD_ENTITY_FACTORY(kdr_activate_trigger_t, kdr_trigger_t, "Icons\\trigger.png") {
    add_string_property(this, "m_activate", &kdr_activate_trigger_t::m_activate);
    add_string_property(this, "m_deactivate", &kdr_activate_trigger_t::m_deactivate);
}

KD_ENTITY_FACTORY(kdr_player_velocity_trigger_t, kdr_trigger_t, "Icons\\trigger.png") {
    add_float_property(this, "speed", &kdr_player_velocity_trigger_t::speed);
    add_float_property(this, "accel", &kdr_player_velocity_trigger_t::accel);
}

KD_ENTITY_FACTORY(kdr_playercontrol_trigger_t, kdr_trigger_t, "Icons\\trigger.png") {
    using T = kdr_playercontrol_trigger_t;
    add_bool_property(this, "enable_player_control", &T::enable_player_control);
    add_bool_property(this, "behuz_e_kozepre", &T::behuz_e_kozepre);
    add_float_property(this, "ilyen_sebesseggel_huz_be", &T::ilyen_sebesseggel_huz_be);
    add_bool_property(this, "legyen_inkabb_megiscsak_sunkutya", &T::legyen_inkabb_megiscsak_sunkutya);
    add_float2_property(this, "ide_huz_be", &T::ide_huz_be);
    add_float2_property(this, "ide_huz_be_p1", &T::ide_huz_be_p1);
    add_float2_property(this, "ide_huz_be_p2", &T::ide_huz_be_p2);
    add_bool_property(this, "allow_shooting", &T::allow_shooting);
}

namespace {

entity_t* find_named(kelodrav_scene_t& stage, const std::string& name) {
    return name.empty() ? nullptr : stage.find_by_name(name.c_str());
}

// The stage's ships, players 0 and 1 as far as its player count reaches.
template <class F>
void for_each_player(kelodrav_scene_t& stage, F f) {
    // The cap of 2 holds whatever player_count says. A null slot is skipped without renumbering,
    // so f still gets i = 1 for the ship in slot 1 when slot 0 is empty.
    for (int32_t i = 0; i < stage.player_count && i < 2; ++i)
        if (kelodrav_player_t* p = stage.players[i])
            f(*p, i);
}

} // namespace

void kdr_activate_trigger_t::fire() {
    kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return;
    entity_t* on = find_named(*stage, m_activate);
    entity_t* off = find_named(*stage, m_deactivate);
    if (on)
        on->activate_now(false);
    // Deactivation comes last, so it wins when both names find the same entity.
    if (off)
        off->deactivate_now();
}

void kdr_player_velocity_trigger_t::fire() {
    if (!current_stage)
        return;
    for_each_player(*current_stage, [this](kelodrav_player_t& p, int32_t) {
        p.current_speed = speed;
        p.current_accel_rate = accel;
    });
}

// From (0, 0) to (3, 4) with a setting of 0.5, the pull takes 0.5 seconds with the flag off and 5
// * 0.5 = 2.5 seconds with it on.
float kdr_playercontrol_trigger_t::pull_duration(const float2& start, const float2& target) const {
    if (!legyen_inkabb_megiscsak_sunkutya)
        return ilyen_sebesseggel_huz_be;
    const float dx = target.x - start.x, dy = target.y - start.y;
    return std::sqrt(dx * dx + dy * dy) * ilyen_sebesseggel_huz_be;
}

void kdr_playercontrol_trigger_t::fire() {
    kelodrav_scene_t* stage = current_stage;
    // This returns before any write. The base marks the trigger as fired before calling, so a
    // skipped effect is not retried until the trigger is re-armed.
    if (!stage || stage->clock_frozen)
        return;
    stage->play_active = enable_player_control != 0;
    stage->primary_weapon_enabled = allow_shooting != 0;
    if (!behuz_e_kozepre)
        return;
    const bool one = stage->player_count == 1;
    for_each_player(*stage, [this, one](kelodrav_player_t& p, int32_t i) {
        const float2 target = one ? ide_huz_be : (i == 0 ? ide_huz_be_p1 : ide_huz_be_p2);
        // The start must be stored first, because pull_duration reads it below. Duration and time
        // left take the same value, so the move begins with all its time remaining.
        p.move_start = p.playfield_pos;
        p.move_target = target;
        p.move_duration = p.move_time_left = pull_duration(p.move_start, target);
    });
}
