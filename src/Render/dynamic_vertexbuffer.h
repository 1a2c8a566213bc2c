#pragma once
// The shared dynamic vertex buffer for immediate geometry (GUI quads, particles, bullets, tracers).
// Writers reserve fresh bytes with a lock: the first lock of a frame discards, every further lock of
// the frame is a no-overwrite lock past what was written; a presented frame or a device reset
// starts over at offset 0 with the next generation. The buffer never wraps within a frame.
#include <cstdint>

#include "Platform/Gpu/gpu_objects.h"
#include "Render/resetable.h"

namespace qorrender {

constexpr uint32_t dynamic_vertexbuffer_size = 8388608; // 8 MiB

class dynamic_vertexbuffer_t final : public resetable_t {
public:
    // Makes the device buffer.
    dynamic_vertexbuffer_t();
    ~dynamic_vertexbuffer_t() override;

    void on_lost() override;
    void on_reset() override;
    // The frame was presented: the next lock discards.
    void next_frame();

    platform::gpu_vertex_buffer_t* buffer = nullptr; // owned; null while the device is lost
    uint32_t generation = 1;
    uint32_t write_offset = 0;

private:
    void create_buffer();
    void release_buffer();
};

namespace detail {
inline dynamic_vertexbuffer_t* shared_dynamic_vertexbuffer = nullptr;
}

// The device's shared dynamic buffer; null while there is no device.
inline dynamic_vertexbuffer_t* dynamic_vertexbuffer() { return detail::shared_dynamic_vertexbuffer; }
void set_dynamic_vertexbuffer(dynamic_vertexbuffer_t* buffer);

// Reserves `bytes` fresh bytes: a write pointer, with their offset and the buffer's generation.
// Null, advancing nothing, for 0 bytes, for a request that would reach the end of the buffer, and
// when the lock fails. Inline with the stand-in's lock: immediate geometry reserves per batch.
inline void* dynamic_vb_lock(uint32_t bytes, uint32_t* offset, uint32_t* generation) {
    dynamic_vertexbuffer_t* vb = dynamic_vertexbuffer();
    if (!vb || !vb->buffer) [[unlikely]]
        return nullptr;
    const uint32_t at = vb->write_offset;
    // The end test in 64 bits: a huge request fails instead of wrapping to a small one.
    if (bytes == 0 || uint64_t(at) + bytes >= dynamic_vertexbuffer_size) [[unlikely]]
        return nullptr;
    const uint32_t flags = at == 0 ? platform::gpu_lock::discard : platform::gpu_lock::no_overwrite;
    void* data = nullptr;
    if (platform::gpu_failed(vb->buffer->lock(at, bytes, &data, flags)) || !data) [[unlikely]]
        return nullptr;
    if (offset)
        *offset = at;
    if (generation)
        *generation = vb->generation;
    vb->write_offset = at + bytes;
    return data;
}

inline void dynamic_vb_unlock() {
    dynamic_vertexbuffer_t* vb = dynamic_vertexbuffer();
    // The buffer says whether it is locked (it is not locked twice), so an unlock without its lock
    // does nothing.
    if (!vb || !vb->buffer || !vb->buffer->locked()) [[unlikely]]
        return;
    vb->buffer->unlock();
}

} // namespace qorrender
