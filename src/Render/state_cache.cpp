#include "Render/state_cache.h"

#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"
#include "Render/vertex_streams.h"

namespace qorrender {

uint32_t state_dirty_flags = state_dirty::all;

// Temporary: the shader, texture and constant caches do not exist yet; what does is forgotten.
void reset_state_cache() {
    state_dirty_flags = state_dirty::all;
    forget_index_buffer();
    platform::gpu_device_t* d = device();
    if (!d)
        return;
    for (uint32_t stage = 0; stage < 8; ++stage)
        d->set_texture(stage, nullptr);
    d->set_texture(platform::gpu_vertex_texture_sampler0, nullptr);
    d->set_texture(platform::gpu_vertex_texture_sampler0 + 1, nullptr);
    for (uint32_t stream = 0; stream < 4; ++stream)
        d->set_stream_source(stream, nullptr, 0, 0);
    d->set_indices(nullptr);
    d->set_vertex_declaration(nullptr);
    d->set_vertex_shader(nullptr);
    d->set_pixel_shader(nullptr);
}

} // namespace qorrender
