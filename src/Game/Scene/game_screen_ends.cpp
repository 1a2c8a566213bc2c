// The ends of a stage: each fades the HUD to black (the game held, but for a completed stage, whose
// world keeps running under the fade) and then hands over to the stage or to the frontend.
#include <limits>

#include "App/run_summary.h"
#include "App/application.h"
#include "Game/Scene/attract_demo.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/hud_context.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Game/frontend_link.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"

namespace {

// The frontend's states the hand-over asks for.
constexpr int32_t state_start_screen = 1;
constexpr int32_t state_main_menu = 3;
constexpr int32_t state_post_stage_text = 8;
constexpr int32_t state_evaluation = 9;
constexpr int32_t state_challenge_complete = 10;
constexpr int32_t state_unlock = 11;
constexpr int32_t state_exit = 14;

// The story's last stage; the saved run past it is the campaign's end.
constexpr int32_t last_story_stage = 8;
// At most this many seconds left at the segment's end sets the close-call flag.
constexpr float close_call_seconds = 0.5f;
constexpr uint32_t close_call_flag = 20;

// The game's music, effects and voices audible again at their own pitch.
void reset_game_audio() {
    // Each group pointer may be null and is then skipped.
    if (platform::audio_channel_group_t* g = sound_groups.local_music)
        g->set_mute(false);
    for (platform::audio_channel_group_t* g : {sound_groups.effect, sound_groups.voice})
        if (g) {
            g->set_mute(false);
            g->set_pitch(1.0f);
        }
}

} // namespace

// Only records the request and starts no fade: the kind of restart stays in restart_campaign and
// restart_from_checkpoint until HandOver reads restart_campaign at the end of the fade. The
// checkpoint choice is copied to the stage as well, since the stage carries out its own restart.
// The game and its audio are held from here on.
void cUIGameScreen::RequestRestart(bool campaign, bool from_checkpoint) {
    phase = RestartRequested;
    restart_campaign = campaign;
    restart_from_checkpoint = from_checkpoint;
    if (kelodrav_scene_t* stage = current_stage)
        stage->restart_from_checkpoint = from_checkpoint;
    frontend_pause_game_audio(true);
    frontend_set_audio_pause(pause_bit, true);
    RequestActiveProfileSave(false);
}

void cUIGameScreen::RestartStage(bool from_checkpoint) { RequestRestart(false, from_checkpoint); }

// While the run is still on its first stage, a plain stage restart from the start does the job,
// with the continues put back to their starting count. In the story that means the run's current
// and first stage are equal and no stage was swapped in; outside it, arcade stage 1, whose round
// also goes back to 0. A later stage needs the campaign path in HandOver.
void cUIGameScreen::RestartCampaign() {
    bool first_stage = false;
    if (is_story_mode()) {
        const cSavedRun* run = GetActiveSavedRun();
        first_stage = !stage_swapped && run->current_stage == run->first_stage;
    } else if (kdr_global_data && kdr_global_data->arcade_stage == 1) {
        first_stage = true;
        kdr_global_data->arcade_round = 0;
    }
    if (first_stage) {
        if (kdr_global_data)
            kdr_global_data->continues = kdr_global_data->continues_at_start;
        RestartStage(false);
        return;
    }
    RequestRestart(true, false);
}

// The common start of the fading ends. Alpha and phase_timer both begin at 0 because StepFadeOut
// derives the black from the timer; kind is kept in end_kind for HandOver to branch on when the
// fade is full.
void cUIGameScreen::StartFadeOut(int32_t kind) {
    if (gui_elem_t* black = black_fade_node.get()) {
        black->set_visible(true);
        set_alpha(black, 0.0f);
    }
    phase = FadeOut;
    end_kind = kind;
    typer.skip();
    phase_timer = 0.0f;
}

void cUIGameScreen::OnStageCompleted() {
    // The attract demo records nothing and goes on to no evaluation.
    if (attract_demo_running()) {
        StopAttractDemo();
        return;
    }
    run_tracker().on_stage_complete();
    ++game_figures.stages_finished;
    const kelodrav_scene_t* stage = current_stage;
    // Without a stage the time is infinite, so the close-call test below cannot succeed.
    const float t = stage ? stage->time_at_start : std::numeric_limits<float>::infinity();
    bool close_call_counts = true;
    if (is_story_mode()) {
        cSavedRun* run = GetActiveSavedRun();
        // Finishing stage 8 on route 1 is the exception: the run is not captured and the close
        // call does not count. The stage number still advances, from 8 to 9, and that is what
        // HandOver later recognises as the end of the campaign. Elsewhere Capture runs before the
        // number moves on.
        if (!(hud_game_data().story_route == 1 && run->current_stage == last_story_stage))
            run->Capture();
        else
            close_call_counts = false;
        run->current_stage += 1;
        // A run begun at stage 0 has its first stage moved to 1 once stage 0 is done, so a later
        // campaign restart does not go back to stage 0.
        if (run->first_stage == 0 && run->current_stage > 0)
            run->first_stage = 1;
        if (run->current_stage == last_story_stage)
            run->valid = 0;
    }
    if (close_call_counts && t <= close_call_seconds)
        progress_data().set_flag(close_call_flag);
    StartFadeOut(EndStageCompleted);
    reset_game_audio();
}

void cUIGameScreen::QuitAfterGameOver() {
    StartFadeOut(EndGameOver);
    frontend_set_audio_pause(pause_bit, true);
    reset_game_audio();
}

void cUIGameScreen::ExitToMainMenu() {
    StartFadeOut(EndExitToMenu);
    frontend_set_audio_pause(pause_bit, true);
    reset_game_audio();
}

void cUIGameScreen::StopAttractDemo() {
    // Several events can end the demo, so a second call must not throw a running fade back to
    // alpha 0. In Idle there is no stage phase to end.
    if (phase == FadeOut || phase == Idle)
        return;
    StartFadeOut(EndAttractDemo);
    frontend_set_audio_pause(pause_bit, true);
    reset_game_audio();
}

void cUIGameScreen::ExitGame() {
    StartFadeOut(EndExitGame);
    frontend_set_audio_pause(pause_bit, true);
    reset_game_audio();
}

void cUIGameScreen::StepFadeOut() {
    typer.update();
    // A restart fades in half the time of the other ends. The black follows the easing curve while
    // the volume falls in a straight line: at 0.25 the alpha is about 0.16 and the volume 0.75.
    phase_timer += TransitionStep() * (end_kind == EndRestart ? 2.0f : 1.0f);
    if (phase_timer < 1.0f) {
        set_alpha(black_fade_node.get(), hud_smooth(phase_timer));
        set_sound_group_volume(5, 1.0f - phase_timer);
        return;
    }
    HandOver();
}

void cUIGameScreen::HandOver() {
    set_alpha(black_fade_node.get(), 1.0f);
    // The stored alphas are cleared along with the node's, because MainPanelAlpha eases on from
    // main_alpha_eased and would otherwise bring the panel back from its old brightness.
    set_alpha(main_node.get(), 0.0f);
    main_alpha_raw = main_alpha_eased = 0.0f;
    typer.reset();
    frontend_pause_game_audio(true);
    if (application)
        application->post_color = {0.0f, 0.0f, 0.0f, 1.0f};
    // The sounds stop before the volume faded by StepFadeOut returns to full, so nothing still
    // playing becomes loud again.
    sound_stop_all();
    set_sound_group_volume(5, 1.0f);
    route_selector.Close();
    instruction_panel.Close();

    kdr_global_data_t* g = kdr_global_data;
    switch (end_kind) {
    case EndRestart:
        frontend_set_audio_pause(pause_bit, true);
        if (restart_campaign) {
            if (is_story_mode()) {
                cSavedRun* run = GetActiveSavedRun();
                g->restart_game_at_stage(run->first_stage);
                run->current_stage = run->first_stage;
                run->Capture();
            } else if (g) {
                g->restart_game_from_first_stage();
            }
            frontend_start_game(false);
            phase = Idle;
        } else {
            // A stage restart stays with the stage: the screen waits in WaitingForRestart, which
            // also keeps the panels hidden in UpdatePanels, and the stage is told to begin. The
            // campaign branch goes through the frontend instead and leaves the screen Idle.
            phase = WaitingForRestart;
            phase_timer = 1.0f;
            if (kelodrav_scene_t* stage = current_stage)
                stage->restart_requested = true;
        }
        break;
    case EndStageCompleted:
        phase = Idle;
        // The order of these tests decides the next screen. The credits come first and need a
        // stage number above 8, reached only after OnStageCompleted has advanced it; a closing
        // monologue then goes before the prologue, challenge and evaluation cases.
        if (is_story_mode() && hud_game_data().story_route == 1 && GetActiveSavedRun()->current_stage > last_story_stage) {
            frontend_credits_from_game();
            frontend_push_screen(stringhash("credits_screen"), false);
        } else if (!hud_game_data().act_monologue_out.empty()) {
            frontend_request_state(state_post_stage_text, 0);
        } else if (is_story_prologue()) {
            frontend_start_game(true);
        } else if (is_challenge_mode()) {
            frontend_request_state(state_challenge_complete, 0);
        } else {
            frontend_request_state(state_evaluation, 0);
        }
        break;
    case EndGameOver:
        phase = Idle;
        if (AreUnlockNoticesWaiting())
            frontend_request_state(state_unlock, 0);
        else if (is_challenge_mode())
            frontend_return_to_main_menu(0);
        else
            frontend_request_state(state_main_menu, 0);
        break;
    case EndExitToMenu:
        skip_next_render = 1;
        phase = Idle;
        if (g)
            g->continues = -1;
        // Waiting unlock notices take precedence over the menu that the mode would return to.
        if (AreUnlockNoticesWaiting())
            frontend_request_state(state_unlock, 0);
        else if (is_challenge_mode())
            frontend_return_to_main_menu(0);
        else if (is_versus_mode())
            frontend_return_to_main_menu(1);
        else
            frontend_request_state(state_main_menu, 0);
        break;
    case EndExitGame:
        skip_next_render = 1;
        phase = Idle;
        frontend_request_state(state_exit, 0);
        break;
    case EndAttractDemo:
        skip_next_render = 1;
        phase = Idle;
        end_attract_demo();
        frontend_request_state(state_start_screen, 0);
        break;
    default:
        phase = Idle;
        break;
    }
}
