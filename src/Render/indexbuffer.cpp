#include "Render/indexbuffer.h"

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

bool indexbuffer_t::read(binary_stream_t& stream) {
    uint32_t count = 0, unused = 0;
    if (!stream.read_u32(count) || !stream.read_u32(unused))
        return false;
    if (count == 0)
        return true;
    if (!qor3d::stream_holds(stream, count, 2))
        return false;
    create(count);
    if (uint16_t* indices = lock()) {
        stream.read(indices, count * 2, 1);
        unlock();
    } else {
        qor3d::skip_bytes(stream, count * 2);
    }
    return true;
}
