#include "App/application.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "App/application_hooks.h"
#include "App/scene_report.h"
#include "Core/deferred_deletion.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/job_system.h"
#include "Core/package.h"
#include "Core/process_flags.h"
#include "Gui/font.h"
#include "Gui/frontend_state.h"
#include "Gui/input.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Input/input_script.h"
#include "Platform/Input/pad_script.h"
#include "Platform/System/process.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/state_cache.h"
#include "Sound/sound.h"

application_t* application = nullptr;
application_hooks_t application_hooks;
uint8_t frontend_stage_starting = 0;
uint8_t stage_swap_arrived = 0;

application_t::application_t() {
    render_state = this;
    gui_state = this;
}

application_t::~application_t() {
    destroy_scene_trees();
    destroy_overlay_trees();
    release_render_targets();
    qorrender::reset_state_cache();
    if (application == this)
        application = nullptr;
}

void application_t::init(platform::window_t* device_window, platform::window_t* input_window, bool input_flag) {
    pending_scene_index = no_switch;
    root_scene = nullptr;
    scene_count = 0;
    state = 1;
    fast_forward_allowed = false;
    game_figures = {};
    snapshots_saved.store(0);

    entity_id_map_reserve_zero();
    link_class_tree();
    job_system_start(0x7FFFFFFF);

    // Without a device every resource would be made on nothing: as fatal as a device that cannot
    // be created.
    if (!qorrender::device_init(device_window))
        qorrender::report_device_failure();
    qor3d::resources_init("render");
    set_resolution(qorrender::back_buffer_width(), false);

    loading_overlay = nullptr;
    logo_scene = nullptr;

    package_load("render.bin", 0, nullptr, nullptr, 0.0f);

    create_input(input_window, input_flag);
    sound_system_init(device_window);
    font_system_init();

    // A declaration the engine refuses leaves no usable script interface: the program cannot run.
    if (!quit_requested.load() && !script_host.init()) {
        platform::show_message_box(script_host.startup_error.c_str(), "ERROR");
        quit_requested.store(true);
    }

    reset_view_settings();

    // One triangle whose inner part covers clip space -1..1; u = (x + 1) / 2, v = (1 - y) / 2.
    static constexpr float triangle[3][4] = {{-3, 3, -1, -1}, {7, 3, 4, -1}, {-3, -7, -1, 4}};
    fullscreen_triangle = std::make_unique<vertexbuffer_t>(3, fullscreen_triangle_format);
    if (uint8_t* bytes = fullscreen_triangle->lock(sizeof triangle)) {
        std::memcpy(bytes, triangle, sizeof triangle);
        fullscreen_triangle->unlock();
    }
}

void application_t::reset_view_settings() {
    view = float4x4::identity_matrix();
    fog_color = {1, 1, 1, 0};
    fog_planes[0] = 0;
    fog_planes[1] = 1;
    volumetric_b = volumetric_c = 0;
    shadow_light_position = shadow_light_direction = {1, 0, 0, 0};
    fov = 1.3962634f;
    stereo_eye_separation = 0.8f;
    stereo_focus_distance = 40.0f;
    shadow_light_tan_half_angle = float(std::tan(std::numbers::pi / 4.0));
    mirror_level = FLT_MAX;
    bloom_exposure = bloom_intensity = 1.0f;
    caustics_scale = 0.005f;
    caustics_strength = 0.0f;
    light_color = {1, 1, 1, 1};
    ambient_color = {0, 0, 0, 1};
    game_time = 0.0f;
    time_scale = 0.0f;
    grayscale_mode = 0.0f;
    blur_strength = image_saturation = image_brightness = blur_saturation = blur_brightness = 1.0f;
    post_color = {1, 1, 1, 1};
    reflection_cube.clear();
    caustics_texture.clear();
    shadow_type = 2;
    shadow_planes[0] = 0;
    shadow_planes[1] = 650;
    shadow_planes[2] = 800;
    shadow_min_size = mirror_min_size = 0.0f;
    final_filter_mode = 0;
}

bool application_t::update() {
    // Scripted input (headless runs) acts before the poll that reads it.
    platform::input_script_apply(updates_run);
    // A played pad script ends the run as a closed window would; the frame limit only bounds a hang.
    if (platform::pad_script_apply(updates_run))
        platform::post_quit_message(0);
    if (input)
        input->poll();
    if (application_hooks.update_services)
        application_hooks.update_services();

    const bool stepping = state == 1;
    if (stepping) {
        if (pending_scene_index != no_switch) {
            switch_scenes(false);
            if (quit_requested.load())
                return false;
            if (application_hooks.start_frontend)
                application_hooks.start_frontend();
        }
        frame_time = frame_stopwatch.elapsed_seconds_f();
        frame_stopwatch.reset();
        step = 1.0f / 60.0f;
        game_time += step;
    }
    {
        // The frame's entity code: what it asks to delete goes once all of it has returned.
        entity_update_scope_t scope;
        if (stepping && root_scene)
            root_scene->update_tree();
        if (application_hooks.update_frontend)
            application_hooks.update_frontend();
    }

    const bool keep_running = state != 0;
    state = 1;
    ++updates_run;
    return keep_running;
}

// What a scene's stop asked to delete (a stage's clones) goes before the tree it came from, which its
// deletion may still name.
void application_t::destroy_scene_trees() {
    for (uint32_t i = 0; i < scene_count; ++i) {
        if (scenes[i]) {
            scenes[i]->deactivate();
            destroy_queued_trees();
            destroy_tree(scenes[i]);
            scenes[i] = nullptr;
        }
    }
    scene_count = 0;
    root_scene = nullptr;
}

void application_t::destroy_overlay_trees() {
    // While the logos show, the overlay is the logo scene itself: one tree, deleted once.
    if (loading_overlay == logo_scene)
        loading_overlay = nullptr;
    for (entity_t** owned : {&loading_overlay, &logo_scene}) {
        if (*owned) {
            (*owned)->deactivate();
            destroy_queued_trees();
            destroy_tree(*owned);
            *owned = nullptr;
        }
    }
}

void application_t::shutdown() {
    set_resolution(0, false);
    fullscreen_triangle.reset();

    write_scene_report(*this);
    summary = run_summary_t{};
    summary.scene_roots = count_scene_roots(*this);
    destroy_scene_trees();
    destroy_overlay_trees();

    script_host.shutdown();

    font_system_shutdown();
    if (const platform::audio_system_t* audio = sound_audio_system())
        summary.sounds_made = audio->counters().sounds_created;
    sound_system_shutdown();
    qor3d::resources_shutdown();
    if (const platform::gpu_device_t* d = qorrender::device()) {
        const platform::gpu_counters_t& c = d->counters();
        summary.frames_presented = c.frames_presented;
        summary.draws = c.draw_calls();
        summary.refused_calls = c.refused;
        summary.misuses = c.misuses;
    }
    qorrender::device_shutdown();
    summary.objects_alive = platform::gpu_census_total();
    job_system_shutdown();
    // The workers are done: every snapshot job has counted its save.
    summary.game = game_figures;
    summary.game.snapshots_saved = snapshots_saved.load();
    destroy_input();
}

void application_t::set_scene_list(const std::vector<std::string>& names, bool load_all) {
    // A longer list has no room; keeping the old one whole beats loading a cut one.
    if (names.size() > max_scenes)
        return;
    scene_name_count = 0;
    for (const std::string& name : names)
        scene_names[scene_name_count++] = name;
    pending_scene_index = load_all ? switch_all : 0;
}

bool application_t::is_fast_forward_held() const {
    const bool held = get_pad(-2)->button_value(8) > 0.0f || (input && input->keyboard.key_down(57));
    return held && (fast_forward_allowed || (frontend_state && frontend_state->credits_active));
}
