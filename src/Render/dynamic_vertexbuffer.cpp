#include "Render/dynamic_vertexbuffer.h"

#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"

namespace qorrender {
namespace {
dynamic_vertexbuffer_t* shared_buffer = nullptr;
}

dynamic_vertexbuffer_t::dynamic_vertexbuffer_t() { create_buffer(); }

dynamic_vertexbuffer_t::~dynamic_vertexbuffer_t() {
    release_buffer();
    if (shared_buffer == this)
        shared_buffer = nullptr;
}

void dynamic_vertexbuffer_t::create_buffer() {
    release_buffer(); // a reset that came without a loss before it must not leak the old buffer
    if (platform::gpu_device_t* d = device())
        d->create_vertex_buffer(dynamic_vertexbuffer_size, platform::gpu_usage::dynamic | platform::gpu_usage::write_only,
                                0, platform::gpu_pool::default_pool, &buffer);
}

void dynamic_vertexbuffer_t::release_buffer() {
    if (buffer) {
        for (; open_locks > 0; --open_locks)
            buffer->unlock();
        buffer->release();
    }
    buffer = nullptr;
    open_locks = 0;
}

void dynamic_vertexbuffer_t::on_lost() { release_buffer(); }

void dynamic_vertexbuffer_t::on_reset() {
    next_frame();
    create_buffer();
}

void dynamic_vertexbuffer_t::next_frame() {
    ++generation;
    write_offset = 0;
}

dynamic_vertexbuffer_t* dynamic_vertexbuffer() { return shared_buffer; }

void set_dynamic_vertexbuffer(dynamic_vertexbuffer_t* buffer) { shared_buffer = buffer; }

void* dynamic_vb_lock(uint32_t bytes, uint32_t* offset, uint32_t* generation) {
    dynamic_vertexbuffer_t* vb = shared_buffer;
    // The end test in 64 bits: a huge request fails instead of wrapping to a small one.
    if (bytes == 0 || !vb || !vb->buffer || uint64_t(vb->write_offset) + bytes >= dynamic_vertexbuffer_size)
        return nullptr;
    const uint32_t flags = vb->write_offset == 0 ? platform::gpu_lock::discard : platform::gpu_lock::no_overwrite;
    void* data = nullptr;
    if (platform::gpu_failed(vb->buffer->lock(vb->write_offset, bytes, &data, flags)) || !data)
        return nullptr;
    ++vb->open_locks;
    if (offset)
        *offset = vb->write_offset;
    if (generation)
        *generation = vb->generation;
    vb->write_offset += bytes;
    return data;
}

void dynamic_vb_unlock() {
    dynamic_vertexbuffer_t* vb = shared_buffer;
    if (!vb || !vb->buffer || vb->open_locks == 0)
        return;
    vb->buffer->unlock();
    --vb->open_locks;
}

} // namespace qorrender
