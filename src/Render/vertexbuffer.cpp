#include "Render/vertexbuffer.h"

#include <cstddef>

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

void vertexbuffer_t::create(uint32_t count, vertex_format_t f) {
    release();
    vertex_count = count;
    format = f;
    stride = vertex_format_stride(f);
    element_count = vertex_format_element_count(f);
    data.assign(std::size_t(count) * stride, 0);
}

uint8_t* vertexbuffer_t::lock(uint32_t) { return vertex_count ? data.data() : nullptr; }

void vertexbuffer_t::release() { data.clear(); }
