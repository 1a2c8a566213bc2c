#pragma once
// The headless graphics device and the adapter object that makes it. Nothing is shown and nothing
// is rasterised: the device keeps every object with its contents, tracks every state, counts every
// call, counts draws per render target (and, while a test records, stores each draw with what was
// bound and the constants its shaders read), fills and copies 32-bit colour pixels for clear, colour
// fill and stretch (put off until something reads them: gpu_surface_t::settle), and can be lost.
// Calls the platform refuses (a number out of range, a state value outside its enumeration, an
// unbalanced scene, a draw outside one, a present inside one, a lock of a locked resource) return
// invalid-call and are counted; what the platform leaves undefined is counted as a misuse, by kind
// (gpu_misuse): as strict as the platform's debug runtime, so content faults show in tests.
//
// With KELODRAV_GPU_REPORT=FILE in the environment, the device's final release writes FILE: one JSON
// object with "frames_presented", "draw_calls", "objects_created" (since the device was made),
// "objects_alive" (device objects still held, the device's own bindings dropped), "device_losses",
// "resets" (those that succeeded), "display_modes" (presented_modes(): "width", "height", "windowed",
// "refresh_rate"),
// "targets" (the draws made into each render target 0, by its size and format, in order of first
// draw), "events" (the draws made inside each named event, below, in order of the event's first
// beginning), "refused_calls" and "misuses". KELODRAV_GPU_DRAW_WAIT_US=N makes every present wait N
// microseconds, as a real device's draw would (a measuring aid; see draw_wait_us).
//
// Named events are the profiler's markers of the platform (its begin and end event calls): the engine
// brackets a group of draws with a name, events nest, and a draw counts toward the innermost event
// open. They change nothing that is drawn.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Gpu/gpu_counters.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Platform/Gpu/gpu_types.h"

namespace platform {

class gpu_device_t;

// The adapter object: display modes, format and multisample support, device creation.
class gpu_t {
public:
    uint32_t add_ref();
    uint32_t release();

    uint32_t get_adapter_count() const { return 1; }
    // quality_levels (may be null) receives 1 on success.
    gpu_result check_device_multi_sample_type(uint32_t adapter, uint32_t device_type, uint32_t format,
                                              int32_t windowed, uint32_t type, uint32_t* quality_levels) const;
    uint32_t get_adapter_mode_count(uint32_t adapter, uint32_t format) const;
    gpu_result enum_adapter_modes(uint32_t adapter, uint32_t format, uint32_t index, gpu_display_mode_t* out) const;
    // Success means the format can be created with that usage and resource type.
    gpu_result check_device_format(uint32_t adapter, uint32_t device_type, uint32_t adapter_format, uint32_t usage,
                                   uint32_t resource_type, uint32_t check_format) const;
    gpu_result get_device_caps(uint32_t adapter, uint32_t device_type, gpu_caps_t* out) const;
    // A windowed presentation with a width or height of 0 takes the client size of the device window
    // (the focus window when none), written back into params.
    gpu_result create_device(uint32_t adapter, uint32_t device_type, window_t* focus_window, uint32_t behavior_flags,
                             gpu_present_parameters_t* params, gpu_device_t** out);

private:
    friend gpu_t* gpu_create(uint32_t sdk_version);
    gpu_t() = default;
    uint32_t references_ = 1;
};

// The adapter object, or null for a foreign version or an injected failure.
gpu_t* gpu_create(uint32_t sdk_version);

struct gpu_stream_t {
    gpu_vertex_buffer_t* buffer = nullptr;
    uint32_t offset = 0;
    uint32_t stride = 0;
};

// Everything the device holds bound or set. Bound objects hold a reference while bound.
struct gpu_device_state_t {
    uint32_t render_states[gpu_render_state_slots] = {};
    uint32_t sampler_states[gpu_sampler_stage_slots][gpu_sampler_state_slots] = {};
    gpu_base_texture_t* textures[gpu_sampler_stage_slots] = {};
    gpu_stream_t streams[gpu_max_streams] = {};
    gpu_index_buffer_t* indices = nullptr;
    gpu_vertex_declaration_t* declaration = nullptr;
    gpu_vertex_shader_t* vertex_shader = nullptr;
    gpu_pixel_shader_t* pixel_shader = nullptr;
    float vertex_constants[gpu_vertex_shader_float_registers][4] = {};
    float pixel_constants[gpu_pixel_shader_float_registers][4] = {};
    int32_t vertex_int_constants[gpu_shader_int_registers][4] = {};
    int32_t pixel_int_constants[gpu_shader_int_registers][4] = {};
    int32_t vertex_bool_constants[gpu_shader_bool_registers] = {}; // as set: 0 false, else true
    int32_t pixel_bool_constants[gpu_shader_bool_registers] = {};
    gpu_viewport_t viewport;
    rect_t scissor;
    gpu_surface_t* render_targets[gpu_max_render_targets] = {};
    gpu_surface_t* depth_stencil = nullptr;
};

// What was set to a new value since the backend last took it (gpu_device_t::take_changes), so that a
// backend carries out per draw only what changed: render states by number, sampler states by slot. A
// new device, and a reset, change everything.
struct gpu_state_changes_t {
    uint64_t render_states[(gpu_render_state_slots + 63) / 64] = {};
    uint32_t samplers = 0; // bit per slot (gpu_sampler_slot)

    bool render_state(uint32_t state) const { return render_states[state / 64] >> (state % 64) & 1; }
    void all() {
        for (uint64_t& word : render_states)
            word = ~uint64_t(0);
        samplers = (1u << gpu_sampler_stage_slots) - 1;
    }
};

// A float constant register a bound shader reads, with its value when the draw was made.
struct gpu_constant_value_t {
    bool pixel = false; // else the vertex shader's
    uint32_t reg = 0;
    float value[4] = {};
};

// One draw as a test recorded it; objects by id (0 for none).
struct gpu_draw_record_t {
    bool indexed = false;
    uint32_t primitive_type = 0;
    int32_t base_vertex = 0;
    uint32_t min_vertex_index = 0, num_vertices = 0;
    uint32_t start = 0; // start vertex, or start index when indexed
    uint32_t primitive_count = 0;
    std::array<uint64_t, gpu_sampler_stage_slots> textures{};
    struct stream_t {
        uint64_t buffer = 0;
        uint32_t offset = 0, stride = 0;
    };
    std::array<stream_t, gpu_max_streams> streams{};
    uint64_t indices = 0, declaration = 0, vertex_shader = 0, pixel_shader = 0;
    std::array<uint64_t, gpu_max_render_targets> render_targets{};
    uint64_t depth_stencil = 0;
    gpu_viewport_t viewport;
    rect_t scissor;
    std::array<uint32_t, gpu_render_state_slots> render_states{};
    // The constants in force, in the device's list (gpu_device_t::draw_constants): the registers the
    // vertex shader's constant table names, then the pixel shader's.
    uint32_t first_constant = 0, constant_count = 0;
};

// The draws made while one surface was render target 0; kept after the surface is gone.
struct gpu_target_draws_t {
    uint64_t surface = 0; // its id
    uint32_t width = 0, height = 0, format = 0;
    uint64_t draws = 0;
};

// A display mode the device presented in: the back buffer's size, windowed or full-screen, and the
// full-screen refresh rate (0 windowed).
struct gpu_presented_mode_t {
    uint32_t width = 0, height = 0;
    int32_t windowed = 0;
    uint32_t refresh_rate = 0;
    bool operator==(const gpu_presented_mode_t&) const = default;
};

// The draws made inside the events of one name.
struct gpu_event_draws_t {
    static constexpr size_t name_bytes = 48; // a longer name is cut, so the list never allocates per name
    char name[name_bytes] = {};
    uint64_t draws = 0;
};

// The documented default of a render state, and whether the number names one.
bool gpu_render_state_exists(uint32_t state);
uint32_t gpu_render_state_default(uint32_t state, bool auto_depth_stencil);
uint32_t gpu_sampler_state_default(uint32_t state);
// Whether a value lies in the enumeration of its state (states without one take any value). The
// maximum anisotropy is held against the adapter's capabilities.
bool gpu_render_state_value_valid(uint32_t state, uint32_t value);
bool gpu_sampler_state_value_valid(uint32_t state, uint32_t value);

class gpu_device_t {
public:
    uint32_t add_ref();
    // The final release unbinds everything and writes the report when KELODRAV_GPU_REPORT is set.
    uint32_t release();

    gpu_result get_device_caps(gpu_caps_t* out) const;

    // Frame and loss.
    gpu_result begin_scene();
    gpu_result end_scene();
    // Rectangles and a region only with the copy swap effect (refused otherwise, as the platform does):
    // the back buffer's source rectangle (null: whole) is shown stretched over the window's dest
    // rectangle (null: whole), the rest of the window keeping what it showed; the region is a hint and
    // changes nothing. Counts a frame on the window (the override, else the device window) unless the
    // device is lost, which answers device-lost; a window whose client size changed
    // (take_client_size_change) loses the device first. Refused inside a scene.
    gpu_result present(const rect_t* source, const rect_t* dest, window_t* override_window, const void* dirty_region);
    // ok; device-lost while lost; device-not-reset once the loss may be reset.
    gpu_result test_cooperative_level();
    // Refused while a default-pool object lives or the back buffer is held; else a new back buffer
    // (the client size for a windowed 0 x 0) and every state at its default.
    gpu_result reset(gpu_present_parameters_t* params);

    // Resources.
    gpu_result create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                              uint32_t pool, gpu_texture_t** out);
    gpu_result create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                   gpu_cube_texture_t** out);
    gpu_result create_volume_texture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                     uint32_t format, uint32_t pool, gpu_volume_texture_t** out);
    gpu_result create_render_target(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample,
                                    uint32_t multisample_quality, int32_t lockable, gpu_surface_t** out);
    gpu_result create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample,
                                            uint32_t multisample_quality, int32_t discard, gpu_surface_t** out);
    gpu_result create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                    gpu_vertex_buffer_t** out);
    gpu_result create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                   gpu_index_buffer_t** out);
    // elements end with gpu_decl_end (at most 64 before it).
    gpu_result create_vertex_declaration(const gpu_vertex_element_t* elements, gpu_vertex_declaration_t** out);
    // The code's size in bytes is given, so damaged code is refused without reading past it: the
    // version must be a vertex (pixel) shader of at most 3.0 and the code must end with the end token.
    gpu_result create_vertex_shader(const void* code, size_t size, gpu_vertex_shader_t** out);
    gpu_result create_pixel_shader(const void* code, size_t size, gpu_pixel_shader_t** out);

    // State.
    gpu_result set_render_state(uint32_t state, uint32_t value);
    gpu_result get_render_state(uint32_t state, uint32_t* value);
    gpu_result set_sampler_state(uint32_t stage, uint32_t type, uint32_t value);
    gpu_result get_sampler_state(uint32_t stage, uint32_t type, uint32_t* value);
    gpu_result set_texture(uint32_t stage, gpu_base_texture_t* texture);
    gpu_result set_stream_source(uint32_t stream, gpu_vertex_buffer_t* buffer, uint32_t offset, uint32_t stride);
    gpu_result set_indices(gpu_index_buffer_t* buffer);
    gpu_result set_vertex_declaration(gpu_vertex_declaration_t* declaration);
    gpu_result set_vertex_shader(gpu_vertex_shader_t* shader);
    gpu_result set_pixel_shader(gpu_pixel_shader_t* shader);
    gpu_result set_vertex_shader_constant_f(uint32_t start, const float* data, uint32_t count);
    gpu_result set_pixel_shader_constant_f(uint32_t start, const float* data, uint32_t count);
    // Integer registers take four integers each, boolean registers one each (0 false, else true). The
    // engine sets none; code read through loop counts and conditions does.
    gpu_result set_vertex_shader_constant_i(uint32_t start, const int32_t* data, uint32_t count);
    gpu_result set_pixel_shader_constant_i(uint32_t start, const int32_t* data, uint32_t count);
    gpu_result set_vertex_shader_constant_b(uint32_t start, const int32_t* data, uint32_t count);
    gpu_result set_pixel_shader_constant_b(uint32_t start, const int32_t* data, uint32_t count);
    // Must lie inside render target 0, depths within 0..1.
    gpu_result set_viewport(const gpu_viewport_t* viewport);
    gpu_result get_viewport(gpu_viewport_t* out);
    gpu_result set_scissor_rect(const rect_t* rect);
    gpu_result get_scissor_rect(rect_t* out);
    // Index 0 cannot be unbound; setting it makes the viewport and the scissor rectangle cover the new target.
    gpu_result set_render_target(uint32_t index, gpu_surface_t* surface);
    // Adds a reference for the caller; not-found when nothing is bound.
    gpu_result get_render_target(uint32_t index, gpu_surface_t** out);
    gpu_result set_depth_stencil_surface(gpu_surface_t* surface);
    gpu_result get_depth_stencil_surface(gpu_surface_t** out);

    // Drawing (inside a scene). Draws make no pixels; what they would read is checked (gpu_misuse).
    gpu_result draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count);
    gpu_result draw_indexed_primitive(uint32_t type, int32_t base_vertex, uint32_t min_vertex_index,
                                      uint32_t num_vertices, uint32_t start_index, uint32_t primitive_count);

    // The pair is made ready for the draws that will use it (a backend makes at once what it would
    // make at their first draw: an OpenGL backend links their program), so that a scene can pay for
    // its shaders while it loads rather than in play. Draws nothing and binds nothing; refused for a
    // missing shader.
    gpu_result prepare_shaders(gpu_vertex_shader_t* vertex, gpu_pixel_shader_t* pixel);

    // Pixels of 32-bit colour surfaces; other formats keep their bytes. The pixels are exact when read;
    // fills, and copies from a surface of one value, are done only then (counters().pixel_bytes).
    // rects null with count 0: the whole viewport. Clears are clipped to the viewport (and the scissor
    // rectangle while its test is on).
    gpu_result clear(uint32_t count, const rect_t* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil);
    // rect null: the whole surface. Only default-pool colour surfaces.
    gpu_result color_fill(gpu_surface_t* surface, const rect_t* rect, uint32_t color);
    // Rectangles null: whole surfaces. Filter none, point or linear; scaling allowed.
    gpu_result stretch_rect(gpu_surface_t* source, const rect_t* source_rect, gpu_surface_t* dest,
                            const rect_t* dest_rect, uint32_t filter);

    // What tests read and control.
    const gpu_device_state_t& state() const { return state_; }
    // What changed since the last take (gpu_state_changes_t); the backend's, which takes it at each draw.
    gpu_state_changes_t take_changes() {
        const gpu_state_changes_t taken = changes_;
        changes_ = {};
        return taken;
    }
    const gpu_counters_t& counters() const { return *counters_; }
    const gpu_present_parameters_t& present_parameters() const { return params_; }
    gpu_surface_t* back_buffer() const { return back_buffer_; }
    bool in_scene() const { return in_scene_; }
    // The next `presents_before` presents succeed; then the device is lost: present answers lost,
    // the cooperative test answers lost for `lost_tests` calls, then not-reset until a reset.
    void schedule_loss(uint32_t presents_before, uint32_t lost_tests);
    bool lost() const { return loss_ != loss_state::none; }
    // Draws are stored with their bindings while recording.
    void start_recording();
    void stop_recording();
    const std::vector<gpu_draw_record_t>& recorded_draws() const { return recorded_; }
    std::span<const gpu_constant_value_t> draw_constants(const gpu_draw_record_t& draw) const;
    // The value of a register the draw's shader read; null when it read none there.
    const float* draw_constant(const gpu_draw_record_t& draw, bool pixel, uint32_t reg) const;
    // Every surface drawn into as render target 0, in order of its first draw.
    const std::vector<gpu_target_draws_t>& target_draws() const { return target_draws_; }
    // The display modes the device presented in, in order: the one it was made with, then each one a
    // reset changed it to (a reset into the same mode adds nothing).
    const std::vector<gpu_presented_mode_t>& presented_modes() const { return presented_modes_; }
    // A stand-in for the time a real device takes to draw a frame, for measuring what runs beside the
    // draw: each successful present waits this long, the calling thread asleep. 0 (no wait) unless
    // KELODRAV_GPU_DRAW_WAIT_US gave a number when the device was made.
    uint32_t draw_wait_us = 0;
    // The time those waits took in all, sleep's overshoot included (nanoseconds).
    uint64_t draw_waited_ns = 0;

    // A named event begins (nested in those open) or the innermost one ends. Each answers the depth
    // the event had, from 0; -1 when nothing was done: past max_event_depth, an end without a begin.
    static constexpr uint32_t max_event_depth = 16;
    int32_t begin_event(const char* name);
    int32_t end_event();
    // Every event name begun, in order of its first beginning, with the draws made inside.
    const std::vector<gpu_event_draws_t>& event_draws() const { return event_draws_; }

    // The backend that carries out what this device accepts (the one installed when it was made);
    // null in a headless run.
    gpu_backend_t* backend() const { return backend_; }
    // The backend goes (set_gpu_backend): this device draws nothing more.
    void drop_backend(const gpu_backend_t* backend) {
        if (backend_ == backend)
            backend_ = nullptr;
    }

private:
    friend class gpu_t;
    friend struct gpu_image_access; // the image loaders create textures they fill at once
    gpu_device_t(gpu_t* adapter, window_t* focus_window, const gpu_present_parameters_t& params);
    ~gpu_device_t();

    enum class loss_state { none, lost, not_reset };

    gpu_result refuse();
    template <class T>
    gpu_result hand_out(T* object, T** out);
    gpu_result create_texture_filled(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                     uint32_t format, uint32_t pool, gpu_texture_t** out, bool zero_fill);
    gpu_result create_cube_texture_filled(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                          uint32_t pool, gpu_cube_texture_t** out, bool zero_fill);
    gpu_result create_volume_texture_filled(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                            uint32_t usage, uint32_t format, uint32_t pool,
                                            gpu_volume_texture_t** out, bool zero_fill);
    void apply_presentation(const gpu_present_parameters_t& params);
    void reset_states();
    void unbind_all();
    void release_implicit_surfaces();
    bool draw_extent_ok(int64_t first_vertex, uint32_t vertex_count) const;
    void check_draw(bool indexed, uint32_t index_count, int64_t first_vertex, uint32_t vertex_count,
                    uint32_t min_vertex_index, uint32_t start_index);
    void record_draw(bool indexed, uint32_t type, int32_t base_vertex, uint32_t min_index, uint32_t num_vertices,
                     uint32_t start, uint32_t count);
    void write_report() const;
    void count_target_draw();

    gpu_t* adapter_;
    window_t* focus_window_;
    gpu_backend_t* backend_ = gpu_backend();
    uint32_t references_ = 1;
    gpu_present_parameters_t params_;
    gpu_device_state_t state_;
    gpu_state_changes_t changes_;
    std::shared_ptr<gpu_counters_t> counters_;
    gpu_surface_t* back_buffer_ = nullptr;
    gpu_surface_t* auto_depth_ = nullptr;
    bool in_scene_ = false;
    loss_state loss_ = loss_state::none;
    int64_t presents_before_loss_ = -1; // -1: none scheduled
    uint32_t lost_tests_ = 0;
    uint32_t scheduled_lost_tests_ = 0;
    uint64_t objects_created_before_ = 0; // the process's creations before this device
    bool recording_ = false;
    std::vector<gpu_draw_record_t> recorded_;
    std::vector<gpu_constant_value_t> recorded_constants_;
    std::vector<gpu_target_draws_t> target_draws_;
    std::vector<gpu_presented_mode_t> presented_modes_;
    std::vector<gpu_event_draws_t> event_draws_; // room kept for 64 names at creation
    uint32_t event_stack_[max_event_depth] = {}; // the open events' places in event_draws_
    uint32_t event_depth_ = 0;
};

// Whether a presentation can be made: a windowed 0 x 0 takes the client size of the window; a
// full-screen size must be one of the adapter's modes. Fills the sizes in.
gpu_result gpu_complete_presentation(gpu_present_parameters_t& params, window_t* focus_window);

} // namespace platform
