// The pilot ability's base: the drain and the rules of starting and ending.
#include "Game/Actors/Player/gunners.h"

#include "App/application.h"
#include "App/run_summary.h"
#include "Core/property_types.h"
#include "Game/Actors/Bullets/rank_system.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/control_bindings.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/tuning.h"

KD_ENTITY_FACTORY(kdr_gunner_t, entity_t, nullptr) {
    using G = kdr_gunner_t;
    add_float_property(this, "ilyen_gyorsan_fogyasztja_a_poolt_easy", &G::ilyen_gyorsan_fogyasztja_a_poolt_easy);
    add_float_property(this, "ilyen_gyorsan_fogyasztja_a_poolt_normal", &G::ilyen_gyorsan_fogyasztja_a_poolt_normal);
    add_float_property(this, "ilyen_gyorsan_fogyasztja_a_poolt_hard", &G::ilyen_gyorsan_fogyasztja_a_poolt_hard);
    add_float_property(this, "ilyen_gyorsan_fogyasztja_a_poolt_insane", &G::ilyen_gyorsan_fogyasztja_a_poolt_insane);
    add_float_property(this, "ilyen_gyorsan_fogyasztja_a_score_multipliert",
                       &G::ilyen_gyorsan_fogyasztja_a_score_multipliert);
    add_stringhash_property(this, "sound_effect", &G::sound_effect);
}

namespace {

constexpr float frame_seconds = 1.0f / 60.0f;
constexpr float story_prologue_drain = 0.3f;
// Starting takes more than this share of a second's drain, so an almost empty pool does not flicker
// the ability on and off.
constexpr float start_reserve = 1.0f / 20.0f;
constexpr uint32_t pools_emptied = 1; // progress counter

// The kind counted in the run's figures; -1 for a plain ability of none of the three.
int32_t kind_of(const kdr_gunner_t& g) {
    if (g.is_kind_of(kdr_slow_down_gunner_t::static_class_index()))
        return ability_slow_down;
    if (g.is_kind_of(kdr_rewind_gunner_t::static_class_index()))
        return ability_rewind;
    if (g.is_kind_of(kdr_reflection_shield_gunner_t::static_class_index()))
        return ability_reflection_shield;
    return -1;
}

} // namespace

void kdr_gunner_t::on_activated() {
    gunner_state = 0;
    owner = entity_ref_t<kelodrav_player_t>(owning_ship(this));
}

float kdr_gunner_t::drain_for_difficulty() const {
    const int32_t difficulty = kdr_global_data ? kdr_global_data->difficulty : 0;
    const float drain =
        by_difficulty(difficulty, ilyen_gyorsan_fogyasztja_a_poolt_easy, ilyen_gyorsan_fogyasztja_a_poolt_normal,
                      ilyen_gyorsan_fogyasztja_a_poolt_hard, ilyen_gyorsan_fogyasztja_a_poolt_insane);
    return is_story_prologue() ? drain * story_prologue_drain : drain;
}

void kdr_gunner_t::update() {
    kelodrav_scene_t* stage = current_stage;
    const kelodrav_player_t* ship = owner.get();
    if (!ship || ship->player_index != 0 || !stage || !kdr_global_data)
        return;
    const auto [pad, mouse, keyboard] = ship->bindings();
    const bool held = pad->is_gunner_held() || mouse->is_gunner_held() || keyboard->is_gunner_held();
    // Once the clock has run out only a rewind may start (not while the piano freeze stops the clock);
    // a running rewind, and any ability while the freeze runs, goes on.
    const bool rewind = is_kind_of(kdr_rewind_gunner_t::static_class_index());
    const bool timed_out = stage->game_over == 1;
    float& pool = kdr_global_data->gunner_pool;

    if (gunner_state == 0) {
        if (!stage->play_active || !stage->gunner_enabled || !held)
            return;
        if (timed_out && !(rewind && !stage->clock_frozen))
            return;
        if (!(pool > drain_for_difficulty() * start_reserve))
            return;
        gunner_state = 1;
        if (const int32_t kind = kind_of(*this); kind >= 0)
            ++game_figures.abilities_started[kind];
        on_start();
        stage->play_sound_at(sound_effect, {0.0f, 0.0f, 0.0f});
        stage_tracker().note_special_weapon_use();
        stage_tracker().capsule_active = 1;
        held_time = 0.0f;
        return;
    }

    const float step = application ? application->step : frame_seconds;
    const float energy = drain_for_difficulty() * step;
    pool -= energy;
    kdr_rank_system_t::on_gunner_drain(energy);
    kdr_global_data->kill_chain = 0; // an ability in use breaks the kill chain
    held_time += frame_seconds;
    const bool ends = !stage->play_active || pool < 0.0f || !held || (timed_out && !(rewind || stage->clock_frozen));
    if (!ends) {
        on_hold();
        return;
    }
    if (pool < 0.0f) {
        pool = 0.0f;
        progress_data().add_counter(pools_emptied, 1);
    }
    gunner_state = 0;
    on_end();
    stage_tracker().capsule_active = 0;
}
