// The stage's collider registry and its queries against the colliders.
#include <cfloat>

#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/Collision/collider.h"

void kelodrav_scene_t::register_collider(kdr_collider_t* collider) {
    collider->scene_index = int32_t(colliders.size());
    colliders.push_back(collider);
}

void kelodrav_scene_t::unregister_collider(kdr_collider_t* collider) {
    const int32_t i = collider->scene_index;
    if (i < 0 || size_t(i) >= colliders.size() || colliders[size_t(i)] != collider)
        return;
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
