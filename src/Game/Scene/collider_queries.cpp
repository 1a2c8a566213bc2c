// The stage's collider registries and its queries against colliders and level geometry.
#include <cfloat>
#include <cmath>

#include "Core/Math/math_helpers.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/Collision/collider.h"
#include "Game/World/Collision/trianglemesh_collider.h"

namespace {

// The comparisons are strict, so boxes that merely touch count as overlapping and the exact test
// behind them still runs.
bool boxes_overlap(const aabb_t& a, const aabb_t& b) {
    for (int k = 0; k < 3; ++k)
        if (a.min[k] > b.max[k] || b.min[k] > a.max[k])
            return false;
    return true;
}

// The part's world box, false when its bounds are empty (a mesh without bounds is never a candidate).
bool part_world_box(const trimesh_part_t& part, aabb_t& out) {
    aabb_t local;
    local.min = part.bounds_min.xyz();
    local.max = part.bounds_max.xyz();
    if (!local.is_valid() || !part.collider)
        return false;
    out = aabb_t::transform(part.collider->get_world_matrix(), local);
    return true;
}

// Calls visit on every part of the active mesh colliders whose world box overlaps the box, in list
// order, until it returns true.
template <class Visit>
bool for_parts_in(const std::vector<kdr_trianglemesh_collider_t*>& colliders, const aabb_t& box, Visit visit) {
    // The return value tells whether a visit stopped the walk; a visitor that wants every
    // candidate returns false each time.
    for (kdr_trianglemesh_collider_t* collider : colliders) {
        if (!collider->is_active())
            continue;
        for (trimesh_part_t& part : collider->parts) {
            aabb_t world;
            if (part_world_box(part, world) && boxes_overlap(world, box) && visit(part))
                return true;
        }
    }
    return false;
}

} // namespace

void kelodrav_scene_t::register_collider(kdr_collider_t* collider) {
    // The collider remembers its slot in the list, which lets unregister_collider find it without
    // a search.
    collider->scene_index = int32_t(colliders.size());
    colliders.push_back(collider);
}

void kelodrav_scene_t::unregister_collider(kdr_collider_t* collider) {
    const int32_t i = collider->scene_index;
    // An index of -1, or a slot now held by another collider, makes the call do nothing, so
    // unregistering twice is harmless.
    if (i < 0 || size_t(i) >= colliders.size() || colliders[size_t(i)] != collider)
        return;
    // The last collider moves into the freed slot, so list order is not kept. The removed one's
    // index is cleared last: when it is itself the last entry, the line that renumbers the moved
    // collider writes to it too, and would otherwise leave it with i.
    kdr_collider_t* last = colliders.back();
    colliders[size_t(i)] = last;
    last->scene_index = i;
    colliders.pop_back();
    collider->scene_index = -1;
}

bool kelodrav_scene_t::point_in_colliders(const float3& point, float radius) {
    for (kdr_collider_t* c : colliders)
        if (c->player_collider && c->touches_sphere(point, radius))
            return true;
    return false;
}

kdr_collider_t* kelodrav_scene_t::raycast_colliders(const float3& from, const float3& to, float radius, float& t) {
    // t stays at FLT_MAX when nothing is hit. A negative cast result is a miss, and on equal
    // distances the collider earlier in the list wins.
    t = FLT_MAX;
    kdr_collider_t* nearest = nullptr;
    for (kdr_collider_t* c : colliders) {
        if (!c->bullet_collider)
            continue;
        const float u = c->cast_segment(from, to, radius);
        if (u >= 0.0f && u < t) {
            t = u;
            nearest = c;
        }
    }
    return nearest;
}

void kelodrav_scene_t::collect_mesh_colliders(const aabb_t& box, std::vector<trimesh_part_t*>& out) {
    out.clear();
    // The list receives pointers to the colliders' own parts, not copies, so it is valid only as
    // long as those parts stay in place.
    for_parts_in(mesh_colliders, box, [&out](trimesh_part_t& part) {
        out.push_back(&part);
        return false;
    });
}

bool kelodrav_scene_t::segment_hits_geometry(float3& point, float3& normal, const float3& from, const float3& to) {
    // Growing the box by both ends bounds the segment whichever way it runs. The box only picks
    // candidates; intersect_segment decides, and the first part to report a hit in list order ends
    // the search.
    aabb_t box;
    aabb_grow(box, from);
    aabb_grow(box, to);
    return for_parts_in(mesh_colliders, box, [&](const trimesh_part_t& part) {
        return kdr_trianglemesh_collider_t::intersect_segment(part, point, normal, from, to);
    });
}

bool kelodrav_scene_t::sphere_hits_geometry(float3& normal, float3& pushed_centre, const float3& centre, float radius) {
    aabb_t box;
    // A centre of (10, 0, 0) with radius 2 gives a box from (8, -2, -2) to (12, 2, 2). Only the
    // first part that collides is reported.
    box.min = centre - float3{radius, radius, radius};
    box.max = centre + float3{radius, radius, radius};
    return for_parts_in(mesh_colliders, box, [&](const trimesh_part_t& part) {
        return kdr_trianglemesh_collider_t::collide_sphere(part, pushed_centre, normal, centre, radius);
    });
}
