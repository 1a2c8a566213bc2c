/*
 * Steps an enemy through waiting, flying, finishing and finished, once a frame after the base
 * enemy update. While it flies, fly() advances spline_time, samples the spline and lets
 * apply_pose() turn the sample into the matrices of the model's root node and the entity. The
 * model is in the render list only while flying. The inactive flag is cleared only inside the
 * vulnerable window, and collisions are tested only there. Sampling must come before posing,
 * because apply_pose() reads spline_pos and spline_rot and may move spline_pos onto the ground.
 */
#include "Game/Actors/Enemies/spline_enemy.h"

#include <cmath>
#include <cstdio>

#include "App/application.h"
#include "Core/property_types.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/CameraTriggers/natural_spline_property.h"
#include "Render/ocean.h"

namespace {

constexpr float degrees_to_radians = 0.017453292f;
constexpr float ground_probe_depth = 1000.0f;
constexpr float ground_smoothing = 0.1f;
constexpr float min_tangent = 1e-6f;


// v scaled to unit length; the fallback for a vector of no (or no finite) length, so a degenerate
// frame cannot leave non-finite axes behind.
float3 unit_or(const float3& v, const float3& fallback) {
    const float l = length(v);
    return l > 0.0f && std::isfinite(l) ? v / l : fallback;
}

// Rows X, Y, Z of the yaw (x), pitch (y), roll (z) turn, in degrees.
float4x4 rotation_from_degrees(const float3& degrees) {
    const float3 a = degrees * degrees_to_radians;
    const float sy = std::sin(a.x), cy = std::cos(a.x);
    const float sp = std::sin(a.y), cp = std::cos(a.y);
    const float sr = std::sin(a.z), cr = std::cos(a.z);
    float4x4 m = float4x4::identity_matrix();
    m.axis(0) = {cr * cy - sr * sp * sy, sr * cp, -sr * sp * cy - cr * sy};
    m.axis(1) = {-cr * sp * sy - sr * cy, cr * cp, sr * sy - cr * sp * cy};
    // Row 2 is the forward axis: all angles 0 give (0, 0, 1), a yaw of 90 degrees gives (1, 0, 0)
    // and a pitch of 90 gives (0, 1, 0).
    m.axis(2) = {sy * cp, sp, cy * cp};
    return m;
}

} // namespace

KD_ENTITY_FACTORY(spline_enemy_t, kelodrav_enemy_t, "Icons\\enemy.png") {
    using S = spline_enemy_t;
    add_natural_spline_property(this, "natural_spline", &S::natural_spline);
    add_bool_property(this, "constant_velocity", &S::constant_velocity);
    add_float_property(this, "screen_enter_time", &S::screen_enter_time);
    add_float_property(this, "screen_leave_time", &S::screen_leave_time);
    add_bool_property(this, "robbannyal_fel_a_vegen", &S::robbannyal_fel_a_vegen);
    add_float_property(this, "spline_speed", &S::spline_speed);
    add_bool_property(this, "camera_relative", &S::camera_relative);
    add_bool_property(this, "move_on_ground", &S::move_on_ground);
    add_color4f_property(this, "flash_color", &S::flash_color);
    add_angle_property(this, "rotor_speed", &S::rotor_speed);
    add_bool_property(this, "leeshete", &S::leeshete);
    add_float_property(this, "afterlife.gravity", &S::afterlife_gravity);
    add_float_property(this, "afterlife.linear_drag", &S::afterlife_linear_drag);
    add_float_property(this, "afterlife.angular_drag", &S::afterlife_angular_drag);
    add_float_property(this, "afterlife.span_min", &S::afterlife_span_min);
    add_float_property(this, "afterlife.span_max", &S::afterlife_span_max);
}

spline_enemy_t::spline_enemy_t() {
    const float times[] = {0, 1, 2, 3, 4};
    const float3 positions[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
    const float3 rotations[] = {{0, 0, 0}, {45, 0, 0}, {-45, 0, 0}, {0, 45, 0}, {0, 0, 0}};
    natural_spline.set_keys(5, positions, rotations, times, false);
}

void spline_enemy_t::on_activated() {
    ground_up = {0, 1, 0};
    kelodrav_enemy_t::on_activated();
    if (!model.nodes.empty()) {
        for (int i = 1; i <= 4; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frontrotor%d", i);
            if (const model_node_t* n = model.find_node(stringhash(name)))
                model.hide_subtree(uint32_t(n - model.nodes.data()));
        }
        // A waiting enemy must not be drawn; update() puts the model back in the list once the
        // state is flying.
        model.set_render_list(nullptr);
    }
    pose_applied = false;
    spline_time = 0.0f;
    spline_state = spline_waiting;
    sample_spline();
    apply_pose();
    // Read after apply_pose(), which is what writes the world matrix for this activation.
    wobble_up = get_world_matrix().axis(1);
    set_flag(inactive, true);
    pose_applied = true;
    // The value -1 means no wait for the camera: the state is already flying at the first update,
    // so the waiting case, with its camera test, is passed over.
    if (spawn_time == -1.0f) {
        set_flag(seen, true);
        spline_state = spline_flying;
        start_weapons();
        apply_pose();
    }
}

void spline_enemy_t::on_deactivated() {
    model.set_render_list(nullptr);
    kelodrav_enemy_t::on_deactivated();
}

void spline_enemy_t::sample_spline() {
    spline_pos = natural_spline.evaluate_position(spline_time);
    spline_rot = natural_spline.evaluate_rotation(spline_time);
}

void spline_enemy_t::update() {
    // fly() raises this to 0 inside the vulnerable window, so it is put back to -1 every frame;
    // otherwise it would stay at 0 once the window is left.
    model_constants.value().x = -1.0f;
    kelodrav_enemy_t::update();

    switch (spline_state) {
    case spline_waiting: {
        if (!current_camera)
            break;
        const float a = current_camera->state.previous_path_time;
        // The path time may run backwards: going from 12.0 to 11.5 still triggers a spawn time of
        // 11.8. A camera standing exactly on the spawn time triggers it too.
        const float b = current_camera->state.path_time;
        // Either way along the path, both ends included.
        if (!(std::min(a, b) <= spawn_time && spawn_time <= std::max(a, b)))
            break;
        spline_state = spline_flying;
        start_weapons();
        set_flag(seen, true);
        apply_pose();
        fly();
        break;
    }
    case spline_flying:
        fly();
        break;
    case spline_finishing:
        spline_state = spline_finished;
        break;
    default:
        break;
    }

    if (spline_state == spline_flying) {
        if (!model.nodes.empty() && application)
            model.set_render_list(&application->render_world.models);
        // fly() has normally posed the model already this frame. Each apply_pose() also takes one
        // smoothing step of the ground or ocean normal, so another call here would make the tilt
        // settle faster.
        if (!pose_applied)
            apply_pose();
        else
            pose_applied = false;
    } else {
        model.set_render_list(nullptr);
    }
}

void spline_enemy_t::fly() {
    float advance = stage_frame_time() * spline_speed;
    if (constant_velocity) {
        // A tangent of no length counts as 1 so the enemy passes the point instead of stopping there.
        const float t = length(natural_spline.evaluate_position_tangent(spline_time));
        // Dividing by the tangent's length turns world speed into spline time. With a frame of
        // 0.02 s, a speed of 10 and a tangent of length 5, time advances 0.04, which is 0.04 * 5 =
        // 0.2 units of travel, or 10 * 0.02.
        advance /= t < min_tangent || !std::isfinite(t) ? 1.0f : t;
    }
    spline_time += advance;

    // A spline without keys ends at 0, so its flight is over at the first step that does not run
    // backwards.
    const float end = natural_spline.count() ? natural_spline.times().back() : 0.0f;
    if (spline_time >= end) {
        escape();
        spline_state = spline_finishing;
        stop_weapons();
        if (robbannyal_fel_a_vegen) {
            activate_explosions();
            if (kelodrav_scene_t* stage = current_stage) {
                // The step past the end is not sampled or posed, so the blast is measured from the
                // last pose that was applied.
                const float3 here = get_world_matrix().translation();
                const int32_t players = std::min(stage->player_count, 2);
                for (int32_t i = 0; i < players; ++i)
                    if (const kelodrav_player_t* ship = stage->players[i];
                        ship && length(ship->world_pos - here) < explosion_radius)
                        stage->hit_player(i, explosion_damage, false);
            }
        }
        return;
    }

    sample_spline();
    apply_pose();
    pose_applied = true;
    // Both limits are excluded, so the default window of 0 to 0 never opens. Outside the window
    // the function returns before the collision test.
    if (!(screen_enter_time < spline_time && spline_time < screen_leave_time)) {
        set_flag(inactive, true);
        return;
    }
    set_flag(inactive, false);
    model_constants.value().x = 0.0f;
    // A dead enemy goes straight on to the end of its flight without another collide(). For a
    // living one only a result of 2 ends it; other results let it fly on.
    if (!has_flag(dead) && collide() != 2)
        return;
    apply_pose();
    if (!has_flag(killed_by_message))
        activate_explosions();
    spline_state = spline_finishing;
    stop_weapons();
}

void spline_enemy_t::apply_pose() {
    kelodrav_camera_t* camera = camera_relative ? current_camera : nullptr;
    float3 p = camera ? camera->virtual3d_to_world(spline_pos) : spline_pos;

    float4x4 m = rotation_from_degrees(spline_rot);
    if (move_on_ground && current_stage) {
        float3 hit, normal;
        if (current_stage->segment_hits_geometry(hit, normal, p, p - float3{0, ground_probe_depth, 0})) {
            p = hit;
            spline_pos = camera ? camera->world_to_virtual3d(p) : p;
            ground_up = unit_or(ground_up + (normal - ground_up) * ground_smoothing, ground_up);
            const float3 y = ground_up;
            // The heading is kept and only the tilt changes: X is taken square to the new up axis
            // and the old forward, then Z is rebuilt from X and Y. A forward parallel to up gives
            // no cross product, so the old X stands in.
            const float3 x = unit_or(cross(y, m.axis(2)), m.axis(0));
            m.axis(0) = x;
            m.axis(1) = y;
            m.axis(2) = cross(x, y);
        }
    }
    if (camera) {
        float4x4 frame = camera->path_frame;
        // Only the camera path's turn is wanted here; p is already a world position, and the
        // frame's translation would otherwise enter the product.
        frame.axis(3) = {0, 0, 0};
        frame.m[3][3] = 1.0f;
        m = m * frame;
    }
    m.translation() = p;
    if (imbolyog && application) {
        // Bobbing on the water: the up axis leans toward the ocean's normal under it at the smoothing
        // rate. A non-finite normal or rate keeps the last up axis (at unit length: the activation's
        // carries the model's scale).
        const float3 n = ocean_normal_at(p.x, p.z, imbszorzo);
        wobble_up = unit_or(wobble_up + (n - wobble_up) * imbsmooth, unit_or(wobble_up, float3{0, 1, 0}));
        const float3 y = wobble_up;
        const float3 x = unit_or(cross(y, m.axis(2)), m.axis(0));
        m.axis(0) = x;
        m.axis(1) = y;
        m.axis(2) = cross(x, y);
    }
    // Scaling comes last because the cross products above rely on unit axes. The position is not
    // scaled.
    for (int i = 0; i < 3; ++i)
        m.axis(i) = m.axis(i) * model_scale;

    if (model.nodes.empty()) {
        set_world_matrix(m);
        return;
    }
    model.nodes[0].local_matrix = m;
    model.update_transforms(false);
    // The entity takes the root node's world matrix after the transform update, so the two agree.
    set_world_matrix(model.nodes[0].world_matrix);
}
