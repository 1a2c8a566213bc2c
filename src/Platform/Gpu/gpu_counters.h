#pragma once
// What the graphics device counts: every operation, the calls it refuses and what it counts as a
// misuse, by kind. Objects count their locks, refusals and misuses into their device's counters.
#include <cstdint>
#include <string>

namespace platform {

// What a draw (or lock) does that the platform leaves undefined. A draw counts each kind once.
enum class gpu_misuse : uint8_t {
    vertex_range,   // a bound vertex buffer ends before the vertices the draw reads
    index_buffer,   // the indices pass the end of the bound index buffer
    index_values,   // an index leaves [min_vertex_index, min_vertex_index + num_vertices)
    no_declaration, // no vertex declaration is bound
    unbound_stream, // the declaration reads a stream that has no buffer
    missing_input,  // the vertex shader reads an input semantic the declaration lacks
    sampled_target, // a sampled texture is also a bound render target or depth surface
    sampled_locked, // a sampled texture is locked
    locked_buffer,  // a vertex or index buffer the draw reads is locked
    target_sizes,   // render targets of different sizes, or a depth surface smaller than target 0
    overwrite,      // a no-overwrite lock over bytes written since the last discard
};
constexpr int gpu_misuse_count = 11;
const char* gpu_misuse_name(gpu_misuse kind);

// Every operation's count, and the refusals and misuses.
struct gpu_counters_t {
    uint64_t begin_scene = 0, end_scene = 0, present = 0, frames_presented = 0;
    uint64_t test_cooperative_level = 0, reset = 0, device_losses = 0;
    uint64_t create_texture = 0, create_cube_texture = 0, create_volume_texture = 0, create_render_target = 0,
             create_depth_stencil_surface = 0, create_vertex_buffer = 0, create_index_buffer = 0,
             create_vertex_declaration = 0, create_vertex_shader = 0, create_pixel_shader = 0;
    uint64_t set_render_state = 0, set_sampler_state = 0, set_texture = 0, set_stream_source = 0, set_indices = 0,
             set_vertex_declaration = 0, set_vertex_shader = 0, set_pixel_shader = 0,
             set_vertex_shader_constant_f = 0, set_pixel_shader_constant_f = 0, set_shader_constant_i = 0,
             set_shader_constant_b = 0, set_viewport = 0,
             set_scissor_rect = 0, set_render_target = 0, set_depth_stencil_surface = 0;
    uint64_t get_render_state = 0, get_sampler_state = 0, get_viewport = 0, get_scissor_rect = 0,
             get_render_target = 0, get_depth_stencil_surface = 0;
    uint64_t draw_primitive = 0, draw_indexed_primitive = 0, primitives = 0;
    uint64_t prepare_shaders = 0;
    uint64_t clear = 0, color_fill = 0, stretch_rect = 0;
    uint64_t locks = 0;
    // Bytes of surface memory the clears, colour fills and copies wrote. The work is put off until
    // the pixels are read (a lock, bits(), pixel(), a copy from a surface that is not uniform), so a
    // frame nobody reads writes none.
    uint64_t pixel_bytes = 0;
    uint64_t refused = 0; // calls answered with invalid-call
    uint64_t misuses = 0; // every kind together
    uint64_t misuse_kinds[gpu_misuse_count] = {};

    uint64_t draw_calls() const { return draw_primitive + draw_indexed_primitive; }
    void count(gpu_misuse kind) {
        ++misuses;
        ++misuse_kinds[int(kind)];
    }
    // The kinds seen, by name with their counts ("index_values 2, sampled_target 1"); empty for none.
    std::string misuse_summary() const;
};

} // namespace platform
