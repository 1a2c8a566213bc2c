/*
 * Drives a mine that wakes, senses, chases and blows up. Each update places the model and runs the
 * base step, then the step of the current state; waking passes on to sensing, and sensing to the
 * chase, within one frame. Sensing and homing both end in close_frame, which scales the model and
 * decides whether the mine withdraws, blows up or lives on. The finished state runs once, then the
 * mine idles.
 */
#include "Game/Actors/Enemies/homing_mine.h"

#include <cmath>

#include "App/application.h"
#include "Core/property_types.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/logic_entities.h"

namespace {

constexpr float chase_delay = 0.65f; // seconds of the chase before the spring pulls

float step_time() { return application ? application->step : 1.0f / 60.0f; }
float time_scale() { return current_stage ? current_stage->time_scale : 1.0f; }

// v scaled to unit length; the fallback for a vector of no (or no finite) length, so a degenerate
// frame cannot leave non-finite axes behind.
float3 unit_or(const float3& v, const float3& fallback) {
    const float l = length(v);
    return l > 0.0f && std::isfinite(l) ? v / l : fallback;
}

} // namespace

KD_ENTITY_FACTORY(kdr_homing_mine_t, kelodrav_enemy_t, nullptr) {
    using M = kdr_homing_mine_t;
    add_float_property(this, "lifespan", &M::lifespan);
    add_float_property(this, "sensor_radius", &M::sensor_radius);
    add_float_property(this, "spring_force", &M::spring_force);
    add_float_property(this, "drag", &M::drag);
    add_float_property(this, "self_exlplosion_time", &M::self_exlplosion_time);
}

void kdr_homing_mine_t::place_model_at_entity() {
    if (model.nodes.empty())
        return;
    model.nodes[0].local_matrix = get_world_matrix();
    model.update_transforms(false);
}

void kdr_homing_mine_t::leave_rendering() { model.set_render_list(nullptr); }

void kdr_homing_mine_t::on_activated() {
    kelodrav_enemy_t::on_activated();
    mine_state = mine_dormant;
    place_model_at_entity();
    set_flag(inactive, true);
    target_player = 0;
    // The countdown must be full while sensing too, because close_frame takes zero or less for an
    // explosion.
    countdown = self_exlplosion_time;
}

void kdr_homing_mine_t::on_deactivated() {
    leave_rendering();
    kelodrav_enemy_t::on_deactivated();
}

void kdr_homing_mine_t::update() {
    place_model_at_entity();
    kelodrav_enemy_t::update();
    // The resting value outside the chase; home overwrites it while the mine blinks.
    model_constants.value().x = -1.0f;

    switch (mine_state) {
    case mine_dormant: {
        // A spawn_time of -1 wakes the mine at its first update. Otherwise the camera must move
        // forward over it, end included: the step 4.9 to 5.0 wakes a mine set to 5.0, and a camera
        // moving backward does not.
        const bool reached = spawn_time == -1.0f ||
                             (current_camera && current_camera->state.previous_path_time < spawn_time &&
                              spawn_time <= current_camera->state.path_time);
        if (!reached)
            return;
        mine_state = mine_sensing;
        set_flag(inactive, false);
        start_weapons();
        if (!model.nodes.empty() && application)
            model.set_render_list(&application->render_world.models);
        life_time = 0.0f;
        [[fallthrough]];
    }
    case mine_sensing: {
        kelodrav_scene_t* stage = current_stage;
        const float3 here = get_world_matrix().translation();
        const int32_t players = stage ? std::min(stage->player_count, 2) : 0;
        for (int32_t i = 0; i < players; ++i) {
            const kelodrav_player_t* ship = stage->players[i];
            // The first ship by index wins, not the nearest: with a radius of 35, ship 0 at 30 is
            // chosen over ship 1 at 5.
            if (ship && length(ship->world_pos - here) < sensor_radius) {
                target_player = i;
                mine_state = mine_homing;
                velocity = {0, 0, 0};
                countdown = self_exlplosion_time;
                break;
            }
        }
        if (mine_state == mine_homing)
            home();
        break;
    }
    case mine_homing:
        home();
        break;
    case mine_finished:
        stop_weapons();
        life_time += time_scale() * step_time();
        if (life_time >= lifespan)
            leave_rendering();
        // Goes from 3 to 4, which falls to the default case, so the weapons are stopped once.
        ++mine_state;
        return;
    default:
        return;
    }
    close_frame();
}

void kdr_homing_mine_t::home() {
    const float r = countdown / self_exlplosion_time;
    // As r falls from 1 to 0 the sine's argument climbs from 66.7 to 200, ever more steeply: its
    // rate grows ninefold, and the blinking with it.
    model_constants.value().x = std::sin(100.0f / (r + 0.5f)) < 0.0f ? -1.0f : 0.0f;

    const float s = time_scale();
    kelodrav_scene_t* stage = current_stage;
    const kelodrav_player_t* target =
        stage && target_player >= 0 && target_player < 2 ? stage->players[target_player] : nullptr;
    // With the default 3 seconds the pull starts once the countdown is below 2.35. Without a
    // target the mine stays put, but the countdown runs on.
    if (countdown < self_exlplosion_time - chase_delay && target) {
        const float3 d = target->world_pos - get_world_matrix().translation();
        const float l = length(d);
        // On top of its target the mine has no direction to pull in.
        if (l > 0.0f && std::isfinite(l))
            velocity += d / l * (spring_force * s);
        // The power keeps the drag even under slow motion: at time scale 0.5 two frames give 0.9,
        // as one full frame does. With the default values the speed levels off at 0.9 units per
        // frame.
        velocity *= std::pow(drag, s);
        local_matrix.translation() += velocity * s;
        // The distance to the ships in close_frame is measured from the world matrix, so it must
        // follow the move.
        invalidate_world_matrices();
    }
    countdown -= s * step_time();
    if (countdown <= 0.0f)
        escape();
}

void kdr_homing_mine_t::close_frame() {
    if (!model.nodes.empty()) {
        float4x4& m = model.nodes[0].local_matrix;
        // The axes are rebuilt at unit length around Z before scaling, so model_scale alone sets
        // the size and the entity's own scale drops out.
        const float3 z = unit_or(m.axis(2), {0, 0, 1});
        const float3 x = unit_or(cross(m.axis(1), z), {1, 0, 0});
        const float3 y = cross(z, x);
        m.axis(0) = x * model_scale;
        m.axis(1) = y * model_scale;
        m.axis(2) = z * model_scale;
        model.update_transforms(false);
    }

    life_time += stage_frame_time();
    // Tested before the explosion: a mine whose lifespan and countdown end in the same frame
    // withdraws without a blast.
    if (life_time >= lifespan) {
        escape();
        mine_state = mine_finished;
        return;
    }
    if (!has_flag(dead) && countdown > 0.0f && collide() != 2)
        return;

    // Shot down, killed or blown up.
    for (entity_t* c = first_child; c; c = c->next_sibling)
        if (c->name == name_hash("explosion")) {
            if (c->is_kind_of(cloner_t::static_class_index()))
                c->activate_now(false);
            break;
        }
    kelodrav_scene_t* stage = current_stage;
    // Only a countdown that ran out hurts a ship; a mine shot down earlier does not.
    if (countdown <= 0.0f && stage) {
        const float3 here = get_world_matrix().translation();
        const int32_t players = std::min(stage->player_count, 2);
        for (int32_t i = 0; i < players; ++i) {
            const kelodrav_player_t* ship = stage->players[i];
            if (ship && length(ship->world_pos - here) < explosion_radius) {
                stage->hit_player(i, explosion_damage, false);
                break;
            }
        }
    }
    leave_rendering();
    mine_state = mine_finished;
}
