/*
 * Manages the device memory behind the shared vertex buffer, which the inline lock functions hand
 * out in pieces. The constructor and a device reset create it; a device loss and the destructor
 * release it. A new frame only moves the write position back and keeps the memory.
 */
#include "Render/dynamic_vertexbuffer.h"

#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"

namespace qorrender {
dynamic_vertexbuffer_t::dynamic_vertexbuffer_t() { create_buffer(); }

dynamic_vertexbuffer_t::~dynamic_vertexbuffer_t() {
    release_buffer();
    // Another buffer may have been set as the shared one since, and its pointer must survive this
    // destructor.
    if (detail::shared_dynamic_vertexbuffer == this)
        detail::shared_dynamic_vertexbuffer = nullptr;
}

void dynamic_vertexbuffer_t::create_buffer() {
    release_buffer(); // a reset that came without a loss before it must not leak the old buffer
    if (platform::gpu_device_t* d = device())
        d->create_vertex_buffer(dynamic_vertexbuffer_size, platform::gpu_usage::dynamic | platform::gpu_usage::write_only,
                                0, platform::gpu_pool::default_pool, &buffer);
}

void dynamic_vertexbuffer_t::release_buffer() {
    if (buffer) {
        // A device loss can come between a writer's lock and its unlock.
        if (buffer->locked())
            buffer->unlock();
        buffer->release();
    }
    buffer = nullptr;
}

void dynamic_vertexbuffer_t::on_lost() { release_buffer(); }

void dynamic_vertexbuffer_t::on_reset() {
    next_frame();
    create_buffer();
}

void dynamic_vertexbuffer_t::next_frame() {
    // A holder that kept an offset with its generation can tell from the new number that its bytes
    // are gone.
    ++generation;
    write_offset = 0;
}

void set_dynamic_vertexbuffer(dynamic_vertexbuffer_t* buffer) { detail::shared_dynamic_vertexbuffer = buffer; }

} // namespace qorrender
