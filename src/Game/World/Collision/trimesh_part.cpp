#include "Game/World/Collision/trimesh_part.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Game/World/Collision/trianglemesh_collider.h"

namespace {

// Slack of the segment-box cross-axis tests.
constexpr float cross_axis_slack = 1e-5f;

float3 xyz(const float4& v) { return {v.x, v.y, v.z}; }

uint32_t range_size(uint32_t a, uint32_t b) { return b - a + 1; }

float3 absolute(const float3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// The box test rounds its midpoints, centres and products: a segment that starts or ends exactly on a
// triangle lies exactly on the faces of the boxes that hold it, and the rounding alone would drop
// them. So each box is widened by this share of the largest coordinate in play, many times what the
// rounding of the box test and of the leaf test can come to, and still far below anything a box's
// size could tell apart.
constexpr float box_rounding_slack = 1.0f / 65536.0f;

float largest_magnitude(const float3& a, const float3& b) {
    return std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x), std::fabs(b.y), std::fabs(b.z)});
}

// What the node and leaf tests of one segment query share: its start, midpoint, half vector and that
// vector's absolute values, p - q, and its largest coordinate.
struct segment_probe_t {
    float3 p, m, h, ah, qp;
    float magnitude;
    segment_probe_t(const float3& p_, const float3& q)
        : p(p_), m((p_ + q) * 0.5f), h(q - m), ah(absolute(h)), qp(p_ - q), magnitude(largest_magnitude(p_, q)) {}
};

// The separating-axis test of a segment against a box widened for rounding (see box_rounding_slack).
inline bool probe_overlaps_box(const segment_probe_t& s, const float3& box_min, const float3& box_max) {
    const float3 c = (box_min + box_max) * 0.5f;
    const float slack = box_rounding_slack * (s.magnitude + largest_magnitude(box_min, box_max));
    const float3 e = box_max - c + float3{slack, slack, slack};
    const float3 d = s.m - c;
    const float3 &h = s.h, &ah = s.ah;
    for (int k = 0; k < 3; ++k)
        if (std::fabs(d[k]) > e[k] + ah[k])
            return false;
    if (std::fabs(d.y * h.z - d.z * h.y) > e.y * (ah.z + cross_axis_slack) + e.z * (ah.y + cross_axis_slack))
        return false;
    if (std::fabs(d.z * h.x - d.x * h.z) > e.x * (ah.z + cross_axis_slack) + e.z * (ah.x + cross_axis_slack))
        return false;
    if (std::fabs(d.x * h.y - d.y * h.x) > e.x * (ah.y + cross_axis_slack) + e.y * (ah.x + cross_axis_slack))
        return false;
    return true;
}

// The leaf test with p - q given.
inline bool crossing(const float3& p, const float3& qp, const float3& a, const float3& b, const float3& c, float& t,
                     float3& n) {
    const float3 ab = b - a, ac = c - a;
    n = cross(ab, ac);
    const float3 ap = p - a;
    const float num = dot(ap, n);
    const float den = dot(qp, n);
    if (num < 0.0f || num > den || !(den > 0.0f) || !(dot(n, n) > 0.0f))
        return false;
    const float3 e = cross(qp, ap);
    const float v = dot(ac, e);
    if (v < 0.0f || v > den)
        return false;
    const float w = -dot(ab, e);
    if (w < 0.0f || v + w > den)
        return false;
    t = num / den;
    return true;
}

void query_segment_node(const trimesh_part_t& part, uint32_t i, uint32_t a, uint32_t b, const segment_probe_t& s,
                        float& best_t, float3& normal) {
    while (range_size(a, b) > trimesh_leaf_triangles) {
        const trimesh_node_t& node = part.nodes[i];
        if (!probe_overlaps_box(s, xyz(node.box_min), xyz(node.box_max)))
            return;
        const uint32_t mid = a + (b - a) / 2;
        query_segment_node(part, 2 * i + 1, a, mid, s, best_t, normal);
        i = 2 * i + 2;
        a = mid + 1;
    }
    for (uint32_t k = a; k <= b; ++k) {
        const trimesh_part_t::triangle_t& tri = part.triangles[k];
        const float3 &va = part.vertices[tri[0]], &vb = part.vertices[tri[1]], &vc = part.vertices[tri[2]];
        float t;
        float3 n;
        if (crossing(s.p, s.qp, va, vb, vc, t, n) && t < best_t) {
            best_t = t;
            normal = n / length(n);
        }
    }
}

void query_sphere_node(const trimesh_part_t& part, uint32_t i, uint32_t a, uint32_t b, const float3& c, float r,
                       float& best_distance, float3& closest, float3& normal) {
    while (range_size(a, b) > trimesh_leaf_triangles) {
        const trimesh_node_t& node = part.nodes[i];
        if (!sphere_aabb_overlap(c, r, xyz(node.box_min), xyz(node.box_max)))
            return;
        const uint32_t mid = a + (b - a) / 2;
        query_sphere_node(part, 2 * i + 1, a, mid, c, r, best_distance, closest, normal);
        i = 2 * i + 2;
        a = mid + 1;
    }
    for (uint32_t k = a; k <= b; ++k) {
        const trimesh_part_t::triangle_t& tri = part.triangles[k];
        const float3 &va = part.vertices[tri[0]], &vb = part.vertices[tri[1]], &vc = part.vertices[tri[2]];
        const float3 n = cross(vb - va, vc - va);
        if (!(dot(n, n) > 0.0f))
            continue; // no area: no closest point worth a direction
        const float3 x = closest_point_on_triangle(c, va, vb, vc);
        const float3 d = x - c;
        const float g = dot(d, d);
        if (r * r > g && g < best_distance * best_distance) {
            best_distance = std::sqrt(g);
            closest = x;
            normal = n / length(n);
        }
    }
}

} // namespace

trimesh_piece_result trimesh_part_t::append_piece(const uint8_t* vertex_bytes, size_t vertex_size,
                                                  uint32_t vertex_count, uint32_t stride, const uint16_t* indices,
                                                  size_t index_count) {
    if (stride < 12 || !vertex_bytes)
        return trimesh_piece_result::skipped;
    // Vertices whose position lies wholly inside the bytes.
    const size_t readable = vertex_size < 12 ? 0 : (vertex_size - 12) / stride + 1;
    const uint32_t count = uint32_t(std::min<size_t>(vertex_count, readable));
    const size_t base = vertices.size();
    if (base + count > trimesh_max_vertices)
        return trimesh_piece_result::full;

    vertices.resize(base + count);
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(&vertices[base + v], vertex_bytes + size_t(v) * stride, sizeof(float3));
    if (!indices)
        return trimesh_piece_result::appended;
    for (size_t i = 0; i + 3 <= index_count; i += 3) {
        const uint16_t* tri = indices + i;
        if (tri[0] >= count || tri[1] >= count || tri[2] >= count)
            continue;
        triangles.push_back({uint16_t(tri[0] + base), uint16_t(tri[1] + base), uint16_t(tri[2] + base)});
    }
    return trimesh_piece_result::appended;
}

void trimesh_part_t::build_tree() {
    nodes.clear();
    if (triangles.empty())
        return;
    std::vector<build_entry_t> entries(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i) {
        const triangle_t& t = triangles[i];
        entries[i] = {t, (vertices[t[0]] + vertices[t[1]] + vertices[t[2]]) / 3.0f};
    }
    build_node(0, 0, uint32_t(triangles.size() - 1), -1, entries);
    for (size_t i = 0; i < triangles.size(); ++i)
        triangles[i] = entries[i].triangle;
    build_occupancy();
}

namespace {

// Boxes are widened by this share of the part's size (and at least this much), so that rounding in
// the grid's arithmetic never leaves out a cell that a triangle or a segment touches.
constexpr float grid_slack = 1e-4f;

} // namespace

bool trimesh_part_t::cell_range(const float3& lo, const float3& hi, uint32_t (&first)[3], uint32_t (&last)[3]) const {
    for (int k = 0; k < 3; ++k) {
        const float a = (lo[k] - grid_origin[k]) * grid_scale[k], b = (hi[k] - grid_origin[k]) * grid_scale[k];
        // Not numbers, or far past the grid: no answer from the grid.
        if (!(a >= -1e6f && b <= 1e6f && a <= b))
            return false;
        // Truncation is the floor at 0 and above; below, the cell is 0 either way.
        const uint32_t top = grid_cells[k] - 1;
        first[k] = a > 0.0f ? std::min(uint32_t(a), top) : 0;
        last[k] = b > 0.0f ? std::min(uint32_t(b), top) : 0;
    }
    return true;
}

bool trimesh_part_t::any_occupied(const float3& lo, const float3& hi) const {
    uint32_t first[3], last[3];
    if (occupied.empty() || !cell_range(lo, hi, first, last))
        return true;
    return trimesh_cells_any_set(occupied.data(), grid_cells, first, last);
}

namespace {

// Whether the triangle touches the box (centre c, half extents e), by separating axes: the box's
// three, the triangle's normal and the nine crosses of an edge with a box axis. In double, so that
// rounding cannot drop a cell the padded box would give.
bool triangle_touches_box(const float3& a, const float3& b, const float3& c, const double (&centre)[3],
                          const double (&e)[3]) {
    double v[3][3];
    for (int k = 0; k < 3; ++k) {
        v[0][k] = double(a[k]) - centre[k];
        v[1][k] = double(b[k]) - centre[k];
        v[2][k] = double(c[k]) - centre[k];
    }
    auto dot3 = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    // Separated along axis u when the three projections all lie beyond the box's reach.
    auto apart = [&](const double* u) {
        const double p0 = dot3(v[0], u), p1 = dot3(v[1], u), p2 = dot3(v[2], u);
        const double r = e[0] * std::fabs(u[0]) + e[1] * std::fabs(u[1]) + e[2] * std::fabs(u[2]);
        return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
    };
    const double f[3][3] = {{v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]},
                            {v[2][0] - v[1][0], v[2][1] - v[1][1], v[2][2] - v[1][2]},
                            {v[0][0] - v[2][0], v[0][1] - v[2][1], v[0][2] - v[2][2]}};
    for (int k = 0; k < 3; ++k) {
        const double u[3] = {double(k == 0), double(k == 1), double(k == 2)};
        if (apart(u))
            return false;
    }
    const double n[3] = {f[0][1] * f[1][2] - f[0][2] * f[1][1], f[0][2] * f[1][0] - f[0][0] * f[1][2],
                         f[0][0] * f[1][1] - f[0][1] * f[1][0]};
    if (apart(n))
        return false;
    for (const auto& edge : f) {
        const double crosses[3][3] = {{0.0, -edge[2], edge[1]}, {edge[2], 0.0, -edge[0]}, {-edge[1], edge[0], 0.0}};
        for (const auto& u : crosses)
            if (apart(u))
                return false;
    }
    return true;
}

} // namespace

void trimesh_part_t::build_occupancy() {
    occupied.clear();
    occupied_blocks.clear();
    grid_cells[0] = grid_cells[1] = grid_cells[2] = 0;
    const float3 lo = xyz(nodes[0].box_min), hi = xyz(nodes[0].box_max);
    const float3 extent = hi - lo;
    const float largest = std::max({extent.x, extent.y, extent.z});
    if (!std::isfinite(largest) || !(largest > 0.0f))
        return; // no room to divide: every query walks the tree
    // Cells about cubes, as many as the room allows (a long part gets fine cells, not 64 along its
    // length): a thin part gets one layer across its thin side.
    float size = largest / 4096.0f;
    // Below the normal floats a sixteenth more rounds back to the same size, which would never come to
    // few enough cells: so small a part (a damaged model's) keeps no grid.
    if (!std::isnormal(size))
        return;
    for (;;) {
        uint64_t total = 1;
        for (int k = 0; k < 3; ++k)
            total *= uint64_t(std::max(1.0f, std::ceil(extent[k] / size)));
        if (total <= max_cells)
            break;
        size *= 1.0625f;
    }
    for (int k = 0; k < 3; ++k) {
        grid_cells[k] = uint32_t(std::max(1.0f, std::ceil(extent[k] / size)));
        // The grid covers the box with room to spare; a flat axis takes one cell of the common size.
        grid_scale[k] = 1.0f / size;
    }
    grid_origin = lo;
    occupied.assign((size_t(grid_cells[0]) * grid_cells[1] * grid_cells[2] + 63) / 64, 0);
    const float pad = std::max(grid_slack * largest, grid_slack);
    // A cell is marked when the triangle touches it widened by the pad, not merely the triangle's
    // box: a large slanted face then leaves the cells above and below it free.
    const double half[3] = {0.5 * double(size) + double(pad), 0.5 * double(size) + double(pad),
                            0.5 * double(size) + double(pad)};
    for (const triangle_t& t : triangles) {
        const float3 &a = vertices[t[0]], &b = vertices[t[1]], &c = vertices[t[2]];
        float3 tlo, thi;
        for (int k = 0; k < 3; ++k) {
            tlo[k] = std::min({a[k], b[k], c[k]}) - pad;
            thi[k] = std::max({a[k], b[k], c[k]}) + pad;
        }
        uint32_t first[3], last[3];
        if (!cell_range(tlo, thi, first, last)) {
            occupied.clear(); // a triangle the grid cannot place: keep no grid at all
            return;
        }
        for (uint32_t z = first[2]; z <= last[2]; ++z)
            for (uint32_t y = first[1]; y <= last[1]; ++y)
                for (uint32_t x = first[0]; x <= last[0]; ++x) {
                    const size_t cell = (size_t(z) * grid_cells[1] + y) * grid_cells[0] + x;
                    // The cell as the queries see it: origin + index / scale.
                    const uint32_t at[3] = {x, y, z};
                    double centre[3];
                    for (int k = 0; k < 3; ++k)
                        centre[k] = double(grid_origin[k]) + (double(at[k]) + 0.5) * double(size);
                    if (triangle_touches_box(a, b, c, centre, half))
                        occupied[cell >> 6] |= uint64_t(1) << (cell & 63);
                }
    }
    build_blocks();
}

void trimesh_part_t::build_blocks() {
    occupied_blocks.assign(occupied.size(), 0);
    const uint32_t nx = grid_cells[0], ny = grid_cells[1], nz = grid_cells[2];
    auto set = [this](size_t cell) { return occupied[cell >> 6] >> (cell & 63) & 1u; };
    for (uint32_t z = 0; z < nz; ++z)
        for (uint32_t y = 0; y < ny; ++y)
            for (uint32_t x = 0; x < nx; ++x) {
                bool any = false;
                for (uint32_t dz = 0; dz < 2 && z + dz < nz; ++dz)
                    for (uint32_t dy = 0; dy < 2 && y + dy < ny; ++dy)
                        for (uint32_t dx = 0; dx < 2 && x + dx < nx; ++dx)
                            any |= set((size_t(z + dz) * ny + (y + dy)) * nx + (x + dx)) != 0;
                const size_t cell = (size_t(z) * ny + y) * nx + x;
                if (any)
                    occupied_blocks[cell >> 6] |= uint64_t(1) << (cell & 63);
            }
}

void trimesh_part_t::build_node(uint32_t i, uint32_t a, uint32_t b, int parent_axis,
                                std::vector<build_entry_t>& entries) {
    float3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (uint32_t k = a; k <= b; ++k)
        for (uint16_t v : entries[k].triangle)
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], vertices[v][c]);
                hi[c] = std::max(hi[c], vertices[v][c]);
            }
    if (nodes.size() < size_t(i) + 1)
        nodes.resize(size_t(i) + 1);
    nodes[i] = {float4(lo, 0.0f), float4(hi, 0.0f)};
    if (range_size(a, b) <= trimesh_leaf_triangles)
        return;

    const float3 extent = hi - lo;
    int axis = 0;
    if (extent.y > extent.x)
        axis = 1;
    if (extent.z > extent[axis])
        axis = 2;
    // The parent's sort already ordered this range along that axis.
    if (axis != parent_axis) {
        // NaN centroids (damaged positions) sort last, so the order stays strict and weak.
        std::stable_sort(entries.begin() + a, entries.begin() + b + 1,
                         [axis](const build_entry_t& l, const build_entry_t& r) {
                             const float x = l.centroid[axis], y = r.centroid[axis];
                             return std::isnan(y) ? !std::isnan(x) : x < y;
                         });
    }
    const uint32_t mid = a + (b - a) / 2;
    build_node(2 * i + 1, a, mid, axis, entries);
    build_node(2 * i + 2, mid + 1, b, axis, entries);
}

bool trimesh_part_t::grid_rules_out(const float3& p, const float3& q) const {
    if (occupied.empty())
        return false;
    // A segment whose (widened) box meets only empty cells meets no triangle.
    const float pad = grid_slack / grid_scale[0] + grid_slack;
    const float3 lo{std::min(p.x, q.x) - pad, std::min(p.y, q.y) - pad, std::min(p.z, q.z) - pad};
    const float3 hi{std::max(p.x, q.x) + pad, std::max(p.y, q.y) + pad, std::max(p.z, q.z) + pad};
    return !any_occupied(lo, hi);
}

trimesh_world_grid_t trimesh_part_t::world_grid(const float4x4& m, const float3& bound) const {
    trimesh_world_grid_t g;
    if (occupied.empty() || triangles.empty())
        return g;
    const float3 t = m.translation();
    for (int k = 0; k < 3; ++k) {
        // Mesh coordinate k is (p - t) . a / |a|^2 (the collider's way), and the grid's (that - origin) *
        // scale: one affine map, worked out in double.
        const float3 a = m.axis(k);
        const double a2 = double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z;
        if (!(a2 > 0.0) || !std::isfinite(a2))
            return {}; // a flat or broken matrix: every segment goes to the query
        const double s = double(grid_scale[k]);
        const double r[3] = {a.x / a2 * s, a.y / a2 * s, a.z / a2 * s};
        const double off = -((double(t.x) * a.x + double(t.y) * a.y + double(t.z) * a.z) / a2 + grid_origin[k]) * s;
        g.x[k] = float(r[0]);
        g.y[k] = float(r[1]);
        g.z[k] = float(r[2]);
        g.offset[k] = float(off);
        g.top[k] = float(grid_cells[k] - 1);
        // The query widens a segment's box by its own slack; beyond that, what the two ways of
        // rounding can differ by, many times over.
        double spread = std::fabs(off) + std::fabs(double(grid_origin[k])) * s;
        for (int j = 0; j < 3; ++j)
            spread += std::fabs(r[j]) * (std::fabs(double(bound[j])) + std::fabs(double(t[j])));
        g.pad[k] = float(grid_slack * (1.0 + s) + 64.0 * FLT_EPSILON * spread);
        if (!std::isfinite(g.x[k]) || !std::isfinite(g.y[k]) || !std::isfinite(g.z[k]) ||
            !std::isfinite(g.offset[k]) || !std::isfinite(g.pad[k]))
            return {};
        g.cells[k] = grid_cells[k];
    }
    g.bits = occupied.data();
    g.blocks = occupied_blocks.size() == occupied.size() ? occupied_blocks.data() : nullptr;
    return g;
}

bool trimesh_part_t::query_segment(const float3& p, const float3& q, float& t, float3& normal) const {
    if (triangles.empty() || nodes.empty())
        return false;
    if (grid_rules_out(p, q))
        return false;
    float best = FLT_MAX;
    query_segment_node(*this, 0, 0, uint32_t(triangles.size() - 1), segment_probe_t(p, q), best, normal);
    if (!(best < FLT_MAX))
        return false;
    t = best;
    return true;
}

bool trimesh_part_t::query_sphere(const float3& c, float r, float3& closest, float3& normal) const {
    if (triangles.empty() || nodes.empty())
        return false;
    float best = 10.0f * r;
    query_sphere_node(*this, 0, 0, uint32_t(triangles.size() - 1), c, r, best, closest, normal);
    return best < 10.0f * r;
}

float4x4 trimesh_part_t::world_matrix() const {
    if (!collider)
        return part_matrix;
    float4x4 m;
    m.mul(part_matrix, collider->get_world_matrix());
    return m;
}

bool segment_triangle_intersection(const float3& p, const float3& q, const float3& a, const float3& b, const float3& c,
                                   float& t) {
    float3 n;
    return crossing(p, p - q, a, b, c, t, n);
}

bool segment_aabb_overlap(const float3& p, const float3& q, const float3& box_min, const float3& box_max) {
    return probe_overlaps_box(segment_probe_t(p, q), box_min, box_max);
}

bool sphere_aabb_overlap(const float3& c, float r, const float3& box_min, const float3& box_max) {
    for (int k = 0; k < 3; ++k)
        if (box_min[k] > c[k] + r || c[k] - r > box_max[k])
            return false;
    return true;
}

float3 closest_point_on_triangle(const float3& p, const float3& a, const float3& b, const float3& c) {
    const float3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const float3 bp = p - b;
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const float3 cp = p - c;
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float sum = va + vb + vc;
    return a + ab * (vb / sum) + ac * (vc / sum);
}
