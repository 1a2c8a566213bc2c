#include "Render/state_cache.h"

#include "Platform/Gpu/gpu_device.h"
#include "Render/block_setters.h"
#include "Render/device.h"
#include "Render/device_calls.h"
#include "Render/shader_constants.h"
#include "Render/vertex_streams.h"

namespace qorrender {

uint32_t state_dirty_flags = state_dirty::all;
std::vector<device_call_record_t>* device_call_trace = nullptr;

// Temporary: the current shaders come with the draw calls.
void reset_state_cache() {
    state_dirty_flags = state_dirty::all;
    forget_block_bindings();
    forget_index_buffer();
    clear_sampler_slots();
    platform::gpu_device_t* d = device();
    if (!d)
        return;
    const uint32_t stages[] = {0, 1, 2, 3, 4, 5, 6, 7, platform::gpu_vertex_texture_sampler0,
                               platform::gpu_vertex_texture_sampler0 + 1};
    for (uint32_t stage : stages) {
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
