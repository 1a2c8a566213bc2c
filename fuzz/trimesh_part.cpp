// Collision meshes from the bytes of a model's buffers: pieces with any stride, claimed vertex counts
// that lie about the bytes, indices that name vertices a piece does not have, and positions that are
// NaN or huge, appended to one part, its tree built and then asked with segments and spheres from the
// same bytes, and its grid of occupied cells seen from the world through a matrix from the bytes. Each
// piece's vertex and index bytes are copies of exactly their size, so a read past either shows. The
// part must hold at most 65,536 vertices, every triangle must name vertices the part has, every
// internal range must have its node, and the world view must never rule out a segment that the
// collider's query crosses.
//
// Layout: a piece count byte (at most 8); per piece a stride byte, a flags byte (bit 0: the vertex
// bytes repeat to fill the claimed count, for large meshes), the claimed vertex count (u32), the
// vertex byte size (u16) and the index count (u16), each piece's bytes following its header; the
// rest feeds the queries' floats cyclically.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Game/World/Collision/trianglemesh_collider.h"
#include "Game/World/Collision/trimesh_part.h"
#include "fuzz_target.h"

namespace {

class byte_reader_t {
public:
    byte_reader_t(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t take(size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= uint32_t(at_ < size_ ? data_[at_++] : 0) << (8 * i);
        return v;
    }
    // Up to n bytes, fewer at the end.
    std::vector<uint8_t> bytes(size_t n) {
        n = std::min(n, size_ - at_);
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }
    float next_float() {
        uint8_t b[4] = {};
        for (uint8_t& x : b)
            x = size_ ? data_[cycle_++ % size_] : 0;
        float f;
        std::memcpy(&f, b, sizeof f);
        return f;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    size_t cycle_ = 0;
};

// Every range above leaf size has its node, as the queries assume.
bool nodes_cover(const trimesh_part_t& part, uint32_t i, uint32_t a, uint32_t b) {
    if (i >= part.nodes.size())
        return false;
    if (b - a + 1 <= trimesh_leaf_triangles)
        return true;
    const uint32_t mid = a + (b - a) / 2;
    return nodes_cover(part, 2 * i + 1, a, mid) && nodes_cover(part, 2 * i + 2, mid + 1, b);
}

// A float of the bytes held to [-limit, limit] (0 for what is no number): the world view pads for the
// rounding of sane placements, not for a float overflowing in the collider's own arithmetic.
float held(float v, float limit) { return v == v ? std::clamp(v, -limit, limit) : 0.0f; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    byte_reader_t in(data, size);
    const uint32_t pieces = std::min<uint32_t>(in.take(1), 8);
    trimesh_part_t part;
    for (uint32_t p = 0; p < pieces; ++p) {
        const uint32_t stride = in.take(1);
        const uint32_t flags = in.take(1);
        const uint32_t claimed = in.take(4);
        const uint32_t vertex_size = in.take(2);
        const uint32_t index_count = in.take(2);
        std::vector<uint8_t> vertices = in.bytes(vertex_size);
        if ((flags & 1) && !vertices.empty() && stride >= 12 && stride <= 32) {
            // Tiled up to the claimed count (at most 70,000 vertices).
            const size_t n = size_t(std::min<uint32_t>(claimed, 70000)) * stride;
            std::vector<uint8_t> tiled(n);
            for (size_t i = 0; i < n; ++i)
                tiled[i] = vertices[i % vertices.size()];
            vertices = std::move(tiled);
        }
        const std::vector<uint8_t> index_bytes = in.bytes(size_t(index_count) * 2);
        std::vector<uint16_t> indices(index_bytes.size() / 2);
        if (!indices.empty())
            std::memcpy(indices.data(), index_bytes.data(), indices.size() * 2);
        if (part.append_piece(vertices.data(), vertices.size(), claimed, stride, indices.data(), indices.size()) ==
            trimesh_piece_result::full)
            break;
    }
    if (part.vertices.size() > trimesh_max_vertices)
        __builtin_trap();
    for (const auto& t : part.triangles)
        for (uint16_t v : t)
            if (v >= part.vertices.size())
                __builtin_trap();

    const size_t triangle_count = part.triangles.size();
    part.build_tree();
    if (part.triangles.size() != triangle_count)
        __builtin_trap();
    if (triangle_count && !nodes_cover(part, 0, 0, uint32_t(triangle_count - 1)))
        __builtin_trap();

    for (int i = 0; i < 8; ++i) {
        const float3 p{in.next_float(), in.next_float(), in.next_float()};
        const float3 q{in.next_float(), in.next_float(), in.next_float()};
        float t;
        float3 normal, closest;
        if (part.query_segment(p, q, t, normal) && !(t >= 0.0f && t <= 1.0f))
            __builtin_trap();
        part.query_sphere(p, in.next_float(), closest, normal);
    }

    // A turned, scaled and moved placement, and world segments within a bound around it.
    float4 rotation{held(in.next_float(), 1.0f), held(in.next_float(), 1.0f), held(in.next_float(), 1.0f),
                    held(in.next_float(), 1.0f)};
    const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                                   rotation.w * rotation.w);
    rotation = length > 0.01f ? float4{rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length}
                              : float4{0.0f, 0.0f, 0.0f, 1.0f};
    const float scale = 0.01f + std::fabs(held(in.next_float(), 100.0f));
    float4x4 m;
    m.from_scale_rotation_translation({scale, scale, scale}, rotation,
                                      {held(in.next_float(), 1e4f), held(in.next_float(), 1e4f), held(in.next_float(), 1e4f)});
    const float reach = 2e4f;
    const trimesh_world_grid_t view = part.world_grid(m, {reach, reach, reach});
    for (int i = 0; i < 8; ++i) {
        const float3 p{held(in.next_float(), reach), held(in.next_float(), reach), held(in.next_float(), reach)};
        const float3 q{held(in.next_float(), reach), held(in.next_float(), reach), held(in.next_float(), reach)};
        float3 hit, normal;
        if (view.rules_out(p, q) && kdr_trianglemesh_collider_t::intersect_segment(part, m, hit, normal, p, q))
            __builtin_trap();
    }
    return 0;
}
