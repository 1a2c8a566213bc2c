/*
 * Steps a cannon through its states, one step per update, after the base update and the placing of
 * its model. Waiting turns to active when the camera passes spawn_time, and fight already runs in
 * that frame; fight ends in escape when the time is up, or in die. Both lead to finishing, which
 * lasts one frame and stops the weapons, and done does nothing more. The intact and damaged nodes
 * belong to the target model, which may be another entity's.
 */
#include "Game/Actors/Enemies/cannon.h"

#include <cstdio>

#include "App/application.h"
#include "Core/Math/math_helpers.h"
#include "Core/property_types.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Render/ocean.h"

KD_ENTITY_FACTORY(kdr_cannon_t, kelodrav_enemy_t, "Icons\\cannon.png") {
    using C = kdr_cannon_t;
    add_float_property(this, "lifespan", &C::lifespan);
    add_bool_property(this, "manual", &C::manual);
    add_bool_property(this, "autostart", &C::autostart);
    add_bool_property(this, "eltunnyonehameghalik", &C::eltunnyonehameghalik);
}

namespace {

int32_t node_named(model_data_t& m, const char* format, int32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, format, int(number));
    const model_node_t* n = m.find_node(stringhash(name));
    return n ? int32_t(n - m.nodes.data()) : -1;
}

// The camera's last step passed the time: reached from below (the start included, the end not) or
// from above (the end included, the start not).
bool camera_passed(float time) {
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return false;
    // The half-open ranges count a crossing once over consecutive steps: for time 12.0 the step
    // 11.9 to 12.0 does not pass, and 12.0 to 12.1 does. A camera that stands still passes
    // nothing.
    const float p = camera->state.previous_path_time, q = camera->state.path_time;
    return (p <= time && time < q) || (q < time && time <= p);
}

} // namespace

void kdr_cannon_t::join_render(bool on) {
    if (model.nodes.empty())
        return;
    model.set_render_list(on && application ? &application->render_world.models : nullptr);
}

void kdr_cannon_t::on_activated() {
    kelodrav_enemy_t::on_activated();
    cannon_state = waiting;
    cannon_time = 0.0f;
    if (!model.nodes.empty()) {
        model.nodes[0].local_matrix = get_world_matrix();
        model.update_transforms(false);
    }
    model_data_t& target = target_model();
    intact_node = node_named(target, "ep%02d", damage_index);
    damaged_node = node_named(target, "damaged%02d", damage_index);
    // The swap needs both nodes; with only one of them the geometry is left as it is, here and in
    // die.
    if (intact_node >= 0 && damaged_node >= 0) {
        target.show_subtree(uint32_t(intact_node));
        target.hide_subtree(uint32_t(damaged_node));
    }
    // Must follow the base activation, which clears this flag. A manual cannon without autostart
    // keeps it set, though its lifespan already runs.
    set_flag(inactive, true);
    if (manual) {
        join_render(true);
        set_flag(seen, true);
        cannon_state = active;
        cannon_time = 0.0f;
        if (autostart) {
            start_weapons();
            set_flag(inactive, false);
        }
    }
    wobble_up = get_world_matrix().axis(1);
}

void kdr_cannon_t::on_deactivated() {
    join_render(false);
    kelodrav_enemy_t::on_deactivated();
}

void kdr_cannon_t::place_model() {
    if (model.nodes.empty())
        return;
    const float4x4& world = get_world_matrix();
    float4x4& root = model.nodes[0].local_matrix;
    // The root starts from the entity's matrix every frame, so neither the bobbing nor the scale
    // below builds up.
    root = world;
    if (imbolyog) {
        const float3 n = ocean_normal_at(world.translation().x, world.translation().z, imbszorzo);
        // Closes the fraction imbsmooth of the gap each frame: 0.1 leaves about 90% of it after
        // one update and 81% after two.
        wobble_up += (n - wobble_up) * imbsmooth;
        normalize_in_place(wobble_up);
        float3 y = wobble_up;
        normalize_in_place(y);
        // Up is fixed first, X is made perpendicular to it and to the entity's Z, and Z is rebuilt
        // from both, so the axes stay at right angles and the heading is nearly kept.
        float3 x = cross(y, root.axis(2));
        normalize_in_place(x);
        root.axis(0) = x;
        root.axis(1) = y;
        root.axis(2) = cross(x, y);
    }
    for (int a = 0; a < 3; ++a)
        root.axis(a) *= model_scale;
    model.update_transforms(false);
}

void kdr_cannon_t::wake() {
    set_flag(inactive, false);
    set_flag(seen, true);
    cannon_state = active;
    cannon_time = 0.0f;
    if (!manual) {
        start_weapons();
        join_render(true);
    }
}

void kdr_cannon_t::update() {
    kelodrav_enemy_t::update();
    place_model();
    switch (cannon_state) {
    case waiting:
        if (!camera_passed(spawn_time))
            return;
        wake();
        fight();
        return;
    case active:
        fight();
        return;
    case finishing:
        stop_weapons();
        cannon_time += stage_frame_time();
        // A cannon that outlived its lifespan leaves rendering here; one shot down at 5 of 20
        // seconds stays drawn, with its damaged geometry if it has any.
        if (cannon_time >= lifespan)
            join_render(false);
        cannon_state = done;
        return;
    default:
        return;
    }
}

void kdr_cannon_t::fight() {
    cannon_time += stage_frame_time();
    if (cannon_time >= lifespan) {
        escape();
        cannon_state = finishing;
        return;
    }
    // A cannon already dead, by a kill message for instance, skips the collision pass and goes
    // straight to die.
    if (!has_flag(dead) && collide() != 2)
        return;
    die();
}

void kdr_cannon_t::die() {
    if (!has_flag(killed_by_message))
        activate_explosions();
    model_data_t& target = target_model();
    // The indices date from activation; if the lender has gone since, the target is the own model,
    // so they are checked against its size again.
    if (intact_node >= 0 && damaged_node >= 0 && size_t(damaged_node) < target.nodes.size() &&
        size_t(intact_node) < target.nodes.size()) {
        target.hide_subtree(uint32_t(intact_node));
        target.show_subtree(uint32_t(damaged_node));
    } else if (eltunnyonehameghalik) {
        join_render(false);
    }
    if (!smoke_particle.empty() && current_stage) {
        if (const entity_t* prototype = current_stage->find_by_name(smoke_particle.c_str())) {
            // Its Z axis runs along the cannon's up axis.
            float4x4 at = float4x4::identity_matrix();
            at.axis(0) = {1, 0, 0};
            at.axis(1) = {0, 0, -1};
            at.axis(2) = {0, 1, 0};
            at.translation() = smoke_particle_pos;
            entity_t* smoke = current_stage->spawn_clone(prototype, at);
            // It follows the cannon without joining its children: the stage's list owns it.
            smoke->flags |= entity_flag_stop_requested;
            smoke->parent = this;
        }
    }
    cannon_state = finishing;
}
