#pragma once
// kdr_trianglemesh_collider_t: the solid stage geometry. At its first activation that finds its model it
// copies the triangles of every mesh of that model into parts, each with a box tree, and joins the
// stage's list of mesh colliders while it is active; the stage's geometry queries ask its parts. It
// draws nothing and does nothing per frame. The parts are never rebuilt: the queries always place them
// with the collider's current world matrix.
#include <vector>

#include "Core/Math/aabb.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/World/Collision/trimesh_part.h"

namespace qor3d {
class mesh_t;
}

class kdr_trianglemesh_collider_t : public entity_t {
    KD_ENTITY_CLASS(kdr_trianglemesh_collider_t)
public:
    kdr_trianglemesh_collider_t() = default;
    // The copy takes the parts as they are, placed by the copy from then on: the original may go first.
    kdr_trianglemesh_collider_t(const kdr_trianglemesh_collider_t& other);
    // Leaves the stage's list when still in it.
    ~kdr_trianglemesh_collider_t() override;

    // Builds the parts unless built; a model that gives no nodes leaves the collider unbuilt and out of
    // the list, to try again at the next activation. Then joins the stage's list.
    void on_activated() override;
    // Leaves the stage's list (the last entry takes its place).
    void on_deactivated() override;

    // The nearest crossing of the world segment with a front face of the part: the world point and
    // the face normal turned by the part's matrix (unit only when that has no scale). The outputs are
    // untouched on a miss.
    static bool intersect_segment(const trimesh_part_t& part, float3& hit, float3& normal, const float3& from,
                                  const float3& to);
    // The same with the part's world matrix (part.world_matrix()) already made, for many segments.
    static bool intersect_segment(const trimesh_part_t& part, const float4x4& world, float3& hit, float3& normal,
                                  const float3& from, const float3& to);
    // When a triangle of the part is closer than radius to the world centre (the radius is compared in
    // mesh space, unscaled), the centre moved along the line from the nearest triangle's closest point
    // until it just touches, and that triangle's turned face normal. A centre on the triangle is moved
    // along the normal.
    static bool collide_sphere(const trimesh_part_t& part, float3& pushed_centre, float3& normal, const float3& centre,
                               float radius);

    bool built = false;
    std::vector<trimesh_part_t> parts; // one per model node with a mesh that gave triangles

    // Reflected: the model whose triangles make the shape.
    stringhash collider_object;

private:
    // False when the model gave no nodes.
    bool build_parts();
    void add_part(const qor3d::mesh_t& mesh, const float4x4& node_matrix, const aabb_t& node_bounds);
    void leave_stage_list();
};
