#pragma once
// The one engine object of the process. It starts and stops the engine, owns the loaded scene
// trees and the list of scenes to load next, switches scene lists between updates, runs the fixed
// update (exactly 1/60 s of game time per update), and carries what the renderer and the game
// share: view, light and post-processing settings, the GUI's virtual size, the render world and
// targets, the ocean, timing and the script host. The layers above reach it through `application`;
// the renderer and the GUI read their part of it through the records it holds (render_state_t,
// gui_state_t), and its update, scene switch and frame ask the layers above through application_hooks.
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "App/cursor.h"
#include "App/run_summary.h"
#include "App/script_host.h"
#include "Core/Math/matrix.h"
#include "Core/Math/vector.h"
#include "Core/timer.h"
#include "Gui/gui_state.h"
#include "Render/render_state.h"
#include "Render/resources.h"
#include "Render/vertexbuffer.h"

class entity_t;
namespace platform {
struct window_t;
class gpu_texture_t;
}
namespace qorrender {
class window_t;
}

class application_t : public render_state_t, public gui_state_t {
public:
    static constexpr uint32_t max_scenes = 4;
    static constexpr int32_t no_switch = -1;
    static constexpr int32_t switch_all = -2;

    // Everything empty, zero or null; render and GUI sizes 0, cinematic. init sets the rest.
    application_t();
    // Deletes what init and the switches left (normally nothing after shutdown).
    ~application_t();
    application_t(const application_t&) = delete;
    application_t& operator=(const application_t&) = delete;

    // Engine start-up: id map, class tree and workers; render device and resources; the render
    // package; input, sound and fonts; the script host (unless quit is already requested; a host
    // that cannot start is a fatal error: a message box, then the program ends); view settings.
    void init(platform::window_t* device_window, platform::window_t* input_window, bool input_flag);
    // One fixed step: input, profile and leaderboard work, a pending switch, game time, the root
    // scene's tree, the frontend. False asks the program to end.
    bool update();
    // Draws and presents one frame: the 3D scene through its passes, bloom, the composite into the
    // final image, the GUI overlay and the letterboxed copy into the back buffer. False when nothing
    // was presented (a requested skip, or the device frame could not begin). The window, camera
    // (camera to world) and projection default to the device's window, `view` and the frame's own
    // projection; the two numbers are not read.
    bool render_frame(uint32_t unused = 0, qorrender::window_t* window = nullptr, const float4x4* camera = nullptr,
                      const float4x4* projection = nullptr, uint32_t unused_too = 0);
    // The GUI scenes by ascending depth, the touch pointers and the fading mouse cursor.
    void draw_overlay();
    // Render target 0 := the final image, no depth-stencil surface; the arguments are not read.
    void bind_main_target(uint32_t unused = 0, uint32_t unused_too = 0);
    // Releases everything init started, in reverse order, noting the run's figures in `summary`.
    void shutdown();

    // Queues a switch to these scenes (paths without ".bson") at the next update: every one when
    // load_all is set, else the first. A list of more than four names is refused (nothing changes).
    void set_scene_list(const std::vector<std::string>& names, bool load_all);
    // Performs the pending switch: deletes the loaded trees, releases level-1 resources, loads
    // the pending name (or every name), activates the first and leaves the others loaded inactive.
    // A pending index at or past the name count switches nothing.
    void switch_scenes(bool notify_frontend);
    // The fast-forward control (space, or the active user's left shoulder) is held and the stage or
    // the credits allow fast-forward.
    bool is_fast_forward_held() const;
    // The internal render size: width (-1 keeps the current one; 0 releases the targets) and the
    // 7:3 shape. A forced width, multisample type (applied once) and shadow-map size count first;
    // a new width or shape (re)makes the render targets and the ocean textures and publishes the
    // render, half, shadow and GUI sizes.
    void set_resolution(int32_t width, bool cinematic_shape);
    // Looks the cursor textures up again after a switch.
    void setup_cursor();
    // The mouse cursor with pass `pass` of the cursor material, animated, faded by cursor_alpha.
    void draw_cursor(uint32_t pass);
    // Records finger `index` (0 to 15; others are ignored) on the back or front panel.
    void set_touch_pointer(bool back_panel, int32_t index, int32_t x, int32_t y, bool touching);
    // Both lists, back then front, when the finger texture exists.
    void draw_touch_pointers(uint32_t pass);
    // Animates and draws one list: a released finger holds for 16 frames, then fades.
    void update_touch_pointers(uint32_t pass, std::vector<touch_pointer_t>& list, bool back_panel);
    // One frame of a strip texture of n square frames as a quad in GUI pixels: the frame's top-left
    // corner lies at (x, y) minus the pivot (a fraction of the frame) times size x scale.
    void draw_sprite(uint32_t pass, vertexbuffer_t& buffer, const qor3d::texture_record_t* texture, int32_t n,
                     float x, float y, int32_t frame, float pivot_x, float pivot_y, float size, float scale,
                     const float4& colour);

    entity_t* root_scene = nullptr;
    entity_t* loading_overlay = nullptr; // updated by the program's loading tick while the logos run
    entity_t* logo_scene = nullptr;      // owned
    int32_t pending_scene_index = no_switch; // no_switch, switch_all, or 0..3: that name
    entity_t* scenes[max_scenes] = {};       // owned; null for a document that could not be loaded
    uint32_t scene_count = 0;
    script_host_t script_host;
    bool fast_forward_allowed = false;
    std::string scene_names[max_scenes];
    int32_t scene_name_count = 0;
    int32_t state = 1; // 0 ends the program at the next update
    bool report_unloaded_scenes = true; // a switch names a scene it could not load on standard error
    uint32_t updates_run = 0; // updates finished; during an update, that update's number
    int32_t render_width = 0;
    int32_t render_height = 0;
    float2 render_size;               // (render_width, render_height)
    float2 half_size;                 // (hw, hh): W / 2, and hw scaled by the shape, in integers
    int32_t multisample_type = 4;     // of the main colour and depth targets
    std::vector<touch_pointer_t> touch_pointers_front;
    std::vector<touch_pointer_t> touch_pointers_back;
    std::unique_ptr<vertexbuffer_t> cursor_sprite;
    float cursor_alpha = 0.0f;

    // The main camera's camera-to-world matrix and lens; the camera writes them.
    float4x4 view = float4x4::identity_matrix();
    float fov = 1.3962634f; // 80 degrees
    float stereo_eye_separation = 0.8f;
    float stereo_focus_distance = 40.0f;
    float fog_planes[2] = {0, 1};
    float volumetric_b = 0.0f;
    float volumetric_c = 0.0f;
    float4 light_color{1, 1, 1, 1};
    float4 ambient_color{0, 0, 0, 1};
    float caustics_scale = 0.005f;
    float caustics_strength = 0.0f;
    float caustics_phase = 0.0f;
    // Set by the game for its stage; null once their level goes.
    qor3d::texture_ref_t reflection_cube;
    qor3d::texture_ref_t caustics_texture;
    float mirror_min_size = 0.0f;
    int32_t final_filter_mode = 0;

    stopwatch_t frame_stopwatch;
    float frame_time = 0.0f;  // measured seconds between the last two updates
    float time_scale = 0.0f;  // the stage's, copied each update

    // Post-processing, driven by the post-constants entity.
    float grayscale_mode = 0.0f;
    float blur_strength = 1.0f;
    float image_saturation = 1.0f;
    float image_brightness = 1.0f;
    float blur_saturation = 1.0f;
    float blur_brightness = 1.0f;
    float4 post_color{1, 1, 1, 1};

    std::unique_ptr<vertexbuffer_t> fullscreen_triangle; // covers the screen in clip space
    run_summary_t summary; // filled by shutdown

    // The view and render settings (view, fog, light, shadows, bloom, post-processing) as the program
    // starts with them.
    void reset_view_settings();

private:
    // Every render target and ocean texture, in the order the set is torn down.
    void release_render_targets();
    void destroy_scene_trees();
    void destroy_overlay_trees();
};

// The shadow map's size the render targets take for an internal width (with no size forced): the
// smallest power of two at or above one and a half widths, at most `largest` (the device's largest
// texture).
int32_t shadow_size_for_width(int32_t width, int32_t largest);

// Set right after construction, cleared by the destructor. The application also points the records
// that the lower layers read of it (render_state, gui_state) at itself while it exists.
extern application_t* application;

// A handshake: the frontend and the HUD raise it; the next render draws nothing, lowers it and
// returns false.
extern uint8_t skip_next_render;

// Vertex format of the full-screen triangle: a 2-float position and a 2-float texture coordinate.
constexpr vertex_format_t fullscreen_triangle_format = 0x4202;
