#pragma once
// The index-buffer wrapper: 16-bit indices in a managed device buffer.
#include <cstdint>

class binary_stream_t;

namespace platform {
class gpu_index_buffer_t;
}

class indexbuffer_t {
public:
    indexbuffer_t() = default;
    explicit indexbuffer_t(uint32_t count) { create(count); }
    // Copies share the device buffer (one more reference).
    indexbuffer_t(const indexbuffer_t& other);
    indexbuffer_t& operator=(const indexbuffer_t& other);
    ~indexbuffer_t();

    // Releases the device buffer and stores the count; with a count, makes a managed buffer of
    // count x 2 bytes. Without a device, or when the device refuses, it stays without device buffer.
    void create(uint32_t count);
    // The whole buffer; null when the count is 0 or there is no device buffer or the lock fails.
    uint16_t* lock();
    void unlock();
    // An index block of a model file: count, a word that is not used, and the indices, each of which
    // must name one of the part's `vertex_count` vertices. A count of 0 leaves the buffer as it was.
    // False when the indices are not all there, or when one reaches past the vertices (the buffer is
    // then released: a device would read past the vertex buffer).
    bool read(binary_stream_t& stream, uint32_t vertex_count);
    void release();

    uint32_t index_count = 0;
    platform::gpu_index_buffer_t* buffer = nullptr; // owned reference
};
