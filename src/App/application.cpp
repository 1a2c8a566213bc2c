#include "App/application.h"

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/job_system.h"
#include "Render/device.h"

application_t* application = nullptr;

application_t::application_t() = default;

application_t::~application_t() {
    if (application == this)
        application = nullptr;
}

void application_t::init(platform::window_t* device_window, platform::window_t*, bool) {
    pending_scene_index = -1;
    root_scene = nullptr;
    scene_count = 0;
    state = 1;
    fast_forward_allowed = false;
    entity_id_map_reserve_zero();
    link_class_tree();
    job_system_start(0x7FFFFFFF);
    qorrender::device_init(device_window);
    loading_overlay = nullptr;
    logo_scene = nullptr;
    game_time = 0.0f;
}

// Temporary: the scene switch comes with the application itself; a queued list is taken as done.
bool application_t::update() {
    if (state == 1) {
        if (pending_scene_index != -1)
            pending_scene_index = -1;
        frame_time = frame_stopwatch.elapsed_seconds_f();
        frame_stopwatch.reset();
        step = 1.0f / 60.0f;
        game_time += step;
    }
    bool keep_running = state != 0;
    state = 1;
    return keep_running;
}

void application_t::shutdown() {
    for (uint32_t i = 0; i < scene_count; ++i) {
        if (scenes[i]) {
            scenes[i]->deactivate();
            destroy_tree(scenes[i]);
            scenes[i] = nullptr;
        }
    }
    scene_count = 0;
    root_scene = nullptr;
    for (entity_t** owned : {&loading_overlay, &logo_scene}) {
        if (*owned) {
            (*owned)->deactivate();
            destroy_tree(*owned);
            *owned = nullptr;
        }
    }
    qorrender::device_shutdown();
    job_system_shutdown();
}

void application_t::set_scene_list(const std::vector<std::string>& names, bool load_all) {
    scene_name_count = 0;
    for (const std::string& name : names) {
        if (uint32_t(scene_name_count) == max_scenes)
            break;
        scene_names[scene_name_count++] = name;
    }
    pending_scene_index = load_all ? -2 : 0;
}

// Temporary: the logo sequence and the data package come with the application itself.
void application_t::run_logos() {}

// Temporary: input comes with the application itself.
bool application_t::is_fast_forward_held() const { return false; }
