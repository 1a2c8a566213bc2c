#pragma once
// Vertex formats and vertex buffers. A format packs up to eight one-byte element codes into 64
// bits, the first in the lowest byte; a code is usage x 16 + type. Temporary: a buffer with
// vertices keeps its bytes in memory until the device creates buffers, and buffers without
// vertices (written per frame into the shared dynamic buffer) reserve nothing yet.
#include <cstdint>
#include <vector>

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

    // Releases what the buffer held, stores count and format and makes room for count vertices.
    void create(uint32_t count, vertex_format_t format);
    // The whole buffer (the size asked for is not used); null for a buffer without vertices.
    uint8_t* lock(uint32_t bytes);
    void unlock() {}
    void release();

    uint32_t vertex_count = 0;
    uint32_t stride = 0;
    vertex_format_t format = 0;
    uint32_t element_count = 0;
    std::vector<uint8_t> data;
};
