// The stage's lifecycle: the HUD it loads, its activation (the start checkpoint or the stage-swap point),
// begin (a fresh play), stop, its deactivation as the current stage, and its three messages.
#include <algorithm>
#include <cstdio>
#include <string>

#include "App/application.h"
#include "App/application_hooks.h"
#include "App/run_summary.h"
#include "Core/job_system.h"
#include "Core/package.h"
#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_system.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/attract_demo.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/CameraTriggers/checkpoint.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/CameraTriggers/stage_flow_triggers.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/input.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"
#include "Sound/sound_entity.h"

namespace {

// Both path times at the point; the camera's view follows it at once.
void place_camera(float path_time) {
    if (kelodrav_camera_t* camera = current_camera) {
        camera->state.previous_path_time = camera->state.path_time = path_time;
        camera->update_view();
    }
}

// The ships of the tree (exact class) in pre-order; at most four are used.
int32_t collect_ships(entity_t* tree, kelodrav_player_t* (&ships)[4]) {
    int32_t n = 0;
    const uint32_t ship_class = kelodrav_player_t::static_class_index();
    for (entity_t* e = tree->next_in_tree(tree); e && n < 4; e = e->next_in_tree(tree))
        if (e->class_index() == ship_class)
            ships[n++] = static_cast<kelodrav_player_t*>(e);
    return n;
}

void set_pending(entity_t* e, bool on) {
    if (e)
        e->flags = on ? e->flags | entity_flag_pending : e->flags & ~entity_flag_pending;
}

// The last part of a scene path: "scenes/moneta_point" gives "moneta_point".
std::string stage_name_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void configure_typer(texttyper_t& typer, const float4& color) {
    const kdr_global_data_t& g = *kdr_global_data;
    typer.configure(false, g.texttyper_gamescreen_delay, g.texttyper_time_per_char,
                    g.texttyper_gamescreen_display_time, g.texttyper_gamescreen_fadeout_time);
    typer.set_color(color);
}

void queue_text(texttyper_t& typer, const kelodrav_scene_t::stage_text_t& text) {
    configure_typer(typer, text.color);
    for (const std::string* line : {&text.nulladik_sor, &text.elso_sor, &text.masodik_sor, &text.harmadik_sor})
        typer.add_line(*line);
}

bool inside_a_stage(const entity_t& e) {
    for (const entity_t* p = e.parent; p; p = p->parent)
        if (p->is_kind_of(kelodrav_scene_t::static_class_index()))
            return true;
    return false;
}

// One stage plays at a time, and one save job records the one snapshot store: a stage scene inside
// another (a document nesting one, a clone of one) would start, update and record from within the
// other's start or frame. It is left out for good, as an excluded entity is (clones copy that).
void leave_out(entity_t& stage) {
    if (stage.excluded)
        return;
    stage.excluded = 1;
    std::fprintf(stderr, "stage: a stage scene inside another stage is left out (one stage plays at a time)\n");
}

} // namespace

void kelodrav_scene_t::post_load() {
    scene_t::post_load();
    hud_scene.reset(load_scene("scenes/guiscene_ingame"));
}

void kelodrav_scene_t::activate(bool force) {
    if (inside_a_stage(*this) || (stage_at_work && stage_at_work != this))
        leave_out(*this);
    if (excluded)
        return;
    // Before anything starts: the ones in prototypes, which only their clones would start, too.
    for (entity_t* e = next_in_tree(this); e; e = e->next_in_tree(this))
        if (e->is_kind_of(static_class_index()))
            leave_out(*e);
    const stage_work_scope_t work(this);
    set_current_stage(this);
    set_current_camera(first_camera_of(this));
    scene_t::activate(force);
    if (!is_active()) {
        // Its document holds it back from starting (or it stopped while starting): it does not play.
        if (current_stage == this) {
            set_current_stage(nullptr);
            set_current_camera(nullptr);
        }
        return;
    }

    kdr_global_data_t* g = kdr_global_data;
    if (!stage_swapped && !(g && g->restarting_at_checkpoint)) {
        if (g)
            g->scene_t::on_activated();
        const int32_t start = g ? g->start_checkpoint : -1;
        // In story mode, and without checkpoints, only a start index given explicitly jumps; one past
        // the list jumps nowhere.
        if (!((is_story_mode() || checkpoint_count == 0) && start < 0))
            if (kdr_checkpoint_t* c = checkpoint(std::max(start, 0))) {
                c->trigger_children();
                place_camera(c->path_time);
            }
    }
    if (stage_swap_arrived) {
        place_camera(swap_path_time);
        entity_t* swap = find_by_class(kdr_stage_swap_trigger_t::static_class_index());
        if (swap && swap->parent && swap->parent->is_kind_of(kdr_checkpoint_t::static_class_index()))
            static_cast<kdr_checkpoint_t*>(swap->parent)->trigger_children();
    }
}

void kelodrav_scene_t::on_activated() {
    // No snapshot may be in flight while the store is reset; no package loads while a stage plays, so
    // the loader's rings give their pages back.
    job_group_wait(job_group_slot("loadsave"));
    package_release_ring_pages();
    snapshot_driver.bind(this);
    // 1-2: run flags, registries.
    killed_player = -1;
    role_switch_latch = true;
    clock_frozen = false;
    swap_fade_timer = stage_swap_arrived ? 0.0f : -1.0f;
    rewinding = false;
    snapshot_driver.reset_snapshots();
    enemies.clear();
    reserve_enemy_room();
    // The player fire's grid and its answers, for a pool's reserved records.
    fire_grid.reserve(kdr_bullet_system_t::reserved_bullets);
    fire_candidates.reserve(kdr_bullet_system_t::reserved_bullets);
    colliders.clear();
    script_timers.clear();
    script_timers.reserve(100);
    primary_weapon_enabled = true;
    piano_ready = true;

    // 3: the ships by mode. A stage document holds up to four: single or co-op player 0, co-op player 1,
    // versus player 0, versus player 1. Missing ones stay null and are not counted; outside two-player
    // play the second slot is not touched.
    kelodrav_player_t* ships[4] = {};
    collect_ships(this, ships);
    players[0] = ships[0];
    const bool two_players = is_coop_mode() || is_versus_mode();
    if (is_coop_mode()) {
        players[1] = ships[1];
        set_pending(players[1], true);
    } else if (is_versus_mode()) {
        set_pending(ships[0], false);
        players[0] = ships[2];
        players[1] = ships[3];
        set_pending(players[0], true);
        set_pending(players[1], true);
    }
    player_count = 0;
    for (int32_t i = 0; i < (two_players ? 2 : 1); ++i)
        if (players[i]) {
            players[i]->player_index = i;
            ++player_count;
            // A first search builds the ship's name index: a pick-up that looks up its label in play
            // allocates nothing.
            players[i]->find_by_name_hash(stringhash());
        }

    // 4-5: damage state, rumble, prototypes and the drop table.
    no_damage_state = 0;
    game_over = 0;
    if (input)
        input->stop_all_rumble();
    hit_frames[0] = hit_frames[1] = 0;
    find_powerup_prototypes();
    build_drop_table();

    // 6: triggers (the checkpoint list, swap point, keyframes and sounds listed), the current stage.
    const int32_t remembered_checkpoint = last_checkpoint;
    begin_stage_triggers();
    swap_fade = 0.0f;
    set_current_stage(this);
    restart_requested = false;
    restart_from_checkpoint = false;

    // 7-10: render state, caustics, attract demo. The stage begun for the attract demo replays the
    // content's record of it; no later stage does.
    reset_render_state();
    find_caustics_textures();
    attract_cursor = 0;
    if (const kdr_attract_record_t* demo = take_attract_demo_record()) {
        attract_record.copy_from(*demo);
        visszajatszas = 1;
    }

    // 11: outside story mode the voice-overs and subtitles stay off.
    if (!is_story_mode())
        for (const char* name : {"VOICEOVERS", "SUBTITLES"})
            set_pending(find_by_name(name), false);

    // 12-13: the HUD and the switches.
    entity_t* hud = hud_scene.get();
    if (hud)
        hud->activate(false);
    boss_hp_bar = entity_ref_t<entity_t>(hud ? hud->find_by_name("boss_hp_bar") : nullptr);
    secondary_weapon_enabled = gunner_enabled = true;
    primary_panel_enabled = secondary_panel_enabled = gunner_panel_enabled = timeleft_panel_enabled = true;
    hud_panel_flag = true;

    // 14: story mode starts without control; its start texts type on the HUD.
    if (is_story_mode()) {
        play_active = false;
        if (game_screen && hud && application && application->root_scene == this) {
            texttyper_t& typer = game_screen->typer;
            typer.reset();
            const kdr_global_data_t& g = *kdr_global_data;
            if (!g.restarting_at_checkpoint || remembered_checkpoint == -1) {
                if (!stage_swapped) {
                    queue_text(typer, palya_eleje_szoveg);
                } else if (g.story_stage == 7) {
                    queue_text(typer, palya_kozepe_szoveg);
                } else if (application->pending_scene_index == 1 && application->scene_name_count > 1) {
                    const auto& stages = g.stages;
                    const auto at = std::find(stages.begin(), stages.end(), application->scene_names[1]);
                    if (at != stages.end()) {
                        configure_typer(typer, {1.0f, 1.0f, 1.0f, 1.0f});
                        const std::string key = "introduction:" + stage_name_of(*at) + ":second:";
                        for (const char* n : {"0", "1", "2", "3"})
                            typer.add_line(key + n);
                    }
                }
            }
        }
    } else {
        play_active = true;
    }

    // 15-17: time, prototypes, the clock.
    time_scale = 1.0f;
    replay_speed = 1.0f;
    scaled_dt = 1.0f / 60.0f;
    begin_ship_stage();
    mesh_colliders.clear();
    stage_time = 0.0f;
    last_explosion_time = 0.0f;
    time_left = time_at_start = time_to_complete;
    time_changes_first = time_changes_end = 0;

    // 19-20: the game's sounds run; no clone is left from an earlier play.
    for (platform::audio_channel_group_t* group : {sound_groups.local_music, sound_groups.effect, sound_groups.voice})
        if (group)
            group->set_paused(false);
    reset_spawned();
    if (!stage_swapped && !stage_swap_arrived && !(kdr_global_data && kdr_global_data->restarting_at_checkpoint))
        ++game_figures.stages_started;
}

void kelodrav_scene_t::on_deactivated() {
    if (application)
        application->fast_forward_allowed = false;
    sound_loop_section_active = false;
    for (platform::audio_channel_group_t* group :
         {sound_groups.effect_code_nonplayer, sound_groups.effect_code_player, sound_groups.voice_code})
        if (group) {
            group->set_pitch(1.0f);
            group->set_mute(false);
        }
    stop_spawned();
    for (platform::audio_channel_group_t* group : {sound_groups.effect_code_nonplayer, sound_groups.effect_code_player,
                                                   sound_groups.music_code, sound_groups.voice_code})
        if (group)
            group->stop();
    if (entity_t* hud = hud_scene.get())
        hud->deactivate();
    for (platform::audio_channel_group_t* group :
         {sound_groups.master, sound_groups.music_code, sound_groups.effect_code_nonplayer,
          sound_groups.effect_code_player, sound_groups.voice_code})
        if (group)
            group->set_volume(1.0f);
    scene_t::on_deactivated();
}

void kelodrav_scene_t::deactivate() {
    // A switch or shutdown deletes the tree after this: the last snapshot must be done reading it.
    job_group_wait(job_group_slot("loadsave"));
    // One that is not playing (left out inside another) leaves the current stage as it is.
    if (!is_active())
        return;
    set_current_stage(this);
    set_current_camera(first_camera_of(this));
    scene_t::deactivate();
    set_current_stage(nullptr);
    set_current_camera(nullptr);
}

int kelodrav_scene_t::handle_message(const stringhash& message, message_params_t* params) {
    if (message == stringhash("achievement_boss_destroyed")) {
        stage_tracker().on_boss_destroyed();
    } else if (message == stringhash("controller vibration")) {
        float time = 0.0f, strength = 0.0f;
        if (params) {
            if (const json_value_t* v = params->find(stringhash("time")))
                read_float_value(*v, time);
            if (const json_value_t* v = params->find(stringhash("strength")))
                read_float_value(*v, strength);
        }
        if (players[0])
            players[0]->vibrate(time, strength);
    } else if (message == stringhash("kill_player")) {
        // The next update ends the run.
        time_left = 0.0f;
        if (kdr_global_data)
            kdr_global_data->extra_time = 0.0f;
    }
    return scene_t::handle_message(message, params);
}
