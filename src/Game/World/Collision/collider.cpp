/*
 * Keeps a shape registered with the stage while it is active, and holds the reactions the shapes
 * share: sending the message, passing fire damage to an enemy, and moving a ship while keeping its
 * world and playfield positions in step. Nothing here detects a hit; the caller does that and then
 * picks the reaction.
 */
#include "Game/World/Collision/collider.h"

#include <cmath>

#include "App/application.h"
#include "Core/property_types.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

KD_ENTITY_FACTORY(kdr_collider_t, entity_t, nullptr) {
    add_bool_property(this, "player_collider", &kdr_collider_t::player_collider);
    add_bool_property(this, "bullet_collider", &kdr_collider_t::bullet_collider);
    add_bool_property(this, "enemybullet_collider", &kdr_collider_t::enemybullet_collider);
    add_bool_property(this, "kellebulletmessage", &kdr_collider_t::kellebulletmessage);
    add_float_property(this, "damage", &kdr_collider_t::damage);
    add_stringhash_property(this, "message", &kdr_collider_t::message);
    add_stringlist_property(this, "receivers", &kdr_collider_t::receivers);
    add_float_property(this, "vulnerability_multiplier", &kdr_collider_t::vulnerability_multiplier);
}

kdr_collider_t::~kdr_collider_t() {
    // Covers a collider destroyed while still active, whose pointer would otherwise stay in the
    // registry.
    if (current_stage)
        current_stage->unregister_collider(this);
}

void kdr_collider_t::on_activated() {
    // Reset before registering, so that the index stays -1 when there is no stage.
    scene_index = -1;
    if (current_stage)
        current_stage->register_collider(this);
}

void kdr_collider_t::on_deactivated() {
    if (current_stage)
        current_stage->unregister_collider(this);
}

bool kdr_collider_t::touches_sphere(const float3&, float) { return false; }

float kdr_collider_t::cast_segment(const float3&, const float3&, float) { return -1.0f; }

bool kdr_collider_t::overlaps_playfield_rect(const float2&, const float2&) { return false; }

void kdr_collider_t::send_hit_message() {
    // Held for the whole list: a message that stops the stage leaves no stage current.
    kelodrav_scene_t* stage = current_stage;
    if (message.value == 0 || !stage)
        return;
    for (const std::string& receiver : receivers)
        if (entity_t* e = stage->find_by_name_hash(hash_string(receiver)))
            e->handle_message(message, nullptr);
}

void kdr_collider_t::damage_enemy_ancestor(float fire_damage) {
    // Written as negated comparisons so that a NaN is turned away as well.
    if (!(vulnerability_multiplier > 0.0f) || !(fire_damage > 0.0f))
        return;
    // The walk starts at the parent and ends at the nearest enemy, so enemies further up take no
    // damage.
    for (entity_t* p = parent; p; p = p->parent)
        if (p->is_kind_of(kelodrav_enemy_t::static_class_index())) {
            static_cast<kelodrav_enemy_t*>(p)->apply_damage(fire_damage * vulnerability_multiplier, false, 0, 1);
            return;
        }
}

bool flight_plane_position(const float3& world, float2& out) {
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return false;
    // The application's view comes first because it is the one the wobble cameras replace.
    const float4x4& view = application ? application->view : camera->view;
    const float3 offset = world - (camera->path_point + camera->world_offset);
    const float3 &x = view.axis(0), &y = view.axis(1);
    const float s = camera->camera_distance;
    // Dividing by the squared axis length cancels any scale in the view. An offset of 20 along an
    // axis of length 2 gives 40 / 4 = 10, and 0.1 at a camera distance of 100. Both axes and the
    // distance must not be zero.
    out = {dot(offset, x) / dot(x, x) / s, dot(offset, y) / dot(y, y) / s};
    return true;
}

void push_ship_out(kelodrav_player_t& ship, const float3& d, float reach) {
    const float distance = length(d);
    if (distance > 0.0f) {
        // Adds only the missing part: at distance 4 with a reach of 10 the factor is 1.5, which
        // adds 6. A ship beyond the reach would be drawn in.
        ship.world_pos += d * (reach / distance - 1.0f);
    } else {
        // No direction to leave by: up, in the flight plane.
        const kelodrav_camera_t* camera = current_camera;
        const float4x4& view = application ? application->view
                               : camera    ? camera->view
                                           : float4x4::identity_matrix();
        const float3 up = view.axis(1);
        const float up_length = length(up);
        // Scaled to length reach whatever the axis length; an axis of length 0 falls back to world
        // Y.
        ship.world_pos += up_length > 0.0f ? up * (reach / up_length) : float3{0.0f, reach, 0.0f};
    }
    // Without a camera this does nothing, and the old playfield position remains.
    flight_plane_position(ship.world_pos, ship.playfield_pos);
}
