#pragma once
// The shared quad index buffer: two triangles per quad, so that immediate geometry writes only the
// four corners of each quad into the dynamic buffer.
#include <cstdint>

class indexbuffer_t;

namespace qorrender {

constexpr uint32_t quad_index_quads = 16384;
constexpr uint32_t quad_index_count = quad_index_quads * 6;

// Made by the device start-up: quad q is 4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3.
void create_quad_indices();
void destroy_quad_indices();
// Null while there is no device.
indexbuffer_t* quad_indexbuffer();

} // namespace qorrender
