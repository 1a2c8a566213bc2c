/*
 * Holds a counted reference to a buffer of 16-bit indices and fills it from a model file. Reading
 * takes the two header words, checks that the stream holds the indices, creates the buffer and
 * tests the indices against the vertex count, with or without a device. Releasing drops the buffer
 * but leaves the count, so a count above 0 does not prove that there is a buffer.
 */
#include "Render/indexbuffer.h"

#include <algorithm>

#include "Core/binary_stream.h"
#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"
#include "Render/model_read.h"

indexbuffer_t::indexbuffer_t(const indexbuffer_t& other) : index_count(other.index_count), buffer(other.buffer) {
    if (buffer)
        buffer->add_ref();
}

indexbuffer_t& indexbuffer_t::operator=(const indexbuffer_t& other) {
    if (this == &other)
        return *this;
    if (other.buffer)
        other.buffer->add_ref();
    release();
    index_count = other.index_count;
    buffer = other.buffer;
    return *this;
}

indexbuffer_t::~indexbuffer_t() { release(); }

void indexbuffer_t::create(uint32_t count) {
    release();
    index_count = count;
    platform::gpu_device_t* d = qorrender::device();
    // The byte size must fit 32 bits: 2147483648 indices times 2 would wrap to 0. The count stays
    // stored even when no buffer is made.
    if (count == 0 || !d || count > UINT32_MAX / 2)
        return;
    d->create_index_buffer(count * 2, 0, platform::gpu_fmt::index16, platform::gpu_pool::managed, &buffer);
}

uint16_t* indexbuffer_t::lock() {
    void* data = nullptr;
    if (index_count == 0 || !buffer || platform::gpu_failed(buffer->lock(0, 0, &data, 0)))
        return nullptr;
    return static_cast<uint16_t*>(data);
}

void indexbuffer_t::unlock() {
    if (buffer)
        buffer->unlock();
}

void indexbuffer_t::release() {
    if (buffer)
        buffer->release();
    buffer = nullptr;
}

namespace {

// Vertices are numbered from 0, so with 4 vertices index 3 passes and 4 fails.
bool below(const uint16_t* indices, uint32_t count, uint32_t vertex_count) {
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= vertex_count)
            return false;
    return true;
}

} // namespace

bool indexbuffer_t::read(binary_stream_t& stream, uint32_t vertex_count) {
    uint32_t count = 0, unused = 0;
    if (!stream.read_u32(count) || !stream.read_u32(unused))
        return false;
    if (count == 0)
        return true;
    // Tested before the creation, so a damaged count cannot ask for a huge buffer.
    if (!qor3d::stream_holds(stream, count, 2))
        return false;
    create(count);
    bool inside = true;
    if (uint16_t* indices = lock()) {
        stream.read(indices, count * 2, 1);
        inside = below(indices, count, vertex_count);
        unlock();
    } else {
        // Without a device buffer the indices are still checked, a block at a time.
        uint16_t block[256];
        // 600 indices go through as 256, 256 and 88. A bad block ends the loop early and leaves
        // the rest of the indices unread in the stream.
        for (uint32_t done = 0; done < count && inside;) {
            const uint32_t n = std::min<uint32_t>(count - done, 256);
            stream.read(block, n * 2, 1);
            inside = below(block, n, vertex_count);
            done += n;
        }
    }
    if (!inside) {
        release();
        // Releasing keeps the count, so it is cleared here to match the missing buffer.
        index_count = 0;
    }
    return inside;
}
