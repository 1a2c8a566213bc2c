/*
 * Turns packed vertex formats into sizes and manages the storage behind one vertex stream. The
 * three format helpers decode the element codes, and create() uses them for the stride and element
 * count that allocation, reading and byte swapping depend on. vertex_count selects the storage:
 * non-zero means a reference-counted device buffer, zero means the shared dynamic buffer, and
 * lock() and unlock() both branch on it. read() goes through create(), then fills the locked
 * buffer and swaps it in place when the stream's byte order differs.
 */
#include "Render/vertexbuffer.h"

#include <algorithm>
#include <cstring>

#include "Core/binary_stream.h"
#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"
#include "Render/dynamic_vertexbuffer.h"
#include "Render/model_read.h"

// Only the low four bits, the type, decide the size; the usage in the high bits is masked off.
uint32_t vertex_element_size(uint8_t code) {
    static constexpr uint8_t sizes[16] = {0, 4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 4, 8, 4};
    return sizes[code & 15];
}

// A zero byte between two codes is counted too: 0x420003 gives 3, not 2. It adds no bytes to the
// stride.
uint32_t vertex_format_element_count(vertex_format_t format) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < 8; ++i)
        if ((format >> (8 * i)) & 0xFF)
            n = i + 1;
    return n;
}

// For 0x4203 the codes are 0x03 with 12 bytes and 0x42 with 8, so the stride is 20.
uint32_t vertex_format_stride(vertex_format_t format) {
    uint32_t stride = 0;
    for (uint32_t i = 0; i < vertex_format_element_count(format); ++i)
        stride += vertex_element_size(uint8_t(format >> (8 * i)));
    return stride;
}

vertexbuffer_t::vertexbuffer_t(const vertexbuffer_t& other)
    : vertex_count(other.vertex_count), stride(other.stride), format(other.format),
      element_count(other.element_count), buffer(other.buffer), dynamic_offset(other.dynamic_offset),
      dynamic_generation(other.dynamic_generation) {
    if (buffer)
        buffer->add_ref();
}

vertexbuffer_t& vertexbuffer_t::operator=(const vertexbuffer_t& other) {
    if (this == &other)
        return *this;
    // The new reference is taken before the old one is dropped: two wrappers may share one device
    // buffer, and releasing first could destroy it.
    if (other.buffer)
        other.buffer->add_ref();
    release();
    vertex_count = other.vertex_count;
    stride = other.stride;
    format = other.format;
    element_count = other.element_count;
    buffer = other.buffer;
    dynamic_offset = other.dynamic_offset;
    dynamic_generation = other.dynamic_generation;
    return *this;
}

vertexbuffer_t::~vertexbuffer_t() { release(); }

void vertexbuffer_t::create(uint32_t count, vertex_format_t f) {
    release();
    vertex_count = count;
    format = f;
    stride = vertex_format_stride(f);
    element_count = vertex_format_element_count(f);
    dynamic_offset = 0;
    dynamic_generation = 0;
    platform::gpu_device_t* d = qorrender::device();
    // Multiplied in 64 bits, so a product past 32 bits is refused below instead of wrapping to a
    // small allocation. The count stays stored on that early return, so lock() then gives null
    // rather than using the dynamic buffer.
    const uint64_t length = uint64_t(count) * stride;
    if (count == 0 || !d || length == 0 || length > UINT32_MAX)
        return;
    d->create_vertex_buffer(uint32_t(length), 0, 0, platform::gpu_pool::managed, &buffer);
}

uint8_t* vertexbuffer_t::lock(uint32_t bytes) {
    if (vertex_count == 0)
        return static_cast<uint8_t*>(qorrender::dynamic_vb_lock(bytes, &dynamic_offset, &dynamic_generation));
    void* data = nullptr;
    if (!buffer || platform::gpu_failed(buffer->lock(0, 0, &data, 0)))
        return nullptr;
    return static_cast<uint8_t*>(data);
}

void vertexbuffer_t::unlock() {
    if (vertex_count == 0)
        qorrender::dynamic_vb_unlock();
    else if (buffer)
        buffer->unlock();
}

void vertexbuffer_t::release() {
    if (buffer)
        buffer->release();
    buffer = nullptr;
}

namespace {

// The stream's swap unit for an element type: 16-bit for the short and half-float types, else 32-bit.
int element_swap_unit(uint8_t code) {
    switch (code & 15) {
    case 7: case 8: case 10: case 11: case 13: case 14:
        return 1;
    default:
        return 2;
    }
}

} // namespace

bool vertexbuffer_t::read(binary_stream_t& stream) {
    uint32_t count = 0, size = 0;
    vertex_format_t f = 0;
    if (!stream.read_u32(count) || stream.read(&f, sizeof f, 3) != sizeof f || !stream.read_u32(size))
        return false;
    if (count == 0)
        return true;
    // Checked before create(), so a count the stream cannot back never leads to an allocation.
    const uint64_t length = uint64_t(count) * vertex_format_stride(f);
    if (length > stream.remaining() || size > stream.remaining())
        return false;
    create(count, f);
    // With 10 vertices of 20 bytes the buffer takes 200. A stated size of 180 copies 180 and
    // zeroes 20; a size of 240 copies 200 and skips 40.
    const uint32_t copied = uint32_t(std::min<uint64_t>(size, length));
    if (uint8_t* bytes = buffer ? lock(0) : nullptr) {
        stream.read(bytes, copied);
        std::memset(bytes + copied, 0, size_t(length - copied));
        unlock();
    } else {
        // Without a buffer the data is still passed over, so the next block is read from the right
        // position.
        qor3d::skip_bytes(stream, copied);
    }
    qor3d::skip_bytes(stream, size - copied);

    // The bytes were read unswapped because the swap width changes from element to element; this
    // second pass walks each vertex by its format.
    if (stream.swap() && buffer)
        if (uint8_t* bytes = lock(0)) {
            for (uint32_t v = 0; v < count; ++v) {
                uint8_t* at = bytes + uint64_t(v) * stride;
                for (uint32_t e = 0; e < element_count; ++e) {
                    const uint8_t code = uint8_t(format >> (8 * e));
                    const uint32_t element = vertex_element_size(code);
                    if (code & 15)
                        swap_bytes(at, element, element_swap_unit(code));
                    at += element;
                }
            }
            unlock();
        }
    return true;
}
