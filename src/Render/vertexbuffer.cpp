#include "Render/vertexbuffer.h"

#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"
#include "Render/dynamic_vertexbuffer.h"

uint32_t vertex_element_size(uint8_t code) {
    static constexpr uint8_t sizes[16] = {0, 4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 4, 8, 4};
    return sizes[code & 15];
}

uint32_t vertex_format_element_count(vertex_format_t format) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < 8; ++i)
        if ((format >> (8 * i)) & 0xFF)
            n = i + 1;
    return n;
}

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
