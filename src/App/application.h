#pragma once
// The one engine object of the process: it starts and stops the engine, owns the loaded scene
// trees and the list of scenes to load next, and runs the fixed 1/60 s update. Only what the
// program entry drives exists yet; the scene switch, the logo sequence and the renderer's state
// come with the application itself.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/vector.h"
#include "Core/timer.h"

class entity_t;
namespace platform {
struct window_t;
}

class application_t {
public:
    static constexpr uint32_t max_scenes = 4;

    application_t();
    ~application_t();
    application_t(const application_t&) = delete;
    application_t& operator=(const application_t&) = delete;

    // Engine start-up: the id map, the class tree, the job workers, the render device.
    void init(platform::window_t* device_window, platform::window_t* input_window, bool input_flag);
    // One fixed step; false asks the program to end.
    bool update();
    // Draws and presents one frame; false when nothing was presented.
    bool render_frame();
    // Releases everything init started, in reverse order.
    void shutdown();

    // Queues a switch to these scenes (at most four) at the next update: all of them when
    // load_all is set, else the first.
    void set_scene_list(const std::vector<std::string>& names, bool load_all);
    // Shows the logo scene while the game data loads.
    void run_logos();
    // The fast-forward control is held and fast-forward is allowed.
    bool is_fast_forward_held() const;

    entity_t* root_scene = nullptr;
    entity_t* loading_overlay = nullptr;
    entity_t* logo_scene = nullptr; // owned
    int32_t pending_scene_index = -1; // -1 none, -2 every name, 0..3 that name
    entity_t* scenes[max_scenes] = {};
    uint32_t scene_count = 0;
    bool fast_forward_allowed = false;
    std::string scene_names[max_scenes];
    int32_t scene_name_count = 0;
    int32_t state = 1; // 0 ends the program at the next update
    stopwatch_t frame_stopwatch;
    float step = 1.0f / 60.0f;
    float frame_time = 0.0f;
    float game_time = 0.0f;
    // Render settings. The fog colour is also the frame's clear colour.
    float4 fog_color{1, 1, 1, 0};
    float bloom_exposure = 1.0f;
    float bloom_intensity = 1.0f;
};

// Set right after construction, cleared by the destructor.
extern application_t* application;
