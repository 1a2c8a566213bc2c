/*
 * Steps a single bullet record by hand, outside any pool's array, so that a named pattern can be
 * watched over and over. The record lives in the entity and merely points at the stage's enemy
 * pool. Each update first sets the record's heading and, from the model's muzzle, its position,
 * and only then starts or steps the pattern, so shots leave from where the shooter stands in that
 * frame.
 */
#include "Game/Actors/Bullets/bullet_test.h"

#include <cmath>

#include "App/application.h"
#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_action_terms.h"
#include "Game/Actors/Bullets/bullet_actions.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Render/model_property.h"

KD_ENTITY_FACTORY(kdr_bullet_test_t, merge_entity_t, nullptr) {
    using T = kdr_bullet_test_t;
    add_string_property(this, "action_name", &T::action_name);
    add_float_property(this, "length_multiplier", &T::length_multiplier);
    add_float2_property(this, "bullet_pos", &T::bullet_pos);
    add_float_property(this, "interval", &T::interval);
    add_angle_property(this, "angle_interval", &T::angle_interval);
    add_float_property(this, "lissaspeed", &T::lissaspeed);
    add_int_property(this, "wait", &T::wait);
    add_mesh_property(this, "object", &T::object);
}

namespace {

float3 unit(const float3& v) {
    const float l = std::sqrt(dot(v, v));
    return l > 0.0f ? v / l : v;
}

// The shooter at the world point, turned by theta in the playfield's plane (the camera's x and y).
float4x4 placement(const float3& at, float theta) {
    // These world axes stay in use when there is no camera. A theta of a quarter turn takes the
    // model's x axis to the camera's y and its y axis to minus x; z is not turned.
    float3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    if (current_camera) {
        const float4x4& v = current_camera->virtual3d_to_world_matrix;
        x = unit(v.axis(0));
        y = unit(v.axis(1));
        z = unit(v.axis(2));
    }
    const float c = std::cos(theta), s = std::sin(theta);
    float4x4 m = float4x4::identity_matrix();
    m.axis(0) = x * c + y * s;
    m.axis(1) = y * c - x * s;
    m.axis(2) = z;
    m.translation() = at;
    return m;
}

} // namespace

kdr_bullet_test_t::~kdr_bullet_test_t() { object.set_render_list(nullptr); }

// Called on activation and again in each update, so the record never keeps a pool pointer from an
// earlier stage; without a stage or controller the pointer is null.
void kdr_bullet_test_t::bind_pool() {
    kdr_bullet_controller_t* controller = current_stage ? current_stage->get_bullet_controller() : nullptr;
    record.pool = controller ? &controller->pools[kdr_bullet_controller_t::enemy_pool] : nullptr;
}

void kdr_bullet_test_t::on_activated() {
    merge_entity_t::on_activated();
    record.pos = bullet_pos;
    record.owner = entity_ref_t<entity_t>(this);
    bind_pool();
    countdown = wait;
    if (!object.nodes.empty()) {
        qor3d::bind_model(object, object.model);
        // The nodes are tested again because binding may leave the model without any, and such a
        // model is not listed.
        if (!object.nodes.empty() && application)
            object.set_render_list(&application->render_world.models);
    }
}

void kdr_bullet_test_t::on_deactivated() {
    object.set_render_list(nullptr);
    merge_entity_t::on_deactivated();
}

void kdr_bullet_test_t::update() {
    merge_entity_t::update();
    bind_pool();
    const float t = current_stage ? current_stage->stage_time : 0.0f;
    float y = 0.0f, theta = 0.0f;
    if (lissaspeed != 0.0f) {
        const float s = std::sin(t * lissaspeed);
        y = interval * s;
        theta = angle_interval * s;
    }
    // With no sway the heading is pi, toward negative x; a positive tilt is subtracted from it.
    record.direction = bullet_pi - theta;
    if (!object.nodes.empty()) {
        object.nodes[0].local_matrix = placement(bullet_playfield_to_world({bullet_pos.x, bullet_pos.y + y}), theta);
        object.update_transforms(false);
        if (const model_node_t* muzzle = object.find_node(name_hash("weapon 01"))) {
            const float3 p = muzzle->world_matrix.translation();
            record.pos = current_camera ? current_camera->world_to_playfield(p) : float2{p.x, p.y};
        }
    }

    // The pattern is merged content, which can go while it runs: the record lets go of it then.
    if (!record.live_action() && --countdown <= 0) {
        // The countdown falls only in updates without a live pattern. If the name finds nothing
        // usable, it stays at or below zero and the search repeats every update until a container
        // turns up.
        const entity_t* named = find_by_name(action_name.c_str());
        if (named && named != this && named->is_kind_of(kdr_bullet_action_container_t::static_class_index())) {
            const auto* pattern = static_cast<const kdr_bullet_action_t*>(named);
            record.bind_action(pattern);
            pattern->start(record, 1.0f);
        }
    }
    // A pattern started just above takes its first step in the same update. Each step arms the
    // countdown again, so the wait is counted from the last step and not from the start of the
    // run.
    if (record.action) {
        record.step(1.0f);
        countdown = wait;
    }
}
