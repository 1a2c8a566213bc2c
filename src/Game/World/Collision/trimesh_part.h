#pragma once
// One mesh of a triangle-mesh collider: its positions, its triangles and a box tree over them, and
// the exact segment and sphere queries in mesh space. The tree is a flat array in heap order (node i
// has children 2i+1 and 2i+2, the root is 0); a range of at most ten triangles is a leaf, scanned
// linearly. Queries recurse without allocating. Beside the tree, a grid of occupied cells over the
// part's box answers most segment queries that meet no triangle (bullets passing over a level's
// geometry) before the tree is walked.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Core/Math/matrix.h"

class kdr_trianglemesh_collider_t;

// Box corners in mesh space; the fourth components are not read.
struct trimesh_node_t {
    float4 box_min;
    float4 box_max;
};

// Indices are 16 bits: one part holds at most this many vertices over all its pieces.
constexpr uint32_t trimesh_max_vertices = 65536;
constexpr uint32_t trimesh_leaf_triangles = 10;

enum class trimesh_piece_result { appended, skipped, full };

// Whether any cell from first to last (inclusive, along x, y and z) of a grid of cells[0] x cells[1] x
// cells[2], x fastest, one bit a cell, is set.
inline bool trimesh_cells_any_set(const uint64_t* bits, const uint32_t (&cells)[3], const uint32_t* first,
                                  const uint32_t* last) {
    for (uint32_t z = first[2]; z <= last[2]; ++z)
        for (uint32_t y = first[1]; y <= last[1]; ++y)
            for (uint32_t x = first[0]; x <= last[0]; ++x) {
                const size_t cell = (size_t(z) * cells[1] + y) * cells[0] + x;
                if (bits[cell >> 6] >> (cell & 63) & 1u)
                    return true;
            }
    return false;
}

// A part's grid of occupied cells as seen from world space through one mesh-to-world matrix, for a
// pass that tests many world segments under that matrix: each costs two affine maps and a few bits,
// no change of space. Conservative: a segment it rules out is one that query_segment, given the
// segment taken into mesh space as the collider takes it, answers without a hit (its own rounding is
// padded). Valid while the part and the matrix stay as they were.
struct trimesh_world_grid_t {
    // Grid coordinate k of world point p: p.x * x[k] + p.y * y[k] + p.z * z[k] + offset[k] (the fourth
    // lanes 0), so that the three come out of one pass of four-wide arithmetic, summed in this order.
    alignas(16) float x[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    alignas(16) float y[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    alignas(16) float z[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    alignas(16) float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    alignas(16) float pad[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // cells added on each side of a segment's range
    alignas(16) float top[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // the last cell along each axis
    uint32_t cells[3] = {0, 0, 0};
    const uint64_t* bits = nullptr; // null: no grid, and nothing is ruled out
    // One bit a cell, set when any of the cell's block of 2 x 2 x 2 (the cell and its next neighbours
    // along each axis, within the grid) is occupied: a segment over at most two cells along each axis
    // whose first cell's block is clear is ruled out by one read. With bits.
    const uint64_t* blocks = nullptr;

    bool rules_out(const float3& p, const float3& q) const {
        if (!bits)
            return false;
        uint32_t first[4], last[4];
#if defined(__SSE2__)
        const __m128 gp = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.x), _mm_load_ps(x)),
                                                _mm_mul_ps(_mm_set1_ps(p.y), _mm_load_ps(y))),
                                     _mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.z), _mm_load_ps(z)), _mm_load_ps(offset)));
        const __m128 gq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(q.x), _mm_load_ps(x)),
                                                _mm_mul_ps(_mm_set1_ps(q.y), _mm_load_ps(y))),
                                     _mm_add_ps(_mm_mul_ps(_mm_set1_ps(q.z), _mm_load_ps(z)), _mm_load_ps(offset)));
        const __m128 lo = _mm_sub_ps(_mm_min_ps(gp, gq), _mm_load_ps(pad));
        const __m128 hi = _mm_add_ps(_mm_max_ps(gp, gq), _mm_load_ps(pad));
        // Not numbers (a NaN fails both), or far off: left to the query. The fourth lanes are 0.
        const __m128 inside = _mm_and_ps(_mm_cmpge_ps(lo, _mm_set1_ps(-1e6f)), _mm_cmple_ps(hi, _mm_set1_ps(1e6f)));
        if (_mm_movemask_ps(inside) != 0xF)
            return false;
        // Truncation is the floor at 0 and above; below, the cell is 0 either way.
        const __m128 zero = _mm_setzero_ps(), last_cell = _mm_load_ps(top);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first),
                         _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(lo, zero), last_cell)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last),
                         _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(hi, zero), last_cell)));
#else
        float lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            const float gp = p.x * x[k] + p.y * y[k] + p.z * z[k] + offset[k];
            const float gq = q.x * x[k] + q.y * y[k] + q.z * z[k] + offset[k];
            lo[k] = (gp < gq ? gp : gq) - pad[k];
            hi[k] = (gp < gq ? gq : gp) + pad[k];
            if (!(lo[k] >= -1e6f && hi[k] <= 1e6f))
                return false; // not numbers, or far off: left to the query
        }
        // Truncation is the floor at 0 and above; below, the cell is 0 either way.
        for (int k = 0; k < 3; ++k) {
            first[k] = uint32_t(int32_t(std::min(std::max(lo[k], 0.0f), top[k])));
            last[k] = uint32_t(int32_t(std::min(std::max(hi[k], 0.0f), top[k])));
        }
#endif
        // Mostly a path lies within one cell.
        if ((first[0] == last[0]) & (first[1] == last[1]) & (first[2] == last[2])) {
            const size_t cell = (size_t(first[2]) * cells[1] + first[1]) * cells[0] + first[0];
            return !(bits[cell >> 6] >> (cell & 63) & 1u);
        }
        return !trimesh_cells_any_set(bits, cells, first, last);
    }
};

struct trimesh_part_t {
    using triangle_t = std::array<uint16_t, 3>;

    std::vector<float3> vertices;
    std::vector<triangle_t> triangles; // reordered by the tree build
    std::vector<trimesh_node_t> nodes;
    float4x4 part_matrix = float4x4::identity_matrix(); // the model node's matrix within the model
    // The collider that owns the part and whose world matrix places it.
    kdr_trianglemesh_collider_t* collider = nullptr;
    float4 bounds_min; // the model node's bounds in model space
    float4 bounds_max;

    // Appends one piece of a mesh: `vertex_count` vertices `stride` bytes apart whose first 12 bytes
    // are the position, read from `vertex_bytes` (of `vertex_size` bytes), and the triangles of its
    // 16-bit indices, each index raised by the vertices the part held before. Only what the bytes
    // hold is read: vertices past the end are missing, a triangle naming a vertex the piece does not
    // have is dropped and indices after the last whole triangle are ignored. A stride below 12
    // skips the piece; a piece that would take the part past 65,536 vertices is refused (`full`):
    // it and the pieces after it are left out.
    trimesh_piece_result append_piece(const uint8_t* vertex_bytes, size_t vertex_size, uint32_t vertex_count,
                                      uint32_t stride, const uint16_t* indices, size_t index_count);
    // Builds the tree over every triangle; nothing without triangles.
    void build_tree();

    // The segment p -> q against the front faces of the triangles, all in mesh space: the nearest
    // crossing's parameter (the first one met in tree order among equals) and the unit face normal.
    bool query_segment(const float3& p, const float3& q, float& t, float3& normal) const;
    // The triangle nearest to c closer than r (mesh space): its closest point and unit face normal.
    bool query_sphere(const float3& c, float r, float3& closest, float3& normal) const;

    // Whether the grid of occupied cells alone rules the segment out (what query_segment then answers
    // without walking the tree); false without a grid.
    bool grid_rules_out(const float3& p, const float3& q) const;

    // The part's mesh-to-world matrix: the part matrix times the collider's world matrix.
    float4x4 world_matrix() const;

    // The grid seen through the mesh-to-world matrix m, for world points whose coordinates stay
    // within `bound` (each axis's largest magnitude): beyond it the rounding is not padded for.
    trimesh_world_grid_t world_grid(const float4x4& m, const float3& bound) const;

private:
    // Cells of the occupancy grid: at most this many, about cubes.
    static constexpr uint32_t max_cells = 1u << 16;
    // The cells a box of mesh space overlaps; false when the box has no number or leaves the grid's room.
    bool cell_range(const float3& lo, const float3& hi, uint32_t (&first)[3], uint32_t (&last)[3]) const;
    bool any_occupied(const float3& lo, const float3& hi) const;
    void build_occupancy();
    void build_blocks();

    std::vector<uint64_t> occupied; // one bit a cell, x fastest; empty: no grid (every query walks the tree)
    std::vector<uint64_t> occupied_blocks; // per cell: its block of 2 x 2 x 2 holds an occupied cell
    float3 grid_origin;
    float3 grid_scale; // cells per unit along each axis
    uint32_t grid_cells[3] = {0, 0, 0};

    struct build_entry_t {
        triangle_t triangle;
        float3 centroid;
    };
    void build_node(uint32_t i, uint32_t a, uint32_t b, int parent_axis, std::vector<build_entry_t>& entries);
};

// The leaf test: the crossing of p -> q with the front face of (a, b, c). t in [0, 1]; a segment that
// starts behind the face, ends before its plane, misses it or lies in its plane gives nothing, and so
// does a triangle without area.
bool segment_triangle_intersection(const float3& p, const float3& q, const float3& a, const float3& b, const float3& c,
                                   float& t);
// The node test: does the segment p -> q overlap the box (separating axes)? A segment that touches
// the box, or starts or ends on it, overlaps it whatever the rounding.
bool segment_aabb_overlap(const float3& p, const float3& q, const float3& box_min, const float3& box_max);
// The sphere node test, by the radius alone.
bool sphere_aabb_overlap(const float3& c, float r, const float3& box_min, const float3& box_max);
// The point of the triangle nearest to p (by Voronoi regions).
float3 closest_point_on_triangle(const float3& p, const float3& a, const float3& b, const float3& c);
