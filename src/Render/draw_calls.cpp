/*
 * Turns pending state into device calls and issues the draws. draw and draw_indexed commit the
 * dirty state first, drop the draw when the declaration cannot feed the vertex shader, and then go
 * through draw_views for two-view mode. commit_state works from state_dirty_flags and the current
 * shader variants, gathering constants in a staging array for each shader kind so that one upload
 * covers a variant's whole register span. draw_quads is a draw_indexed over the shared quad
 * indices.
 */
#include "Render/draw_calls.h"

#include <algorithm>
#include <cstring>

#include "Platform/Gpu/gpu_device.h"
#include "Render/block_setters.h"
#include "Render/device.h"
#include "Render/device_calls.h"
#include "Render/quad_indices.h"
#include "Render/shader_constants.h"
#include "Render/shader_variant.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"

namespace qorrender {
namespace {

// Whether the bound declaration supplies every input of the current vertex shader.
bool inputs_supplied = true;

// The shader registers as last uploaded, indexed by shader register.
float4 vertex_staging[platform::gpu_vertex_shader_float_registers];
// Both arrays keep their contents between commits. A register inside an uploaded span that no
// range covers is sent with the value staged there last.
float4 pixel_staging[platform::gpu_pixel_shader_float_registers];

// Copies the variant's ranges from the global registers into the staging file and returns the span
// to upload, clipped to the file; ranges outside either are skipped or cut short.
struct span_t {
    uint32_t first = 0, count = 0;
};
span_t stage_constants(const shader_variant_t& variant, float4* staging, uint32_t file_registers) {
    if (variant.constant_ranges.empty())
        return {};
    for (const constant_range_t& range : variant.constant_ranges) {
        // Checking the starts first keeps the unsigned subtractions below from wrapping. In a file
        // of 256 registers, a range of 4 starting at shader register 254 is then cut to 2.
        if (range.global_register >= constant_register_count || range.shader_register >= file_registers)
            continue;
        const uint32_t count = std::min({range.count, constant_register_count - range.global_register,
                                         file_registers - range.shader_register});
        if (const float4* source = constant_register(range.global_register, count))
            std::memcpy(&staging[range.shader_register], source, size_t(count) * sizeof(float4));
    }
    if (variant.first_register >= file_registers)
        return {};
    return {variant.first_register, std::min(variant.register_count, file_registers - variant.first_register)};
}

// The draw, twice into the two views when two-view mode is on, then once as asked.
template <class Draw>
void draw_views(platform::gpu_device_t& d, Draw&& draw_once) {
    // The width is 0 until set_two_view_params has run, so switching the mode on alone does not
    // draw into empty viewports.
    const two_view_t& t = two_view();
    if (t.enabled && t.width != 0) {
        trace_device_call(device_call::viewport, t.left_viewport.x, t.left_viewport.width);
        d.set_viewport(&t.left_viewport);
        if (t.matrices_valid) {
            trace_device_call(device_call::vertex_constants, 0, 4);
            // Goes straight to registers 0 to 3 of the device, past the global registers and the
            // staging array, so neither holds the view's matrix.
            d.set_vertex_shader_constant_f(0, &t.left_view_projection.m[0][0], 4);
        }
        draw_once();
        trace_device_call(device_call::viewport, t.right_viewport.x, t.right_viewport.width);
        d.set_viewport(&t.right_viewport);
        if (t.matrices_valid) {
            trace_device_call(device_call::vertex_constants, 0, 4);
            d.set_vertex_shader_constant_f(0, &t.right_view_projection.m[0][0], 4);
        }
    }
    // With two views this is the right view's draw, making two in all; otherwise it is the only
    // one. The right viewport and matrix remain set on the device afterwards.
    draw_once();
}

} // namespace

void commit_state() {
    platform::gpu_device_t* d = device();
    if (!d)
        return;
    // Without a device the function has already returned, so the flags stay set and the state is
    // committed once there is one.
    const uint32_t dirty = state_dirty_flags;
    const vertex_shader_variant_t* vertex = current_vertex_variant();
    const pixel_shader_variant_t* pixel = current_pixel_variant();

    if (dirty & state_dirty::textures_samplers) {
        if (pixel)
            apply_sampler_bindings(*pixel, 0);
        if (vertex)
            apply_sampler_bindings(*vertex, platform::gpu_vertex_texture_sampler0);
    }

    // With a vertex shader and an unchanged declaration neither branch runs, and the earlier
    // verdict stands.
    if ((dirty & state_dirty::vertex_declaration) && vertex)
        inputs_supplied = commit_vertex_declaration(vertex->input_mask) && !vertex->unsupplied_input;
    else if (!vertex)
        inputs_supplied = true; // no vertex shader of the cache's: the caller's own declaration

    // Shaders and constants share one flag, so changing a constant also sets the shaders again and
    // uploads the full span.
    if (dirty & state_dirty::shaders_constants) {
        if (vertex) {
            trace_device_call(device_call::vertex_shader, 0, vertex->shader.get() != nullptr);
            d->set_vertex_shader(vertex->shader.get());
        }
        if (pixel) {
            trace_device_call(device_call::pixel_shader, 0, pixel->shader.get() != nullptr);
            d->set_pixel_shader(pixel->shader.get());
        }
        if (vertex) {
            const span_t s = stage_constants(*vertex, vertex_staging, platform::gpu_vertex_shader_float_registers);
            if (s.count) {
                trace_device_call(device_call::vertex_constants, s.first, s.count);
                d->set_vertex_shader_constant_f(s.first, &vertex_staging[s.first].x, s.count);
            }
        }
        if (pixel) {
            const span_t s = stage_constants(*pixel, pixel_staging, platform::gpu_pixel_shader_float_registers);
            if (s.count) {
                trace_device_call(device_call::pixel_constants, s.first, s.count);
                d->set_pixel_shader_constant_f(s.first, &pixel_staging[s.first].x, s.count);
            }
        }
    }
    // Cleared even if the caller then drops the draw; inputs_supplied carries the verdict on to
    // later draws.
    state_dirty_flags = 0;
}

void draw(uint32_t primitive_type, uint32_t start_vertex, uint32_t primitive_count) {
    platform::gpu_device_t* d = device();
    if (primitive_count == 0 || !d)
        return;
    commit_state();
    // Tested after the commit, because the commit is what brings the verdict up to date.
    if (!inputs_supplied)
        return;
    draw_views(*d, [&] {
        trace_device_call(device_call::draw, primitive_type, primitive_count);
        d->draw_primitive(primitive_type, start_vertex, primitive_count);
    });
}

void draw_indexed(uint32_t primitive_type, int32_t base_vertex, uint32_t min_vertex_index, uint32_t vertex_count,
                  uint32_t start_index, uint32_t primitive_count) {
    platform::gpu_device_t* d = device();
    if (primitive_count == 0 || !d)
        return;
    commit_state();
    if (!inputs_supplied)
        return;
    draw_views(*d, [&] {
        trace_device_call(device_call::draw_indexed, primitive_type, primitive_count, vertex_count);
        d->draw_indexed_primitive(primitive_type, base_vertex, min_vertex_index, vertex_count, start_index,
                                  primitive_count);
    });
}

uint32_t draw_quads(uint32_t quad_count) {
    // The shared index buffer covers quad_index_quads quads. A larger request is refused whole,
    // not cut short, and the 0 returned tells the caller so.
    if (quad_count == 0 || quad_count > quad_index_quads)
        return 0;
    const indexbuffer_t* quads = quad_indexbuffer();
    if (!quads || !device())
        return 0;
    set_index_buffer(quads);
    // Each quad has 4 vertices and 2 triangles, so 10 quads use 40 vertices and 20 triangles.
    // Vertices are read from the start of the bound stream, and the quad indices stay bound
    // afterwards.
    draw_indexed(platform::gpu_pt::triangle_list, 0, 0, quad_count * 4, 0, quad_count * 2);
    return quad_count;
}

// Events nest on the device, so each begin needs its end_draw_event. Without a device both do
// nothing.
void begin_draw_event(const char* name) {
    if (platform::gpu_device_t* d = device())
        d->begin_event(name);
}

void end_draw_event() {
    if (platform::gpu_device_t* d = device())
        d->end_event();
}

} // namespace qorrender
