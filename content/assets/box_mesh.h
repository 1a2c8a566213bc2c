#pragma once
// Boxes as model parts: position, normal and texture coordinate (32 bytes a vertex), four vertices and
// two triangles a face, wound as the lit material's culling keeps them. The content's models are built
// of them.
#include <cstring>
#include <vector>

#include "Core/Math/vector.h"
#include "Render/model_file.h"

namespace content {

// Position FLOAT3, normal FLOAT3, texture coordinate FLOAT2.
inline constexpr vertex_format_t box_vertex_format = 0x423303;

// Appends a box of those half extents around the centre to the part (its format set, its vertex data
// and count grown). A part holds at most 65,536 vertices: 2,730 boxes.
inline void add_box(model_file_part_t& part, const float3& half, const float3& centre = {0, 0, 0}) {
    struct vertex_t {
        float position[3];
        float normal[3];
        float uv[2];
    };
    part.format = box_vertex_format;
    std::vector<vertex_t> vertices;
    const float h[3] = {half.x, half.y, half.z}, c[3] = {centre.x, centre.y, centre.z};
    const uint16_t base = uint16_t(part.vertex_count);
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            const int u_axis = (axis + 1) % 3, v_axis = (axis + 2) % 3;
            const uint16_t first = uint16_t(base + vertices.size());
            for (int corner = 0; corner < 4; ++corner) {
                const float cu = corner == 1 || corner == 2 ? 1.0f : -1.0f;
                const float cv = corner >= 2 ? 1.0f : -1.0f;
                vertex_t v{};
                v.position[axis] = c[axis] + sign * h[axis];
                v.position[u_axis] = c[u_axis] + cu * h[u_axis] * sign;
                v.position[v_axis] = c[v_axis] + cv * h[v_axis];
                v.normal[axis] = sign;
                v.uv[0] = (cu + 1.0f) * 0.5f;
                v.uv[1] = (1.0f - cv) * 0.5f;
                vertices.push_back(v);
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                part.indices.push_back(uint16_t(first + i));
        }
    part.vertex_count += uint32_t(vertices.size());
    const size_t at = part.vertex_data.size();
    part.vertex_data.resize(at + vertices.size() * sizeof(vertex_t));
    std::memcpy(part.vertex_data.data() + at, vertices.data(), vertices.size() * sizeof(vertex_t));
}

} // namespace content
