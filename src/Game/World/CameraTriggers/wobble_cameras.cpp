/*
 * Turns random numbers into small rotations and hands the result to the engine as its view. One
 * camera slides along curves through random samples; the other lets a damped spring swing after
 * random kicks. In both, on_activated fills a state record, update advances it by one step and
 * ends in wobble_camera_set_view, the only function here that writes the application's view. The
 * tables of member pointers let registration, activation and update treat yaw, pitch and roll as
 * axes 0, 1 and 2.
 */
#include "Game/World/CameraTriggers/wobble_cameras.h"

#include <cmath>
#include <string>

#include "App/application.h"
#include "Core/property_types.h"
#include "Core/random.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/CameraTriggers/yaw_pitch_roll.h"

namespace {

constexpr float fixed_step = 1.0f / 60.0f;

// The order yaw, pitch, roll is shared with speed_of, with the axis names in add_handycam_params
// and with the angles kdr_handycam_t::update passes on. Changing it in one place alone would mix
// up the axes.
constexpr float handycam_params_t::*range_of[3] = {&handycam_params_t::yaw_range, &handycam_params_t::pitch_range,
                                                    &handycam_params_t::roll_range};
constexpr float handycam_params_t::*speed_of[3] = {&handycam_params_t::yaw_speed, &handycam_params_t::pitch_speed,
                                                    &handycam_params_t::roll_speed};

// A descriptor of a field of a record member ("ingame.yaw_range").
template <class Descriptor, class X, class R, class T>
class record_property_t final : public Descriptor {
public:
    record_property_t(const char* name, uint32_t type_id, R X::*record, T R::*field)
        : Descriptor(stringhash(name), type_id, nullptr), record_(record), field_(field) {}
    // Two steps: the record inside the entity, then the field inside that record. The static_cast
    // checks nothing, so the descriptor may only be used on entities of class X.
    T& member(entity_t* e) const override { return (static_cast<X*>(e)->*record_).*field_; }
    using Descriptor::member;

private:
    R X::*record_;
    T R::*field_;
};

template <class Descriptor, class X, class R, class T>
void add_record_property(entity_metaobject_t* meta, const char* name, uint32_t type_id, R X::*record, T R::*field) {
    meta->add_property(new record_property_t<Descriptor, X, R, T>(name, type_id, record, field));
}

// The prefix "ingame." registers "ingame.yaw_range", "ingame.pitch_range" and "ingame.roll_range",
// then the three speeds in the same axis order.
void add_handycam_params(entity_metaobject_t* m, const char* prefix, handycam_params_t kdr_handycam_t::*record) {
    static const char* const axes[3] = {"yaw", "pitch", "roll"};
    for (int a = 0; a < 3; ++a)
        add_record_property<angle_property_t>(m, (std::string(prefix) + axes[a] + "_range").c_str(), property_angle,
                                              record, range_of[a]);
    for (int a = 0; a < 3; ++a)
        add_record_property<float_property_t>(m, (std::string(prefix) + axes[a] + "_speed").c_str(), property_float,
                                              record, speed_of[a]);
}

// Moves value toward target by at most step; within one step it takes the target.
float approach(float value, float target, float step) {
    // Testing the remaining distance first prevents overshoot: from 0.9 toward 1.0 with a step of
    // 0.25 the result is 1.0, not 1.15.
    if (std::fabs(target - value) <= step)
        return target;
    return value < target ? value + step : value - step;
}

// Catmull-Rom between s0 and s1 at b.
float catmull_rom(const float s[4], float b) {
    // The slope at each end is half the difference of its neighbours. The slope at s[2] becomes
    // the slope at s[1] once the samples shift by one, so the motion has no kink there.
    const float m0 = (s[2] - s[0]) / 2.0f, m1 = (s[3] - s[1]) / 2.0f;
    // Gives s[1] at b = 0 and s[2] at b = 1. In between it can pass the samples: -1, 1, 1, -1 give
    // 1.25 at b = 0.5, so an angle may go somewhat beyond its range.
    return s[1] + m0 * b + (3.0f * s[2] - 3.0f * s[1] - 2.0f * m0 - m1) * b * b +
           (2.0f * s[1] + m0 - 2.0f * s[2] + m1) * b * b * b;
}

float stage_scaled_step() { return current_stage ? current_stage->scaled_dt : fixed_step; }

} // namespace

void wobble_camera_set_view(entity_t& e, const float4x4& rotation) {
    float4x4 local = e.local_matrix;
    // Only the three axis rows are replaced, so the entity keeps its place relative to its parent.
    for (int i = 0; i < 3; ++i)
        local.row(i) = rotation.row(i);
    e.set_local_matrix(local);
    // Read after the local matrix is set, so that the view contains this frame's rotation.
    float4x4 view = e.get_world_matrix();
    float yaw, pitch;
    if (current_camera && current_camera != e.parent && current_camera->shake_angles(yaw, pitch)) {
        // The product needs a matrix of its own because view is one of its operands.
        float4x4 shaken;
        shaken.mul(yaw_pitch_roll_matrix(yaw, pitch, 0.0f), view);
        view = shaken;
    }
    if (application)
        application->view = view;
}

// ---- hand-held camera

KD_ENTITY_FACTORY(kdr_handycam_t, entity_t, "Icons\\camera.png") {
    add_handycam_params(this, "ingame.", &kdr_handycam_t::ingame);
    add_handycam_params(this, "cutscene.", &kdr_handycam_t::cutscene);
    add_bool_property(this, "smooth", &kdr_handycam_t::smooth);
    add_float_property(this, "blend_time", &kdr_handycam_t::blend_time);
}

// A new sample in [-range, range], averaged with the one before it when smoothing.
float kdr_handycam_t::draw(float range, float before) const {
    // With smoothing, 0.4 after -0.2 becomes 0.1. The earlier sample may come from a wider range
    // while the sets blend, so the average can lie outside the present range.
    const float s = random_float(-range, range);
    return smooth ? (s + before) / 2.0f : s;
}

// Starts on the in-game set without a blend, even outside play; the first updates then move toward
// the cut-scene set. Ranges are copied before the samples are drawn from them.
void kdr_handycam_t::on_activated() {
    for (int a = 0; a < 3; ++a) {
        state.speed[a] = ingame.*speed_of[a];
        state.range[a] = ingame.*range_of[a];
    }
    for (int a = 0; a < 3; ++a) {
        float* s = state.samples[a];
        const float range = state.range[a];
        state.phase[a] = 0.0f;
        // The first sample has no predecessor to average with, so it is drawn directly.
        s[0] = random_float(-range, range);
        for (int k = 1; k < 4; ++k)
            s[k] = draw(range, s[k - 1]);
    }
}

void kdr_handycam_t::update() {
    const bool play = current_stage && current_stage->play_active;
    const handycam_params_t& target = play ? ingame : cutscene;
    // The blend is counted in updates at 60 per second, not in scaled time.
    const float frames = blend_time * 60.0f;
    float angle[3];
    for (int a = 0; a < 3; ++a) {
        const float speed = target.*speed_of[a], range = target.*range_of[a];
        // The test also keeps the divisions by frames away from zero.
        if (blend_time > 0.0f) {
            // The step comes from the full gap between the two sets, not from what remains, so the
            // change is linear. Speeds of 1 and 4 with a blend_time of 1 move by 3 / 60 = 0.05 per
            // update, and a blend reversed halfway needs only half the time to return.
            state.speed[a] = approach(state.speed[a], speed, std::fabs(cutscene.*speed_of[a] - ingame.*speed_of[a]) / frames);
            state.range[a] = approach(state.range[a], range, std::fabs(cutscene.*range_of[a] - ingame.*range_of[a]) / frames);
        } else {
            state.speed[a] = speed;
            state.range[a] = range;
        }

        float* s = state.samples[a];
        state.phase[a] += stage_scaled_step() * state.speed[a];
        // Subtracting 1 keeps the excess, so a phase of 1.01 goes on at 0.01 of the next stretch.
        // One update moves on by at most one sample.
        if (state.phase[a] > 1.0f) {
            state.phase[a] -= 1.0f;
            // The shift must run from the oldest sample on, or values would be overwritten before
            // they are copied.
            s[0] = s[1];
            s[1] = s[2];
            s[2] = s[3];
            // A changed range affects only samples drawn from now on; those already in the window
            // stay, which keeps the curve continuous.
            s[3] = draw(state.range[a], s[2]);
        }
        angle[a] = catmull_rom(s, state.phase[a]);
    }
    wobble_camera_set_view(*this, yaw_pitch_roll_matrix(angle[0], angle[1], angle[2]));
}

// ---- game camera

KD_ENTITY_FACTORY(kdr_game_camera_t, entity_t, "Icons\\camera.png") {
    using P = game_camera_params_t;
    // The properties write to handycam_params, not to the working copy in params, which takes them
    // over on activation or on a message.
    constexpr auto r = &kdr_game_camera_t::handycam_params;
    add_record_property<float_property_t>(this, "handycam_params.pull_back_force", property_float, r, &P::pull_back_force);
    add_record_property<float_property_t>(this, "handycam_params.speed_damp", property_float, r, &P::speed_damp);
    add_record_property<float_property_t>(this, "handycam_params.force_damp", property_float, r, &P::force_damp);
    add_record_property<float2_property_t>(this, "handycam_params.instability", property_float2, r, &P::instability);
    add_record_property<float2_property_t>(this, "handycam_params.jostling_frequency", property_float2, r,
                                           &P::jostling_frequency);
}

void kdr_game_camera_t::on_activated() {
    // Messages change only params, so activating again brings back the property values.
    params = handycam_params;
    state = {};
    // The first kick also waits a random interval; the view starts at rest.
    state.time_to_kick = random_float(params.jostling_frequency.x, params.jostling_frequency.y);
}

void kdr_game_camera_t::update() {
    // Counts fixed steps, so unlike the hand-held camera this one does not follow the stage's
    // scaled time.
    state.time_to_kick -= fixed_step;
    if (state.time_to_kick <= 0.0f) {
        state.time_to_kick = random_float(params.jostling_frequency.x, params.jostling_frequency.y);
        // A kick adds to whatever force is left from earlier ones. Yaw and pitch are drawn
        // separately, so its direction varies.
        state.yaw_force += random_float(params.instability.x, params.instability.y) / 60.0f;
        state.pitch_force += random_float(params.instability.x, params.instability.y) / 60.0f;
    }
    // The order matters: the damped force feeds the velocity, and the new velocity moves the
    // angle. From rest, a force of 0.1 with force_damp 0.9 and speed_damp 0.5 becomes 0.09, the
    // velocity 0.045 and the angle 0.00075. A speed_damp of 0 holds the velocity at 0, so the
    // camera stays still.
    auto spring = [&](float& angle, float& velocity, float& force) {
        force *= params.force_damp;
        velocity = (force + velocity - angle * params.pull_back_force / 60.0f) * params.speed_damp;
        angle += velocity / 60.0f;
    };
    spring(state.yaw, state.yaw_velocity, state.yaw_force);
    spring(state.pitch, state.pitch_velocity, state.pitch_force);
    wobble_camera_set_view(*this, yaw_pitch_roll_matrix(state.yaw, state.pitch, 0.0f));
}

int kdr_game_camera_t::handle_message(const stringhash& message, message_params_t* p) {
    if (message == name_hash("change_handycam_params") && p) {
        const json_value_t* original = p->find(name_hash("original"));
        // A bool here decides alone: other keys in the same message are ignored, even when it is
        // false.
        if (original && original->kind() == json_kind_bool) {
            if (original->as_bool())
                params = handycam_params;
        } else {
            if (const json_value_t* v = p->find(name_hash("pull_back_force")))
                params.pull_back_force = v->as_float();
            if (const json_value_t* v = p->find(name_hash("speed_damp")))
                params.speed_damp = v->as_float();
            if (const json_value_t* v = p->find(name_hash("force_damp")))
                params.force_damp = v->as_float();
            if (const json_value_t* v = p->find(name_hash("instability")); v && v->array())
                v->as_float2(params.instability.x, params.instability.y);
            // The countdown already running is not drawn again; the new range applies from the
            // next kick on.
            if (const json_value_t* v = p->find(name_hash("jostling_frequency")); v && v->array())
                v->as_float2(params.jostling_frequency.x, params.jostling_frequency.y);
        }
    }
    return entity_t::handle_message(message, p);
}
