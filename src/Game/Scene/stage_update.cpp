// The stage's frame: the per-frame driver of the whole stage and the scene's own step.
#include <algorithm>

#include "App/run_summary.h"
#include "App/application.h"
#include "App/application_hooks.h"
#include "Core/deferred_deletion.h"
#include "Core/job_system.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Player/gunners.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/checkpoint.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/Machinery/sphere_sensor.h"
#include "Gui/frontend_state.h"
#include "Gui/input.h"
#include "Sound/sound_entity.h"

namespace {

constexpr int32_t versus_frames = 20;

float step_time() { return application ? application->step : 1.0f / 60.0f; }

// The first of the application's scenes, else this stage.
entity_t* first_scene_or(entity_t* stage) {
    if (application && application->scene_count > 0 && application->scenes[0])
        return application->scenes[0];
    return stage;
}

entity_t* root_or(entity_t* stage) { return application && application->root_scene ? application->root_scene : stage; }

} // namespace

bool kelodrav_scene_t::frontend_holds_game() {
    return frontend_state && (frontend_state->audio_pause_mask != 0 || frontend_state->focus_lost);
}

void kelodrav_scene_t::update_tree() {
    if ((flags & (entity_flag_active | entity_flag_paused)) != entity_flag_active)
        return;
    // Within another stage's frame, not a second one (with a second save beside the first).
    if (stage_at_work && stage_at_work != this)
        return;
    // What the frame's code asks to delete goes once that code has returned.
    entity_update_scope_t scope;
    const uint32_t loadsave = job_group_slot("loadsave");
    job_group_wait(loadsave);
    if (application)
        application->fast_forward_allowed = false;
    set_current_stage(this);
    set_current_camera(first_camera_of(this));

    // A stage swap: the application loads the second scene at its next update.
    if (stage_swap_pending) {
        stage_swap_pending = false;
        if (application && application->scene_name_count > 1 && !stage_swapped) {
            stage_swapped = true;
            stage_swap_arrived = 1;
            application->pending_scene_index = 1;
            return;
        }
    }

    if (restart_requested) {
        kdr_global_data_t* g = kdr_global_data;
        entity_t* root = root_or(this);
        if (restart_from_checkpoint) {
            const int32_t last = last_checkpoint;
            if (g)
                g->restarting_at_checkpoint = true;
            root->deactivate();
            if (g)
                g->restart_from_checkpoint();
            root->activate(false);
            if (g)
                g->restarting_at_checkpoint = false;
            restart_from_checkpoint = false;
            if (last >= 0)
                if (kdr_checkpoint_t* c = checkpoint(last)) {
                    c->trigger_children();
                    last_checkpoint = last - 1;
                    if (kelodrav_camera_t* camera = current_camera)
                        camera->state.previous_path_time = camera->state.path_time = c->path_time;
                }
        } else {
            root->deactivate();
            if (stage_swapped) {
                // The switch to the second scene deleted the first: the whole list loads again, and the
                // first scene begins when it activates.
                if (g)
                    g->restart_stage();
                stage_swapped = false;
                if (application)
                    application->pending_scene_index = application_t::switch_all;
                return;
            }
            root = first_scene_or(this);
            if (application)
                application->root_scene = root;
            if (g)
                g->restart_stage();
            root->activate(false);
            root->update_tree();
            if (root->is_kind_of(kelodrav_scene_t::static_class_index()))
                static_cast<kelodrav_scene_t*>(root)->update_spawned();
            return;
        }
    }

    // From here on the frame's code runs: a stage it would start is left out.
    const stage_work_scope_t work(this);
    world_held = frontend_holds_game();
    if (!world_held) {
        rewinding = snapshot_driver.can_rewind();
        if (rewinding)
            snapshot_driver.snapshot_tick();
        fire_grid.forget();
        entity_t::update_tree();
        kdr_sphere_sensor_t::test_all_pairs();
        destroy_shot_bullets();
        if (players_hurt_each_other)
            player_bullets_hit_players();
        if (kdr_bullet_controller_t* bullets = get_bullet_controller(); bullets && bullets->is_active())
            bullets->update();
        update_spawned();
        for (int32_t& frames : hit_frames)
            if (frames > 0)
                --frames;
        rewinding = snapshot_driver.can_rewind();
    }
    // The HUD goes before the save is submitted: its scripts may write what the save reads.
    if (entity_t* hud = hud_scene.get())
        hud->update_tree();
    if (!world_held && !rewinding) {
        // The save reads the tree beside the draw: every world matrix it or the draw asks for is made
        // now, so neither computes one (and writes its flags) while the other reads; what the draw and
        // the frontend may change of the generator and the run state is taken as it is now.
        refresh_world_matrices(*this);
        snapshot_driver.capture();
        // Recorded beside the draw by a worker, else by the next update's wait; without workers, here
        // and now. A worker is woken for it only when the last snapshot had room before that wait (a
        // draw that takes time): the headless device draws a frame in less time than a sleeping
        // worker's wake-up, and then the wait records it sooner (job_submit_for_wait).
        if (job_system_running()) {
            const job_t save{snapshot_job, loadsave, reinterpret_cast<uintptr_t>(&snapshot_driver), 0};
            if (snapshot_job_wakes_worker.load(std::memory_order_relaxed))
                job_submit(save, 0);
            else
                job_submit_for_wait(save);
        } else {
            snapshot_driver.tick_captured();
        }
    }
}

void kelodrav_scene_t::update_role_switch() {
    kelodrav_player_t* a = players[0];
    kelodrav_player_t* b = players[1];
    if (!a || !b || !kdr_global_data)
        return;
    const bool held_a = kdr_global_data->get_gamepad_bindings(a->pad_index)->is_role_switch_held();
    const bool held_b = kdr_global_data->get_gamepad_bindings(b->pad_index)->is_role_switch_held();
    if (play_active && role_switch_latch && held_a && held_b) {
        if (entity_t* s = b->find_by_name("role_switch_sound"); s && s->is_kind_of(sound_entity_t::static_class_index()))
            static_cast<sound_entity_t*>(s)->play({0.0f, 0.0f, 0.0f});
        role_switch_latch = false;
        std::swap(a->pad_index, b->pad_index);
        a->role_switch_highlight = b->role_switch_highlight = 1.0f;
    } else if (!held_a && !held_b) {
        role_switch_latch = true;
    }
}

void kelodrav_scene_t::update_time_scale() {
    if (rewinding) {
        const int32_t n = snapshot_frame_per_load();
        replay_speed = float((snapshot_driver.load_countdown() + 1) % n + 1);
        time_scale = replay_speed;
        return;
    }
    replay_speed = 1.0f;
    const float multiplier = kdr_global_data ? kdr_global_data->gamespeed_multiplier : 1.0f;
    // A held slow-down writes its factor every frame, after this step: the product starts from it.
    bool slowed = false;
    if (const kelodrav_player_t* p = players[0])
        if (const entity_t* g = p->gunner.get(); g && g->is_kind_of(kdr_slow_down_gunner_t::static_class_index()))
            slowed = static_cast<const kdr_gunner_t*>(g)->gunner_state == 1;
    if (is_versus_mode())
        time_scale = (slowed ? time_scale : 1.0f) * multiplier;
    else if (slowed)
        time_scale *= multiplier;
    else
        time_scale = (current_camera ? current_camera->game_speed : 1.0f) * multiplier;
}

void kelodrav_scene_t::update_swap_fade() {
    swap_fade = 0.0f;
    const float fade_time = kdr_global_data ? kdr_global_data->stage_swap_fadetime : 0.0f;
    auto smooth = [](float x) { return (3.0f - 2.0f * x) * x * x; };
    const kelodrav_camera_t* camera = current_camera;
    if (is_story_mode() && camera && camera->state.path_time < swap_path_time) {
        const float l = step_time() * camera->state.speed * 0.5f;
        if (l > 0.0f)
            swap_fade = smooth(std::clamp((camera->state.path_time - swap_path_time + l) / l, 0.0f, 1.0f));
    } else if (swap_fade_timer >= 0.0f && fade_time > 0.0f) {
        swap_fade = smooth(std::clamp(1.0f - swap_fade_timer / fade_time, 0.0f, 1.0f));
    }
}

void kelodrav_scene_t::update() {
    if (kdr_global_data)
        game_figures.final_score = kdr_global_data->score;
    // 1: a versus stage ends on its twentieth update.
    if (is_versus_mode() && versus_frame_counter < versus_frames && ++versus_frame_counter == versus_frames) {
        game_over = 1;
        game_over_wait = 0.0f;
    }
    // 2-4: bindings, the co-op role switch, a lost pad.
    if (kdr_global_data)
        kdr_global_data->update_control_bindings();
    if (is_coop_mode())
        update_role_switch();
    if (!controllers_ready() && game_screen)
        game_screen->OpenIngameMenu();
    // 5-6: the piano's frozen clock; the swap fade's timer.
    if (clock_frozen)
        play_active = primary_weapon_enabled = false;
    const float fade_time = kdr_global_data ? kdr_global_data->stage_swap_fadetime : 0.0f;
    if (stage_swapped && swap_fade_timer >= 0.0f && swap_fade_timer < fade_time)
        swap_fade_timer = std::min(swap_fade_timer + 1.0f / 60.0f, fade_time);
    // 7-9: targets, no bullets without play, the underwater effects.
    rebuild_targetable_enemies();
    if (!play_active || game_over == 1)
        if (kdr_bullet_controller_t* bullets = get_bullet_controller())
            bullets->cancel_all_bullets();
    switch_underwater_effects();
    // 10-13: time, script timers, the attract demo.
    update_time_scale();
    scaled_dt = step_time() * time_scale;
    stage_time += scaled_dt;
    if (application)
        application->time_scale = time_scale;
    run_script_timers();
    attract_step(attract_record, attract_cursor, players[0] ? get_pad(players[0]->pad_index) : nullptr,
                 visszajatszas != 0);
    // 14-19: the look.
    apply_render_settings();
    apply_slow_motion_look();
    apply_caustics();
    apply_vegetation();
    drive_keyframe_triggers();
    apply_bloom_drift();
    // 20-21.
    update_swap_fade();
    update_clock();
    age_time_changes();
}
