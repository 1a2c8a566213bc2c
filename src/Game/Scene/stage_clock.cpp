// The stage clock: time as the players' health, the end of the run, and the ring of the clock's recent
// changes that the HUD shows.
#include "App/application.h"
#include "App/run_summary.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/attract_demo.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/frontend_link.h"
#include "Gui/input.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"

namespace {

constexpr float game_over_delay = 2.0f;

float step_time() { return application ? application->step : 1.0f / 60.0f; }

void stop_rumble(const kelodrav_scene_t& stage) {
    if (pad_state_t* pad = get_pad(stage.players[0] ? stage.players[0]->pad_index : -2))
        pad->rumble(0.0f);
}

// Slow motion slows the enemies' and the voices' sounds, not the player's; fast-forward runs them all
// at its pace, muted.
void set_code_group_pitches(float time_scale) {
    const bool fast = application && application->is_fast_forward_held();
    const float fast_pitch = application && application->frame_time > 0.0f ? 1.0f / (60.0f * application->frame_time)
                                                                           : 1.0f;
    const struct {
        platform::audio_channel_group_t* group;
        float pitch;
    } groups[] = {{sound_groups.effect_code_player, 1.0f},
                  {sound_groups.effect_code_nonplayer, time_scale},
                  {sound_groups.voice_code, time_scale}};
    for (const auto& g : groups)
        if (g.group) {
            g.group->set_mute(fast);
            g.group->set_pitch(fast ? fast_pitch : g.pitch);
        }
}

} // namespace

void kelodrav_scene_t::add_time(float seconds) {
    time_left += seconds;
    // The HUD's two digits never show 100.
    if (time_left >= 100.0f)
        time_left = 99.99f;
    time_changes[time_changes_end & (time_change_slots - 1)] = {1.0f, seconds};
    ++time_changes_end;
    // More than the ring holds within a second: the oldest were overwritten and leave it.
    if (time_changes_end - time_changes_first > time_change_slots)
        time_changes_first = time_changes_end - time_change_slots;
}

void kelodrav_scene_t::update_clock() {
    if (game_over != 0) {
        // The continue screen is asked for every frame once the wait is over, until the frontend holds
        // the game (then this update no longer runs).
        game_over_wait -= 1.0f / 60.0f;
        // The attract demo offers no continue: the HUD ends it.
        if (game_over_wait < 0.0f && !attract_demo_running())
            frontend_push_screen(stringhash("game_continue_screen"), false);
        return;
    }
    if (play_active) {
        if (kdr_global_data)
            kdr_global_data->accumulate_rank_level_time();
    } else if (killed_player == -1 && application) {
        application->fast_forward_allowed = true;
    }
    set_code_group_pitches(time_scale);

    if ((play_active && no_damage_state != 2) || clock_frozen)
        time_left -= scaled_dt;
    if (killed_player != -1) {
        game_over = 1;
        game_over_wait = game_over_delay;
        stop_rumble(*this);
        // In versus play the player who lost ends the round: the other one won it.
        if (is_versus_mode() && (killed_player == 0 || killed_player == 1))
            ++game_figures.versus_rounds_won[1 - killed_player];
    }
    if (time_left < 0.0f) {
        time_left = 0.0f;
        if (kdr_global_data && kdr_global_data->extra_time != 0.0f) {
            time_left = kdr_global_data->extra_time;
            kdr_global_data->extra_time = 0.0f;
            stage_tracker().extend_used = 1;
        } else {
            game_over = 1;
            game_over_wait = game_over_delay;
            stop_rumble(*this);
        }
    } else if (clock_frozen) {
        // A frozen clock stands, unless it was within one step of 0.
        time_left += scaled_dt;
    }
    if (game_over == 1)
        time_left = 0.0f;
}

void kelodrav_scene_t::age_time_changes() {
    if (game_over == 1)
        time_changes_first = time_changes_end = 0;
    const float step = step_time();
    for (uint32_t j = 0; j < time_changes_end - time_changes_first;) {
        time_change_t& entry = time_changes[(time_changes_first + j) & (time_change_slots - 1)];
        entry.shown -= step;
        if (entry.shown < 0.0f) {
            // The newest takes its place; the same place is looked at again.
            entry = time_changes[(time_changes_end - 1) & (time_change_slots - 1)];
            --time_changes_end;
            continue;
        }
        ++j;
    }
}
