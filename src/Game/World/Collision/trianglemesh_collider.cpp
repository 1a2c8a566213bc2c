/*
 * Builds triangle parts with search trees from a model's meshes and answers segment and sphere
 * queries against them. The first successful activation reads the vertex and index buffers; later
 * ones reuse the parts. An active, built collider is listed by raw pointer in the current stage,
 * so deactivation and destruction both take it out. The static queries work on one part at a time:
 * they carry the input into the part's space, ask its tree and bring the result back to the world.
 */
#include "Game/World/Collision/trianglemesh_collider.h"

#include <algorithm>
#include <cmath>

#include "Core/property_types.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/Collision/collision_geometry.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Render/mesh.h"
#include "Render/model_data.h"

namespace {

const file_hint_t collider_object_hint{"3d files(*.dae;*.sph)|*.dae;*.sph", nullptr};

// A device buffer locked for reading for one scope; empty when the lock fails.
class buffer_read_t {
public:
    explicit buffer_read_t(platform::gpu_buffer_object_t* buffer) {
        void* data = nullptr;
        if (buffer && !platform::gpu_failed(buffer->lock(0, 0, &data, platform::gpu_lock::read_only)) && data) {
            buffer_ = buffer;
            bytes_ = static_cast<const uint8_t*>(data);
        }
    }
    // Unlocks only what the constructor recorded, so an early `continue` in add_part still
    // releases a buffer already locked.
    ~buffer_read_t() {
        if (buffer_)
            buffer_->unlock();
    }
    // A copy would unlock the same buffer a second time.
    buffer_read_t(const buffer_read_t&) = delete;
    buffer_read_t& operator=(const buffer_read_t&) = delete;

    const uint8_t* bytes() const { return bytes_; }
    size_t size() const { return buffer_ ? buffer_->size() : 0; }

private:
    platform::gpu_buffer_object_t* buffer_ = nullptr;
    const uint8_t* bytes_ = nullptr;
};

// Uses the three axes without the translation, as a direction needs. Any scale in the axes stays
// in the result, so it need not have unit length.
float3 turn(const float3& v, const float4x4& m) { return m.axis(0) * v.x + m.axis(1) * v.y + m.axis(2) * v.z; }

} // namespace

KD_ENTITY_FACTORY(kdr_trianglemesh_collider_t, entity_t, nullptr) {
    add_stringhash_property(this, "collider_object", &kdr_trianglemesh_collider_t::collider_object,
                            &collider_object_hint);
}

// The copied parts still point at the source collider and must be pointed at this one. `built`
// comes along, so the copy doesn't read the model again, but it joins the stage list only when
// activated.
kdr_trianglemesh_collider_t::kdr_trianglemesh_collider_t(const kdr_trianglemesh_collider_t& o)
    : entity_t(o), built(o.built), parts(o.parts), collider_object(o.collider_object) {
    for (trimesh_part_t& part : parts)
        part.collider = this;
}

kdr_trianglemesh_collider_t::~kdr_trianglemesh_collider_t() { leave_stage_list(); }

void kdr_trianglemesh_collider_t::on_activated() {
    // A failed build leaves `built` clear: the collider stays out of the list and the next
    // activation tries again.
    if (!built && !build_parts())
        return;
    if (current_stage)
        current_stage->mesh_colliders.push_back(this);
}

void kdr_trianglemesh_collider_t::on_deactivated() {
    if (built)
        leave_stage_list();
}

// Fills the gap with the last entry instead of shifting: removing A from [A, B, C] leaves [C, B],
// so list order means nothing. A collider not in the list is left alone, which lets the destructor
// run after a deactivation.
void kdr_trianglemesh_collider_t::leave_stage_list() {
    if (!current_stage)
        return;
    std::vector<kdr_trianglemesh_collider_t*>& list = current_stage->mesh_colliders;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end())
        return;
    *it = list.back();
    list.pop_back();
}

bool kdr_trianglemesh_collider_t::build_parts() {
    // A private instance of the model, its nodes placed within the model.
    model_data_t instance;
    if (qor3d::bind_model(instance, collider_object))
        instance.update_transforms(false);
    if (instance.nodes.empty())
        return false;
    // Set before the meshes are looked at: a model with nodes but no usable triangles counts as
    // built, with no parts, and isn't read again.
    built = true;
    for (const model_node_t& node : instance.nodes)
        if (node.mesh && node.mesh->is_mesh())
            add_part(*node.mesh, node.world_matrix, node.bounds);
    return true;
}

void kdr_trianglemesh_collider_t::add_part(const qor3d::mesh_t& mesh, const float4x4& node_matrix,
                                           const aabb_t& node_bounds) {
    trimesh_part_t part;
    part.part_matrix = node_matrix;
    part.bounds_min = float4(node_bounds.min, 0.0f);
    part.bounds_max = float4(node_bounds.max, 0.0f);
    part.collider = this;
    for (const qor3d::mesh_part_t& piece : mesh.parts) {
        // A buffer without vertices lives in the shared dynamic buffer: nothing of this mesh.
        if (piece.vertices.vertex_count == 0 || piece.vertices.stride < 12)
            continue;
        const buffer_read_t vertices(piece.vertices.buffer);
        if (!vertices.bytes())
            continue;
        const buffer_read_t indices(piece.indices.buffer);
        if (!indices.bytes())
            continue;
        // The declared count is capped by what the buffer holds: 600 bytes are 300 indices, so a
        // count of 360 becomes 300.
        const size_t index_count = std::min<size_t>(piece.indices.index_count, indices.size() / sizeof(uint16_t));
        const trimesh_piece_result r =
            part.append_piece(vertices.bytes(), vertices.size(), piece.vertices.vertex_count, piece.vertices.stride,
                              reinterpret_cast<const uint16_t*>(indices.bytes()), index_count);
        // A full part takes no more pieces, but what it already holds is kept and gets its tree.
        if (r == trimesh_piece_result::full)
            break;
    }
    if (part.triangles.empty())
        return; // nothing to build a tree over
    // The tree comes after the last piece, so that it covers the triangles of them all.
    part.build_tree();
    parts.push_back(std::move(part));
}

bool kdr_trianglemesh_collider_t::intersect_segment(const trimesh_part_t& part, float3& hit, float3& normal,
                                                    const float3& from, const float3& to) {
    return intersect_segment(part, part.world_matrix(), hit, normal, from, to);
}

// Takes the matrix ready-made, so a caller testing many segments against one part can compute it
// once. On a miss hit and normal keep their old values.
bool kdr_trianglemesh_collider_t::intersect_segment(const trimesh_part_t& part, const float4x4& m, float3& hit,
                                                    float3& normal, const float3& from, const float3& to) {
    const float3 p = box_space_point(from, m);
    const float3 q = box_space_point(to, m);
    float t;
    float3 n;
    if (!part.query_segment(p, q, t, n))
        return false;
    // An affine matrix keeps ratios along a line, so the t found in part space holds for the world
    // segment: from x = 0 to x = 10, t = 0.25 gives x = 2.5.
    hit = from + (to - from) * t;
    normal = turn(n, m);
    return true;
}

bool kdr_trianglemesh_collider_t::collide_sphere(const trimesh_part_t& part, float3& pushed_centre, float3& normal,
                                                 const float3& centre, float radius) {
    const float4x4 m = part.world_matrix();
    float3 closest, n;
    if (!part.query_sphere(box_space_point(centre, m), radius, closest, n))
        return false;
    const float3 w = transform_point(closest, m);
    normal = turn(n, m);
    const float3 away = centre - w;
    const float distance = length(away);
    // Puts the centre at radius from the closest point, on the side where it already lies: closest
    // point at the origin, centre (0, 0.5, 0) and radius 2 give (0, 2, 0). A centre exactly on the
    // surface has no such direction, so the normal serves, divided by its length because turn may
    // scale it.
    pushed_centre = distance > 0.0f ? w + away * (radius / distance) : w + normal * (radius / length(normal));
    return true;
}
