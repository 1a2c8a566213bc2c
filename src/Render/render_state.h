#pragma once
// What the renderer reads and writes of the one application object: the render world, the update's
// step and game time, the picture's shape, the shadow light and shadow settings, the water level, fog
// and bloom, the render queues and targets, and the ocean. The application holds it as its base, so
// application->render_world reads as before from above, and points render_state at itself while it
// exists; the renderer's entities and passes take it from there (or are handed it). Every value is
// written from the application's update, the frame and the entities on the main thread.
#include <cfloat>
#include <cstdint>

#include "Core/Math/vector.h"
#include "Render/ocean.h"
#include "Render/render_target.h"
#include "Render/render_targets.h"
#include "Render/render_world.h"

namespace platform {
class gpu_texture_t;
}

struct render_state_t {
    static constexpr uint32_t render_target_count = render_target_role::count;

    render_state_t() = default;
    render_state_t(const render_state_t&) = delete;
    render_state_t& operator=(const render_state_t&) = delete;
    // A record that goes while render_state points at it takes the pointer with it.
    ~render_state_t();


    render_world_t render_world;
    float step = 1.0f / 60.0f;
    float game_time = 0.0f; // 1/60 more per update
    bool cinematic = true;  // the 7:3 picture

    // The shadow light (a spot light when the position's w is above 0.5, else directional) and the
    // shadow map's settings.
    float4 shadow_light_position{1, 0, 0, 0};
    float4 shadow_light_direction{1, 0, 0, 0};
    float shadow_light_tan_half_angle = 1.0f;
    int32_t shadow_map_size = 2048; // S: the shadow map is S x S
    int32_t shadow_type = 2;
    float shadow_planes[3] = {0, 650, 800};
    float shadow_min_size = 0.0f;
    float mirror_level = FLT_MAX; // FLT_MAX: no mirror pass
    // Fog; its colour is also the frame's clear colour.
    float4 fog_color{1, 1, 1, 0};
    float bloom_exposure = 1.0f;
    float bloom_intensity = 1.0f;

    render_queue_t render_queues[4]; // lights, main, shadow, reflection
    // Indexed by render_target_role: five single targets, then arrays of 2, 2, 2, 3, 3 and 2.
    qorrender::render_target_t render_targets[render_target_count];

    ocean_spectrum_t ocean;
    ocean_parameters_t ocean_parameters;
    // The heights of the last finished step, by row, copied on the main thread after the frame's wait:
    // the job owns `ocean.heights` while the stage updates, and actors that bob read this copy.
    float ocean_heights[ocean_spectrum_t::cells] = {};
    float ocean_grid_density = 1.0f; // height cells per world unit
    // Three sets of 64 x 64 ocean heights (R32F) and normals (A8R8G8B8), made and released with the
    // targets; the frame uploads each step into the next set.
    platform::gpu_texture_t* ocean_height_textures[3] = {};
    platform::gpu_texture_t* ocean_normal_textures[3] = {};
    int32_t ocean_set_index = 1;
};

// The application's record while it exists; null otherwise.
extern render_state_t* render_state;

// 1 while the program's loading tick renders (the logo screen over a loading package): the ocean
// does not step then. The loading tick writes it.
extern uint8_t loading_tick_active;
