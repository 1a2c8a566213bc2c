#include "Render/indexbuffer.h"

#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"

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
