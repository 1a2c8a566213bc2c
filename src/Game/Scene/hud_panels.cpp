// The HUD panels besides the player panel: when the main panel, the boss area, the subtitles, the
// enemy markers and the stage info show; the main panel moving out of the ships' way; the pulse that
// announces play; the fast-forward hint; recent time gains and losses.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "App/application.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/hud_context.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/frontend_link.h"
#include "Gui/gui_text.h"

namespace {

constexpr float frame_step = 1.0f / 60.0f;
// A full change takes 20 frames at this step and 60 at frame_step.
constexpr float panel_step = 0.05f;
constexpr float dimmed = 0.2f;
// The playfield's half height at a view scale of 1.
constexpr float half_height = 4.5f;
const float4 loss_colour{1.0f, 0.0f, 0.0f, 1.0f};
const float4 gain_colour{66.0f / 255.0f, 1.0f, 60.0f / 255.0f, 1.0f};

float move_towards(float value, float target, float step) {
    if (value < target)
        return std::min(value + step, target);
    if (value > target)
        return std::max(value - step, target);
    return value;
}

// The camera's view scale, 1 at rest (and without a camera).
float view_scale() { return current_camera ? current_camera->state.vertical_size_multiplier : 1.0f; }

// The ships' heights in the 21 x 9 playfield (their flight-plane positions span only about +-0.58).
template <class Test>
bool any_player(const kelodrav_scene_t* stage, Test test) {
    // Only the first two player slots are looked at, and an empty one is skipped.
    for (int32_t i = 0; i < std::min(stage->player_count, 2); ++i)
        if (const kelodrav_player_t* p = stage->players[i]; p && test(p->screen_pos.y))
            return true;
    return false;
}

} // namespace

void cUIGameScreen::ResetPanels() {
    const kelodrav_scene_t* stage = current_stage;
    const bool shown = !stage || stage->play_active;
    // The seen play state starts equal to the present one, so the first UpdatePanels finds no
    // change and a panel that is already showing does not pulse.
    main_shown = main_play_seen = shown;
    pulse_timer = -1.0f;
    main_alpha_raw = main_alpha_eased = shown ? 1.0f : 0.0f;
    set_alpha(main_node.get(), main_alpha_eased);
    extra_fader.set(is_challenge_mode() ? 0.0f : 1.0f);
    time_extend_fader.set(0.0f);
    time_extend_texture_fader.set(0.0f);
    shield_texture_fader.set(0.0f);
}

// Advances the panel's easing and pulse by one frame, so it must be called once per frame. The
// pulse only scales the returned value and never enters main_alpha_eased, so the easing goes on
// undisturbed beneath it. In versus mode the result is 0 whatever the eased value is.
float cUIGameScreen::MainPanelAlpha(bool show, bool play_changed, bool menu_open) {
    const kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return 1.0f;
    const kdr_global_data_fields_t& g = hud_game_data();
    float target = show ? 1.0f : 0.0f;
    float step = frame_step;
    if (show) {
        step = panel_step;
        // The threshold keeps its distance from the top edge as the view scale changes. At scale 1
        // a ship dims the panel above 2.6, and it must drop to 2.4 or lower to clear it, so
        // hovering at the edge causes no flicker; at scale 1.5 the first limit is 4.85.
        const float limit = view_scale() * half_height - (half_height - (near_top ? 2.4f : 2.6f));
        near_top = !is_versus_mode() && any_player(stage, [limit](float y) { return y > limit; });
        if (near_top)
            target = dimmed;
        // Both conditions are needed: a panel returning after the in-game menu, with play
        // unchanged, does not pulse. main_shown still holds the previous frame's value here.
        if (!main_shown && play_changed)
            pulse_timer = g.gamescreen_gui_blink_time;
    } else {
        near_top = false;
        if (menu_open)
            step = panel_step;
        pulse_timer = -1.0f;
    }
    main_shown = show;
    float k = 1.0f;
    if (show && pulse_timer >= 0.0f) {
        pulse_timer -= frame_step;
        const float T = g.gamescreen_gui_blink_time;
        if (pulse_timer < 0.0f) {
            pulse_timer = -1.0f;
        } else if (T > 0.0f) {
            // n pulses that end bright.
            const float n = float(g.gamescreen_gui_blink_count);
            // The sine runs through 4n + 1 quarter turns over the time T. With n = 2 that is 9
            // quarters: k starts near 0.5, dips to 0 at 3/9 and 7/9 of the time, and ends at 1, so
            // the panel goes on at its plain alpha without a jump.
            k = (std::sin((4.0f * n + 1.0f) * (T - pulse_timer) / T * std::numbers::pi_v<float> / 2.0f) + 1.0f) / 2.0f;
        }
    }
    main_alpha_eased = move_towards(main_alpha_eased, target, step);
    main_alpha_raw = is_versus_mode() ? 0.0f : main_alpha_eased;
    return main_alpha_raw * k;
}

float cUIGameScreen::BossPanelAlpha(bool show, bool menu_open) {
    const kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return 1.0f;
    float target = show ? 1.0f : 0.0f;
    float step = frame_step;
    if (show) {
        step = panel_step;
        // The mirror of the top limit: at scale 1 a ship below -3.0 dims the panel, and it stays
        // dimmed until no ship is below -2.8.
        const float limit = -(view_scale() * half_height - (half_height - (near_bottom ? 2.8f : 3.0f)));
        near_bottom = any_player(stage, [limit](float y) { return y < limit; });
        if (near_bottom)
            target = dimmed;
    } else {
        near_bottom = false;
        if (menu_open)
            step = panel_step;
    }
    // No separate alpha is stored for this panel: the one last written to the node is read back as
    // the starting point, so another writer of that alpha would shift the easing.
    const gui_elem_t* boss = boss_node.get();
    return move_towards(boss ? boss->get_color().w : 0.0f, target, step);
}

void cUIGameScreen::UpdatePanels() {
    kelodrav_scene_t* stage = current_stage;
    const kdr_global_data_fields_t& g = hud_game_data();
    const bool menu_open = frontend_ingame_menu_open();
    // The fade-out, the wait for a restart and the open menu all hide the panels, even while play
    // is active or the segment's tally runs.
    const bool hold = phase == FadeOut || phase == WaitingForRestart || menu_open;
    const bool show = !stage || ((stage->play_active || stage->segment_tally_running) && !hold);
    const bool show_main = show && phase != Idle && phase != WaitingForRestart && phase != FadeOut;
    const bool play_now = !stage || stage->play_active;

    // The change of play state has to be taken before main_play_seen is updated below, or the
    // pulse would never start.
    const float main = MainPanelAlpha(show_main, play_now != main_play_seen, menu_open);
    const float boss = BossPanelAlpha(show_main, menu_open);
    main_play_seen = play_now;
    if (!show && main < 0.01f)
        low_time_armed = true;

    // The ships' markers follow the panels they could hide behind.
    if (stage) {
        for (int32_t i = 0; i < std::min(stage->player_count, 2); ++i) {
            kelodrav_player_t* ship = stage->players[i];
            float4* modifier = ship ? ship->material_overrides.value(ship_material_overrides_t::material_modifier) : nullptr;
            if (!modifier)
                continue;
            // Outside versus mode and the second co-op ship, the value is half the dimmer panel's
            // alpha: with main at 1 and boss at 0.2 it is 0.1.
            modifier->y = is_versus_mode() ? 0.0f : (is_coop_mode() && i == 1) ? 1.0f : std::min(main, boss) * 0.5f;
        }
    }
    set_alpha(main_node.get(), main);
    set_alpha(boss_node.get(), boss);

    typer_fader.target = subtitle_fader.target = hold ? 0.0f : 1.0f;
    enemy_fader.target = show_main ? 1.0f : 0.0f;
    stage_info_fader.target = menu_open && !is_versus_mode() ? 1.0f : 0.0f;

    // The fast-forward hint flashes three times a few frames after fast-forward becomes allowed.
    const bool ff = application && application->fast_forward_allowed;
    if (ff != fast_forward_seen && !is_challenge_mode()) {
        fast_forward_seen = ff;
        if (ff)
            cutscene_countdown = 3;
        else
            cutscene_blinker.blink_count = 1;
    }
    if (fast_forward_seen && cutscene_countdown != 0) {
        if (stage && stage->stage_swap_pending) {
            cutscene_countdown = 0;
        } else if (--cutscene_countdown == 0) {
            cutscene_blinker.start(3);
        }
    }

    // The newest time change wins the texts; the display stays while any has more than 0.5 s left.
    time_extend_fader.target = 0.0f;
    if (stage && stage->timeleft_panel_enabled) {
        // The two positions only count up and are masked when a slot is read, which requires a
        // power of two as the slot count. The cap limits the walk to the newest entries: the ring
        // holds no more than its slots, whatever the difference is.
        const uint32_t count = std::min(stage->time_changes_end - stage->time_changes_first,
                                        kelodrav_scene_t::time_change_slots);
        for (uint32_t i = stage->time_changes_end - count; i != stage->time_changes_end; ++i)
            if (stage->time_changes[i & (kelodrav_scene_t::time_change_slots - 1)].shown > 0.5f)
                time_extend_fader.target = 1.0f;
        if (count > 0) {
            const kelodrav_scene_t::time_change_t& newest =
                stage->time_changes[(stage->time_changes_end - 1) & (kelodrav_scene_t::time_change_slots - 1)];
            char int_text[16], frac_text[16];
            const bool loss = newest.amount < 0.0f;
            if (loss) {
                // A loss drops its fraction: -5.7 shows as -05 and 00.
                std::snprintf(int_text, sizeof int_text, "-%02d", hud_whole(-newest.amount));
                std::snprintf(frac_text, sizeof frac_text, "00");
            } else {
                const int32_t w = hud_whole(newest.amount);
                std::snprintf(int_text, sizeof int_text, "+%02d", w);
                std::snprintf(frac_text, sizeof frac_text, "%d0", hud_whole((newest.amount - float(w)) * 10.0f + 0.5f));
            }
            set_changed_text(time_extend_int_text.get(), int_text);
            set_changed_text(time_extend_frac_text.get(), frac_text);
            if (gui_elem_t* node = time_extend_node.get())
                node->set_color(loss ? loss_colour : gain_colour);
        }
    }

    extra_fader.target = (!stage || stage->hud_panel_flag) && !is_challenge_mode() ? 1.0f : 0.0f;
    time_extend_texture_fader.target = g.extra_time > 0.0f ? 1.0f : 0.0f;
    shield_texture_fader.target = g.shield > 0.0f ? 1.0f : 0.0f;

    // The faders step after all targets are set, so a change of state shows in the same frame.
    typer_fader.Update();
    subtitle_fader.Update();
    enemy_fader.Update();
    cutscene_blinker.Update();
    stage_info_fader.Update();
    extra_fader.Update();
    time_extend_fader.Update();
    time_extend_texture_fader.Update();
    shield_texture_fader.Update();
}
