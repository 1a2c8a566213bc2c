// The flight half of the ship's frame: hit flash, death, rotors, rumble, blink, steering, screen
// limits, bank, placement in the world with the push out of level geometry, the scripted move-to.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "App/application.h"
#include "App/ortho_transform.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/CameraTriggers/yaw_pitch_roll.h"
#include "Game/World/GlobalData/control_bindings.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Game/World/GlobalData/tuning.h"
#include "Gui/frontend_state.h"

namespace {

constexpr float fixed_step = 1.0f / 60.0f;
constexpr float hit_flash_decay = 3.0f; // per second
constexpr float blink_decay = 0.04f;    // per frame
constexpr float blink_rate = 20.0f;     // half-cycles per second of unscaled stage time
constexpr float low_time_rumble = 0.1f;
constexpr float low_time = 5.0f;
constexpr float degrees_to_radians = 0.017453292f;
constexpr uint32_t vibration_setting_bit = 1u << 11;

float step_time() { return application ? application->step : fixed_step; }

// The bindings that answer for a missing device.
control_bindings_t& neutral_bindings() {
    static control_bindings_t neutral;
    return neutral;
}

// The largest deflection to the positive side minus the largest to the negative side: two devices
// pushed the same way do not add, pushed opposite ways they cancel.
float combine_axes(float a, float b, float c) {
    return std::max({a, b, c, 0.0f}) - std::max({-a, -b, -c, 0.0f});
}

// The ship's range on one axis of the flight plane: the screen at the camera distance less the model's
// extent on that axis, through the camera's size multiplier.
void screen_limits(const kelodrav_camera_t& camera, bool horizontal, float extent_min, float extent_max, float& lo,
                   float& hi) {
    const float fov = application ? application->fov : camera.fov;
    const float t = std::tan(fov / 2.0f);
    const float f = horizontal ? t * playfield_aspect : t;
    const float k = horizontal ? camera.state.horizontal_size_multiplier : camera.state.vertical_size_multiplier;
    const float d = camera.camera_distance;
    lo = (-d * f - extent_min) * k / d;
    hi = (d * f - extent_max) * k / d;
}

// The lower bound first: a value below it takes it, otherwise one above the upper takes that.
float clamp_lower_first(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

float3 normalised(const float3& v) { return v / length(v); }

// The rotation part of a node's local matrix replaced, its translation kept.
void set_rotation(float4x4& m, const float4x4& r) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = r.m[i][j];
}

} // namespace

void kelodrav_player_t::update() {
    kelodrav_scene_t* stage = current_stage;
    if (!stage) {
        model_t::update();
        return;
    }
    const float step = step_time();

    update_shield_bar();

    if (hit_flash > 0.0f)
        hit_flash = std::max(0.0f, hit_flash - hit_flash_decay * step);
    if (float4* marker = material_overrides.value(ship_material_overrides_t::object_marker))
        *marker = float4(1.0f, 0.0f, 0.0f, std::max(blink_flash, hit_flash));

    update_secondary();

    if (is_dead()) {
        die();
        return;
    }

    update_coop_join();

    const auto [pad, mouse, keyboard] = bindings();

    model_t::update();

    const float turn = step * rotor_speed * stage->time_scale;
    for (int32_t i = 0; i < rotor_count; ++i) {
        if (size_t(rotors[i]) >= model.nodes.size())
            continue;
        float4x4& m = model.nodes[size_t(rotors[i])].local_matrix;
        m.rotate(normalised(m.axis(1)), turn);
    }

    update_vibration(*pad);
    update_blink();
    steer(*pad, *mouse, *keyboard);
    bank();

    if (kelodrav_camera_t* camera = current_camera) {
        place(camera->state.path_time);
        screen_pos = camera->world_to_playfield(world_pos);
    }

    if (shot_counter > 0)
        --shot_counter;
    if (refire_delay > 0)
        --refire_delay;

    update_move_to();

    if (rotor_count > 0 && first_child && size_t(rotors[0]) < model.nodes.size())
        first_child->set_world_position(model.nodes[size_t(rotors[0])].world_matrix.translation());

    update_firing();
}

kelodrav_player_t::bindings_t kelodrav_player_t::bindings() const {
    if (!kdr_global_data)
        return {&neutral_bindings(), &neutral_bindings(), &neutral_bindings()};
    return {kdr_global_data->get_gamepad_bindings(pad_index), kdr_global_data->get_mouse_bindings(),
            kdr_global_data->get_keyboard_bindings()};
}

bool kelodrav_player_t::is_dead() const {
    const kelodrav_scene_t* stage = current_stage;
    if (is_versus_mode())
        return stage->versus_loser == player_index;
    return stage->game_over == 1;
}

// The explosion shows once: the ship leaves rendering with it.
void kelodrav_player_t::die() {
    kelodrav_scene_t* stage = current_stage;
    if (kelodrav_camera_t* camera = current_camera)
        place(camera->state.path_time);
    entity_t* prototype = stage->player_explosion_prototype();
    if (is_rendered() && prototype) {
        entity_t* explosion = stage->spawn_clone(prototype, float4x4::identity_matrix());
        // It follows the ship without joining its children; the spawned list owns it.
        explosion->parent = this;
        explosion->flags |= entity_flag_stop_requested;
    }
    if (entity_t* effect = invulnerability_effect.get())
        effect->deactivate();
    invulnerability_effect = {};
    model.set_render_list(nullptr);
    if (entity_t* p = panels.get())
        p->deactivate();
    if (entity_t* e = child_named(name_hash("deactivate_after_player_death")))
        e->deactivate();
}

void kelodrav_player_t::update_vibration(control_bindings_t& pad) {
    const kelodrav_scene_t* stage = current_stage;
    if (vibration_time > 0.0f)
        vibration_time -= fixed_step;
    else
        vibration_strength =
            stage->time_left < low_time && stage->play_active && stage->game_over != 1 ? low_time_rumble : 0.0f;
    float strength = vibration_strength;
    if (!(GetActiveSettings()->options & vibration_setting_bit) || !frontend_state || frontend_state->last_input_device != 0)
        strength = 0.0f;
    if (stage->visszajatszas || stage->rewinding)
        strength = 0.0f;
    pad.rumble(strength);
}

void kelodrav_player_t::update_blink() {
    const kelodrav_scene_t* stage = current_stage;
    blink_flash = std::max(0.0f, blink_flash - blink_decay);
    entity_t* effect = invulnerability_effect.get();
    // The clock over the time scale is unscaled stage time, so the blink keeps its rate in slow motion;
    // with no time scale there is no such time, and the blink keeps its value.
    if (invulnerability_left > 0.0f && !effect && stage->time_scale > 0.0f) {
        float u = std::fmod(stage->stage_time / stage->time_scale * blink_rate, 2.0f);
        if (u >= 1.0f)
            u = 2.0f - u;
        blink_flash = 0.5f * u;
    }
    invulnerability_left -= step_time();
    if (invulnerability_left <= 0.0f) {
        invulnerability_left = 0.0f;
        if (effect)
            effect->deactivate();
        invulnerability_effect = {};
    }
}

void kelodrav_player_t::steer(control_bindings_t& pad, control_bindings_t& mouse, control_bindings_t& keyboard) {
    const kelodrav_scene_t* stage = current_stage;
    const bool under_water = stage->water_level > world_pos.y;
    const float flight_speed = under_water ? speed_underwater : current_speed;
    const float smoothing = under_water ? accel_rate_underwater : current_accel_rate;
    const float s = flight_speed * step_time();

    if (!stage->rewinding) {
        if (stage->play_active) {
            // Precision mode on the pad or the keyboard; the mouse has none.
            const float k = std::min(pad.get_speed_factor(), keyboard.get_speed_factor());
            float h = combine_axes(pad.get_horizontal(), mouse.get_horizontal(), keyboard.get_horizontal()) * k;
            float v = combine_axes(pad.get_vertical(), mouse.get_vertical(), keyboard.get_vertical()) * k;
            const float n = h * h + v * v;
            if (n > 1.0f) {
                const float l = std::sqrt(n);
                h /= l;
                v /= l;
            }
            input_vector = {h, v};
            if (is_versus_mode() && model_index == 8) {
                constexpr stringhash idle = name_hash("idle_close-anim");
                if (animation_a != idle || state != model_anim_playing) {
                    animation_a = idle;
                    loop_a = true;
                    time_a = 0.0f;
                    state = model_anim_playing;
                }
                rate += (2.0f * h - rate) * 0.05f;
            }
        } else {
            input_vector = {};
        }
    }

    const float r = std::min(pad.get_reserved_factor() * smoothing, 1.0f);
    frame_velocity.x += (input_vector.x * s - frame_velocity.x) * r;
    frame_velocity.y += (input_vector.y * s - frame_velocity.y) * r;

    if (!stage->rewinding) {
        playfield_pos.x += frame_velocity.x;
        playfield_pos.y += frame_velocity.y;
    } else {
        // Between two restored snapshots the ship eases toward the one to come.
        const float f = (stage->replay_speed - 1.0f) * 0.25f;
        playfield_pos.x += f * (rewind_target.x - playfield_pos.x);
        playfield_pos.y += f * (rewind_target.y - playfield_pos.y);
    }
    clamp_to_screen();
}

void kelodrav_player_t::clamp_to_screen() {
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return;
    float lo, hi;
    screen_limits(*camera, true, model_bounds[0].z, model_bounds[1].z, lo, hi);
    playfield_pos.x = clamp_lower_first(playfield_pos.x, lo, hi);
    screen_limits(*camera, false, model_bounds[0].y, model_bounds[1].y, lo, hi);
    playfield_pos.y = clamp_lower_first(playfield_pos.y, lo, hi);
}

void kelodrav_player_t::bank() {
    const float k = roll_speed * step_time();
    roll_target += (roll_angle * input_vector.y - roll_target) * k;
    roll += (roll_target - roll) * k;
}

// Started by the player-control trigger: a cosine ease in scaled stage time that ends exactly on the
// target and overrides the steering.
void kelodrav_player_t::update_move_to() {
    if (!(move_time_left > 0.0f))
        return;
    move_time_left = std::max(0.0f, move_time_left - current_stage->scaled_dt);
    const float u = (1.0f - std::cos(std::numbers::pi_v<float> * move_time_left / move_duration)) * 0.5f;
    playfield_pos.x = (1.0f - u) * move_target.x + u * move_start.x;
    playfield_pos.y = (1.0f - u) * move_target.y + u * move_start.y;
}

void kelodrav_player_t::place(float t) {
    kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return;
    const float4x4 c = camera->get_world_matrix();
    const float3 x = c.axis(0), y = c.axis(1);
    const float3 p0 = camera->path.evaluate_position(t) + camera->world_offset;
    const float s = camera->camera_distance;

    prev_world_pos = world_pos;
    world_pos = p0 + (x * playfield_pos.x + y * playfield_pos.y) * s;

    // The ships turn with the camera's own path time, whatever t is.
    const float3 keys = camera->player_keys.evaluate_rotation(camera->state.path_time) * degrees_to_radians;
    const float bank_angle = keys.z + roll;
    float4x4 local = yaw_pitch_roll_matrix(keys.x, keys.y, bank_angle);
    local.translation() = world_pos;
    set_local_matrix(local);
    background_sphere_world = transform_point(background_colli_sphere.center, get_world_matrix());

    kelodrav_scene_t* stage = current_stage;
    float3 normal, pushed;
    if (stage && stage->play_active &&
        stage->sphere_hits_geometry(normal, pushed, background_sphere_world, background_colli_sphere.radius)) {
        world_pos += pushed - background_sphere_world;
        const float3 d = world_pos - p0;
        playfield_pos = {dot(d, x) / dot(x, x) / s, dot(d, y) / dot(y, y) / s};

        // Pushed off the left edge the ship is crushed: the clock runs out at once, extra time and all.
        float lo, hi;
        screen_limits(*camera, true, model_bounds[0].z, model_bounds[1].z, lo, hi);
        if (playfield_pos.x < lo) {
            playfield_pos.x = lo;
            stage->time_left = 0.0f;
            if (kdr_global_data)
                kdr_global_data->extra_time = 0.0f;
        } else if (playfield_pos.x > hi) {
            playfield_pos.x = hi;
        }

        const bool coop_second = is_coop_mode() && player_index == 1;
        if (invulnerability_left == 0.0f && !coop_second) {
            const int32_t difficulty = kdr_global_data ? kdr_global_data->difficulty : 0;
            const float damage = by_difficulty(difficulty, 1.0f, 4.0f, background_collision_damage,
                                               background_collision_damage);
            stage->spawn_bullet_explosion(world_pos);
            stage->hit_player(player_index, damage, false);
        }
    }
    local.translation() = world_pos;
    set_local_matrix(local);

    pose_control_surfaces(bank_angle);

    // The hull does not bank: its root faces the camera; the bank shows on the rudder, the trims and
    // the ship's child entities.
    const float4x4 root = root_matrix();
    if (!model.nodes.empty()) {
        model.nodes[0].local_matrix = root;
        model.update_transforms(false);
    }
    update_circles(root);
}

void kelodrav_player_t::pose_control_surfaces(float bank_angle) {
    const size_t count = model.nodes.size();
    if (rudder_node >= 0 && size_t(rudder_node) < count)
        set_rotation(model.nodes[size_t(rudder_node)].local_matrix, rotation_about_x(roll));
    for (int k = 0; k < 3; ++k)
        if (trim_nodes[k] < 0 || size_t(trim_nodes[k]) >= count)
            return;
    for (int k = 0; k < 3; ++k) {
        float4x4& m = model.nodes[size_t(trim_nodes[k])].local_matrix;
        set_rotation(m, yaw_pitch_roll_matrix(trim_rest[k].x, trim_rest[k].y, trim_rest[k].z));
        // The horizontal tabs turn against the bank, the vertical one with it.
        m.rotate(normalised(m.axis(1)), k < 2 ? -bank_angle : bank_angle);
    }
}

float4x4 kelodrav_player_t::root_matrix() const {
    float4x4 r = float4x4::identity_matrix();
    for (int i = 0; i < 3; ++i)
        r.m[i][i] = ship_scale;
    r.rotate(normalised(r.axis(0)), smoothed_aim);
    r.rotate(normalised(r.axis(2)), facing_yaw);
    r.translation() = world_pos;
    // At the camera's eye (before the camera has made its first view, say) there is no ray to face,
    // and the facing is no number: the root then stays as it is, so no NaN reaches the ship's spheres
    // and through them its position.
    const float4x4 facing = make_ortho_transform(r);
    bool finite = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            finite &= std::isfinite(facing.m[i][j]);
    if (finite)
        r = facing;
    r.translation() = world_pos;
    return r;
}

void kelodrav_player_t::update_circles(const float4x4& root) {
    background_sphere_world = transform_point(background_colli_sphere.center, root);
    hit_sphere_world = transform_point(hit_sphere.center, root);
    const float3 graze = transform_point(bullet_scratching_sphere.center, root);
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return;
    auto circle = [camera](const float3& centre, float radius) {
        return playfield_circle_t{camera->world_to_playfield(centre), camera->world_size_to_playfield(centre, radius)};
    };
    background_circle = circle(background_sphere_world, background_colli_sphere.radius);
    graze_circle = circle(graze, bullet_scratching_sphere.radius);
    hit_circle = circle(hit_sphere_world, hit_sphere.radius);
}
