/*
 * Turns the parent a little every update and blends the turning speed linearly between two values.
 * handle_message only records a blend (start, target, duration) in run; update advances it and
 * then applies the resulting speed. The turn is made on the parent's world matrix, about an axis
 * rebuilt from that matrix each frame, so it follows however the parent is oriented at the time.
 */
#include "Game/World/Machinery/rotator.h"

#include <cmath>

#include "Core/property_types.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Render/model_entity.h"

namespace {

constexpr float degrees_to_radians = 3.1415927f / 180.0f;

bool read_param(const message_params_t* params, stringhash name, float& out) {
    const json_value_t* v = params ? params->find(name) : nullptr;
    return v && read_float_value(*v, out);
}

} // namespace

KD_ENTITY_FACTORY(kdr_rotate_t, entity_t, nullptr) {
    add_float3_property(this, "axis", &kdr_rotate_t::axis);
    add_angle_property(this, "rotspeed", &kdr_rotate_t::rotspeed);
    add_bool_property(this, "adjusted_speed", &kdr_rotate_t::adjusted_speed);
    add_bool_property(this, "instant_adjust_model_parent", &kdr_rotate_t::instant_adjust_model_parent);
}

void kdr_rotate_t::on_activated() {
    run.current_speed = run.blend_start_speed = run.target_speed = rotspeed;
    // A timer equal to its blend time means that no blend is running.
    run.blend_timer = 1.0f;
    run.blend_time = 1.0f;
    last_axis = float3(0.0f, 0.0f, 0.0f);
}

void kdr_rotate_t::update() {
    kelodrav_scene_t* stage = current_stage;
    const float scaled_dt = stage ? stage->scaled_dt : 1.0f / 60.0f;
    run.blend_timer += scaled_dt;
    // This branch also takes a blend time of zero, so the division below never sees one.
    if (run.blend_timer >= run.blend_time) {
        run.blend_timer = run.blend_time;
        run.current_speed = run.target_speed;
    } else {
        // Going from 2 to 6 over 2 seconds, the speed after 0.5 seconds is 2 + 4 * 0.5 / 2 = 3.
        run.current_speed =
            run.blend_start_speed + (run.target_speed - run.blend_start_speed) * run.blend_timer / run.blend_time;
    }

    if (!parent)
        return;
    float4x4 w = parent->get_world_matrix();
    // Weighting the parent's world axes carries the given axis into world space. They may be
    // scaled, hence the division by the length below.
    float3 a = axis.x * w.axis(0) + axis.y * w.axis(1) + axis.z * w.axis(2);
    const float n = length(a);
    if (n > 0.0f && std::isfinite(n))
        last_axis = a / n;
    else if (last_axis == float3(0.0f, 0.0f, 0.0f))
        return;
    a = last_axis;
    // Unadjusted, the rotation keeps the player's pace: one step factor per sixtieth of a second.
    const float step_factor = stage ? stage->replay_speed : 1.0f;
    const float angle = adjusted_speed ? run.current_speed * scaled_dt : run.current_speed * step_factor / 60.0f;
    if (!std::isfinite(angle))
        return; // a speed that is no number turns nothing
    w.rotate(a, angle);
    parent->set_world_matrix(w);

    if (instant_adjust_model_parent && stage && stage->rewinding && parent->is_kind_of(model_t::static_class_index())) {
        model_data_t& model = static_cast<model_t*>(parent)->model;
        if (!model.nodes.empty()) {
            // The root node is given the parent's new matrix and the node transforms are rebuilt
            // from it right here, in the same update as the turn.
            model.nodes[0].local_matrix = parent->get_world_matrix();
            model.update_transforms(false);
        }
    }
}

int kdr_rotate_t::handle_message(const stringhash& message, message_params_t* params) {
    if (message == name_hash("change speed")) {
        float blend_time = 0.0f, value = 0.0f;
        if (read_param(params, name_hash("blend time"), blend_time)) {
            float target = 0.0f;
            bool given = true;
            if (read_param(params, name_hash("target speed"), value))
                target = value * degrees_to_radians;
            else if (read_param(params, name_hash("speed add"), value))
                target = run.target_speed + value * degrees_to_radians;
            else if (read_param(params, name_hash("speed mul"), value))
                target = run.target_speed * value;
            else
                given = false;
            if (given) {
                // With NaN or infinity the timer would never reach the blend time, and the blend
                // would not end.
                if (!std::isfinite(blend_time))
                    blend_time = 0.0f;
                // Starting from the speed of this moment avoids a jump when a message interrupts a
                // running blend.
                run.blend_start_speed = run.current_speed;
                run.blend_time = blend_time;
                run.target_speed = target;
                run.blend_timer = 0.0f;
            }
        }
    }
    return entity_t::handle_message(message, params);
}
