/*
 * Picks the current vertex and pixel shader variants and drops what is cached about device
 * bindings. Choosing a variant makes no device call: it stores a pointer and raises bits in
 * state_dirty_flags for the next commit. A vertex variant also writes its signature into the
 * layout key in vertex_streams, from which the declaration is later built.
 */
#include "Render/state_cache.h"

#include "Platform/Gpu/gpu_device.h"
#include "Render/block_setters.h"
#include "Render/device.h"
#include "Render/device_calls.h"
#include "Render/shader_constants.h"
#include "Render/shader_variant.h"
#include "Render/vertex_streams.h"

namespace qorrender {

uint32_t state_dirty_flags = state_dirty::all;
int32_t vertex_shader_variant_index = 0;
int32_t pixel_shader_variant_index = 0;
std::vector<device_call_record_t>* device_call_trace = nullptr;

namespace {

const vertex_shader_variant_t* vertex_variant = nullptr;
const pixel_shader_variant_t* pixel_variant = nullptr;

// The unsigned cast keeps a negative index inside the array: with 64 variants, -1 becomes 63 and
// 64 becomes 0.
uint32_t variant_slot(int32_t index) { return uint32_t(index) % shader_variant_count; }

} // namespace

void set_vertex_shader(const vertex_shader_t* shader) {
    const vertex_shader_variant_t* variant =
        shader ? &shader->variants[variant_slot(vertex_shader_variant_index)] : nullptr;
    // Compares variants, not shaders, so the same shader under a new index still counts as a
    // change. A new index has no effect until the shader is set again.
    if (variant == vertex_variant)
        return;
    vertex_variant = variant;
    if (variant) {
        // The signature fills bits 56 to 63 and the element codes below stay. The uint8_t cast
        // stops a negative id from spreading sign bits over them.
        const uint64_t signature = uint64_t(uint8_t(variant->signature_id)) << 56;
        vertex_streams.layout_key = (vertex_streams.layout_key & ~(uint64_t(0xFF) << 56)) | signature;
    }
    state_dirty_flags |= state_dirty::all;
}

void set_pixel_shader(const pixel_shader_t* shader) {
    const pixel_shader_variant_t* variant =
        shader ? &shader->variants[variant_slot(pixel_shader_variant_index)] : nullptr;
    if (variant == pixel_variant)
        return;
    pixel_variant = variant;
    // The vertex declaration is left alone, as no part of a pixel variant enters the layout key.
    state_dirty_flags |= state_dirty::shaders_constants | state_dirty::textures_samplers;
}

const vertex_shader_variant_t* current_vertex_variant() { return vertex_variant; }

const pixel_shader_variant_t* current_pixel_variant() { return pixel_variant; }

void reset_state_cache() {
    state_dirty_flags = state_dirty::all;
    vertex_variant = nullptr;
    pixel_variant = nullptr;
    forget_block_bindings();
    forget_index_buffer();
    clear_sampler_slots();
    platform::gpu_device_t* d = device();
    if (!d)
        return;
    // Every stage the sampler bindings can fill: a texture left on any of them (a render target's)
    // would keep a default-pool object alive and stand in the way of the next reset.
    for (uint32_t i = 0; i < pixel_sampler_stages + vertex_sampler_stages; ++i) {
        // With 16 pixel stages and vertex samplers from 257, i = 16 gives stage 257 and i = 19
        // gives 260.
        const uint32_t stage =
            i < pixel_sampler_stages ? i : platform::gpu_vertex_texture_sampler0 + (i - pixel_sampler_stages);
        trace_device_call(device_call::texture, stage, 0);
        d->set_texture(stage, nullptr);
    }
    for (uint32_t stream = 0; stream < 4; ++stream) {
        trace_device_call(device_call::stream_source, stream, 0);
        d->set_stream_source(stream, nullptr, 0, 0);
    }
    trace_device_call(device_call::indices);
    d->set_indices(nullptr);
    trace_device_call(device_call::vertex_declaration);
    d->set_vertex_declaration(nullptr);
    trace_device_call(device_call::vertex_shader);
    d->set_vertex_shader(nullptr);
    trace_device_call(device_call::pixel_shader);
    d->set_pixel_shader(nullptr);
}

void forget_state_blocks() {
    clear_slot_blocks();
    forget_applied_blocks();
}

} // namespace qorrender
