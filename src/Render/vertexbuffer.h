#pragma once
// Vertex formats and the vertex-buffer wrapper every vertex stream uses. A format packs up to eight
// one-byte element codes into 64 bits, the first in the lowest byte; a code is usage x 16 + type.
// A buffer with vertices owns a managed device buffer; a buffer without vertices (count 0) owns
// nothing and reserves its bytes in the shared dynamic buffer each time it is locked.
#include <cstdint>

class binary_stream_t;

namespace platform {
class gpu_vertex_buffer_t;
}

using vertex_format_t = uint64_t;

// Bytes of an element of type code 0 to 15.
uint32_t vertex_element_size(uint8_t code);
// The sum of the element sizes.
uint32_t vertex_format_stride(vertex_format_t format);
// The number of codes up to the last non-zero byte.
uint32_t vertex_format_element_count(vertex_format_t format);

class vertexbuffer_t {
public:
    vertexbuffer_t() = default;
    vertexbuffer_t(uint32_t count, vertex_format_t format) { create(count, format); }
    // Copies share the device buffer (one more reference).
    vertexbuffer_t(const vertexbuffer_t& other);
    vertexbuffer_t& operator=(const vertexbuffer_t& other);
    ~vertexbuffer_t();

    // Releases the device buffer, stores count and format, computes stride and element count and
    // clears the dynamic reservation; with a count, makes a managed buffer of count x stride bytes.
    // Without a device, or when the device refuses, the buffer stays without device buffer.
    void create(uint32_t count, vertex_format_t format);
    // With vertices: the whole device buffer (`bytes` is not used). Without: `bytes` reserved in the
    // shared dynamic buffer, its offset and generation recorded. Null when there is nothing to
    // write into or the reservation fails; the caller then writes nothing.
    uint8_t* lock(uint32_t bytes);
    // Unlocks whichever lock() locked.
    void unlock();
    // A vertex block of a model file: count, format, data size and the data. A count of 0 reads
    // no data and leaves the buffer as it was. A data size other than count x stride fills at most
    // the buffer, leaves missing bytes 0 and reads past the rest. False, with the stream's
    // position undefined, when the vertices or the stated data are not all there.
    bool read(binary_stream_t& stream);
    // Releases the device buffer.
    void release();

    uint32_t vertex_count = 0; // 0: the data lives in the shared dynamic buffer
    uint32_t stride = 0;
    vertex_format_t format = 0;
    uint32_t element_count = 0;
    platform::gpu_vertex_buffer_t* buffer = nullptr; // owned reference; null for a dynamic buffer
    uint32_t dynamic_offset = 0;                     // of the last reservation
    uint32_t dynamic_generation = 0;                 // of the shared buffer at that reservation
};
