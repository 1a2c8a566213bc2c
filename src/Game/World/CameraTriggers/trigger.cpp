/*
 * Decides when a trigger fires and whether it belongs to the current mode. Activation filters and
 * arms it; update() then either counts down a pending delay or tests the camera or ship condition,
 * and calls the virtual fire(). A "trigger" message bypasses that condition but not the mode
 * filter. The run fields carry this state between frames, and overrides of fire() may change them
 * to re-arm.
 */
#include "Game/World/CameraTriggers/trigger.h"

#include <algorithm>
#include <cmath>

#include "Core/Math/math_helpers.h"
#include "Core/property_types.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"

namespace {

// The order must follow the values of trigger_type_t, as the list below follows
// trigger_narration_t.
const char* const type_labels[] = {"story", "arcade", "both", "boss attack only", nullptr};
const char* const narration_labels[] = {"normal", "alternative", "both", nullptr};

// Half the side of the square of the trigger plane that a ship must fly through.
constexpr float plane_half_size = 20.0f;

} // namespace

KD_ENTITY_FACTORY(kdr_trigger_t, entity_t, "Icons\\trigger.png") {
    add_enum_property(this, "type", &kdr_trigger_t::type, type_labels);
    add_enum_property(this, "narration_type", &kdr_trigger_t::narration_type, narration_labels);
    add_float_property(this, "path_time", &kdr_trigger_t::path_time);
    add_bool_property(this, "player_triggered", &kdr_trigger_t::player_triggered);
    add_bool_property(this, "trigger_on_activate", &kdr_trigger_t::trigger_on_activate);
    add_float_property(this, "delay", &kdr_trigger_t::delay);
}

KD_ENTITY_FACTORY(kdr_keyframe_trigger_t, kdr_trigger_t, "Icons\\trigger.png") {}

bool trigger_mode_passes(int32_t type, int32_t narration_type, bool story, int32_t route, bool boss_training) {
    switch (type) {
    case trigger_type_story:
        // Adding 1 turns the values into bit masks. Route 0 gives 1, which matches normal (1) and
        // both (3) but not alternative (2); route 1 gives 2, which matches alternative and both.
        return story && ((route + 1) & (narration_type + 1)) != 0;
    case trigger_type_arcade:
        return !story;
    case trigger_type_both:
        return true;
    case trigger_type_boss_attack_only:
        return boss_training;
    default:
        return false;
    }
}

bool trigger_mode_passes(int32_t type, int32_t narration_type) {
    const int32_t route = kdr_global_data ? kdr_global_data->story_route : 0;
    return trigger_mode_passes(type, narration_type, is_story_mode(), route, is_boss_training());
}

bool crosses_trigger_plane(const float4x4& m, const float3& a, const float3& b) {
    const float3& t = m.translation();
    auto local = [&m, &t](const float3& q, int axis) {
        const float3& x = m.axis(axis);
        // Dividing by the squared length gives local units: 6 world units along an axis of length
        // 2 is 12 / 4 = 3. The 20 unit limit therefore grows with the trigger's scale.
        return dot(q - t, x) / dot(x, x);
    };
    const float za = local(a, 2), zb = local(b, 2);
    if (!(za * zb < 0.0f))
        return false;
    // The signs differ here, so the divisor cannot be zero. For za = 3 and zb = -1 the crossing
    // lies at f = 0.75 of the step.
    const float f = za / (za - zb);
    const float xa = local(a, 0), ya = local(a, 1);
    const float x = xa + (local(b, 0) - xa) * f;
    const float y = ya + (local(b, 1) - ya) * f;
    return std::fabs(x) < plane_half_size && std::fabs(y) < plane_half_size;
}

float stage_scaled_dt() { return current_stage ? current_stage->scaled_dt : 0.0f; }

void kdr_trigger_t::on_activated() {
    if (!mode_passes()) {
        deactivate_now();
        return;
    }
    run.countdown = 0.0f;
    run.delay_pending = 0;
    if (trigger_on_activate) {
        // Armed even with a delay of 0, so the fire comes from the next update, without testing
        // the condition, and not from inside activation.
        run.delay_pending = 1;
        run.countdown = delay;
    }
    run.fired = 0;
}

bool kdr_trigger_t::condition_holds() {
    if (player_triggered) {
        kelodrav_player_t* player = current_stage ? current_stage->players[0] : nullptr;
        return player && crosses_trigger_plane(get_world_matrix(), player->prev_world_pos, player->world_pos);
    }
    if (!current_camera)
        return false;
    const float p0 = current_camera->state.previous_path_time, p1 = current_camera->state.path_time;
    return (p0 <= path_time && path_time <= p1) || (p1 <= path_time && path_time <= p0);
}

void kdr_trigger_t::update() {
    if (run.fired)
        return;
    // While a fire is pending the condition is not tested, so passing the trigger again does not
    // restart the countdown.
    if (run.delay_pending) {
        run.countdown -= stage_scaled_dt();
        if (run.countdown > 0.0f)
            return;
        // Both fields are settled before fire(), so that an override can clear fired or set a new
        // delay and have it last.
        run.fired = 1;
        run.delay_pending = 0;
        fire();
        if (deactivate_after_delayed_fire && !first_child && !run.delay_pending)
            deactivate_now();
        return;
    }
    if (!condition_holds())
        return;
    if (delay != 0.0f) {
        run.delay_pending = 1;
        run.countdown = delay;
    } else {
        run.fired = 1;
        fire();
    }
}

int kdr_trigger_t::handle_message(const stringhash& message, message_params_t* params) {
    if (message.value != name_hash("trigger").value)
        return entity_t::handle_message(message, params);
    if (!mode_passes()) {
        deactivate_now();
        return 0;
    }
    // A numeric delay in the message replaces the trigger's own, so an explicit 0 fires at once
    // even if the property is 3.
    float x = delay;
    if (const json_value_t* v = params ? params->find(name_hash("delay")) : nullptr)
        if (v->kind() == json_kind_int || v->kind() == json_kind_float)
            x = v->as_float();
    if (x == 0.0f) {
        run.fired = 1;
        fire();
        return 0;
    }
    // Activation comes first because on_activated() resets the run fields, which would wipe a
    // countdown set before it.
    activate_now(false);
    run.fired = 0;
    run.delay_pending = 1;
    run.countdown = x;
    return 0;
}

keyframe_pick_t pick_keyframes(const float* times, int32_t n, float path_time) {
    keyframe_pick_t pick;
    if (n <= 0)
        return pick;
    // Finds the first key at or after path_time. For keys 0, 10, 20 and time 12.5, i is 2, prev 1
    // and next 2; u is 0.25 and the weight 0.15625.
    const int32_t i = int32_t(std::lower_bound(times, times + n, path_time) - times);
    pick.prev = std::max(i - 1, 0);
    pick.next = std::min(i, n - 1);
    const float a = times[pick.prev], b = times[pick.next];
    // Before the first key and past the last, both indices clamp to the same key; returning here
    // avoids dividing by zero and leaves the weight 0.
    if (a == b) {
        pick.next = pick.prev;
        return pick;
    }
    const float u = (path_time - a) / (b - a);
    pick.weight = smoothstep(u);
    return pick;
}
