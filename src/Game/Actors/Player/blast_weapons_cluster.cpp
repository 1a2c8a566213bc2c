// The cluster bomb throws its bomblets; each drifts to a point near where it was thrown and explodes
// there, cancelling bullets and hurting enemies and colliders in its circle.
#include <algorithm>
#include <cmath>

#include "Core/property_types.h"
#include "Core/random.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/blast_weapons.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/collider.h"
#include "Game/World/GlobalData/global_data.h"

// Nothing to reflect here: how many bomblets are thrown is set on each bomblet child, in its
// bomb_num.
KD_ENTITY_FACTORY(kdr_cluster_bomb_t, kdr_secondary_weapon_t, nullptr) {}

KD_ENTITY_FACTORY(kdr_cluster_bombica_t, model_t, nullptr) {
    add_float2_property(this, "smooth_rate", &kdr_cluster_bombica_t::smooth_rate);
    add_float_property(this, "target_dist_to_explode", &kdr_cluster_bombica_t::target_dist_to_explode);
    add_float_property(this, "radius", &kdr_cluster_bombica_t::radius);
    add_float_property(this, "damage", &kdr_cluster_bombica_t::damage);
    add_int_property(this, "bomb_num", &kdr_cluster_bombica_t::bomb_num);
    add_angle_property(this, "min_angle", &kdr_cluster_bombica_t::min_angle);
    add_angle_property(this, "max_angle", &kdr_cluster_bombica_t::max_angle);
    add_float_property(this, "min_dist", &kdr_cluster_bombica_t::min_dist);
    add_float_property(this, "max_dist", &kdr_cluster_bombica_t::max_dist);
}

namespace {

// The stage's replay pace: 1 in normal play, the frames each step replays while the stage rewinds.
float frame_factor() { return current_stage ? current_stage->replay_speed : 1.0f; }

} // namespace

void kdr_cluster_bomb_t::on_start() {
    kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return;
    const float4x4 m = get_world_matrix();
    // The bomblet children together throw at most the ceiling, the first ones in full.
    int32_t left = max_clones_per_start;
    for (entity_t* c = first_child; c && left > 0; c = c->next_sibling) {
        if (c->class_index() != kdr_cluster_bombica_t::static_class_index())
            continue;
        // The loop runs only while left is above 0, so the clamp's bounds stay in order; a
        // negative bomb_num throws none. With 8 left and two children asking for 5 and 6, the
        // first throws 5 and the second 3.
        const int32_t count = std::clamp(static_cast<kdr_cluster_bombica_t*>(c)->bomb_num, 0, left);
        for (int32_t i = 0; i < count; ++i)
            stage->spawn_clone(c, m);
        left -= count;
    }
}

void kdr_cluster_bombica_t::on_activated() {
    model_t::on_activated();
    // All three draws come before the camera test, so the shared generator advances by the same
    // number of draws whether or not there is a camera.
    bomblet_rate = random_float(smooth_rate.x, smooth_rate.y);
    const float spread = random_float(min_angle, max_angle);
    const float distance = random_float(min_dist, max_dist);
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return;
    const float4x4& w = get_world_matrix();
    const float3 p = w.translation();
    bomblet_pos = camera->world_to_playfield(p);
    // The heading is measured on the playfield, between the projections of the bomblet and of a
    // point one z axis ahead of it. With that point straight along +x, a spread of 0.785 and a
    // distance of 4, the target lies about (2.83, 2.83) from the start.
    const float2 ahead = camera->world_to_playfield(p + w.axis(2));
    set_world_position(camera->playfield_to_world(bomblet_pos));
    const float angle = std::atan2(ahead.y - bomblet_pos.y, ahead.x - bomblet_pos.x) + spread;
    bomblet_target = {bomblet_pos.x + distance * std::cos(angle), bomblet_pos.y + distance * std::sin(angle)};
}

void kdr_cluster_bombica_t::update() {
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return;
    // Each update closes a fixed share of the gap that is left, so the bomblet slows as it nears
    // the target and never quite reaches it; target_dist_to_explode is what ends the flight. At
    // rate 0.05 and pace 1 a gap of 4 becomes 3.8, then 3.61, and falls below 0.1 after 72
    // updates.
    bomblet_pos.x += (bomblet_target.x - bomblet_pos.x) * frame_factor() * bomblet_rate;
    bomblet_pos.y += (bomblet_target.y - bomblet_pos.y) * frame_factor() * bomblet_rate;
    set_world_position(camera->playfield_to_world(bomblet_pos));
    const float dx = bomblet_target.x - bomblet_pos.x, dy = bomblet_target.y - bomblet_pos.y;
    // A distance that is not a number is not "still far": such a bomblet explodes rather than drifting on.
    if (std::sqrt(dx * dx + dy * dy) >= target_dist_to_explode) {
        model_t::update();
        return;
    }
    explode();
}

void kdr_cluster_bombica_t::explode() {
    for (entity_t* c = first_child; c; c = c->next_sibling)
        if (c->name == stringhash("explosion")) {
            c->activate_now(false);
            break;
        }
    kelodrav_scene_t* stage = current_stage;
    const kelodrav_camera_t* camera = current_camera;
    // Without a stage or a camera nothing is hit, but the bomblet is still deactivated below.
    if (stage && camera) {
        const float3 p = get_world_matrix().translation();
        const float2 c = camera->world_to_playfield(p);
        // Bullets and enemies are tested on the playfield and need the converted radius; the
        // colliders further down are tested in world space with the plain one.
        const float r = camera->world_size_to_playfield(p, radius);
        if (kdr_bullet_controller_t* bullets = stage->get_bullet_controller())
            bullets->pools[kdr_bullet_controller_t::enemy_pool].kill_in_circle(c, r);
        for (const entity_ref_t<kelodrav_enemy_t>& ref : stage->targetable_enemies)
            if (kelodrav_enemy_t* e = ref.get())
                e->damage_in_circle(c, r, damage, 1);
        const float multiplier = kdr_global_data ? kdr_global_data->secondaryweapon_damage_multiplier : 1.0f;
        // The segment is only about 0.17 long, so with the radius around it the cast amounts to a
        // sphere test at the blast. A negative result is a miss.
        const float3 to = p + float3{0.1f, 0.1f, 0.1f};
        // By index, with the size read again on each pass, because a hit may take colliders out of
        // the registry.
        for (size_t i = 0; i < stage->colliders.size(); ++i) {
            kdr_collider_t* collider = stage->colliders[i];
            if (collider->cast_segment(p, to, radius) >= 0.0f)
                strike_collider(*collider, multiplier * damage);
        }
    }
    deactivate();
}
