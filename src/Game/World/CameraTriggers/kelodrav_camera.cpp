/*
 * Moves the camera along its path and rebuilds the matrices behind the world, virtual3d and
 * playfield conversions. Each update sets the pan from player 0, advances the path time at the
 * present speed, slows that speed when the game is over, the clock is frozen or a player is
 * killed, steps the channel blends and then calls update_view, which derives the lens, the axes,
 * V, W and last the shake. Triggers and messages only change stored state, which takes effect at
 * the next of these steps. The conversions only read the result, so before an update they still
 * use the previous mapping.
 */
#include "Game/World/CameraTriggers/kelodrav_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "App/application.h"
#include "Core/property_types.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/camera_trigger.h"
#include "Game/World/CameraTriggers/natural_spline_property.h"
#include "Game/World/CameraTriggers/yaw_pitch_roll.h"

kelodrav_camera_t* current_camera = nullptr;

namespace {

constexpr float fixed_step = 1.0f / 60.0f;
constexpr float degrees_to_radians = std::numbers::pi_v<float> / 180.0f;
// Below this a path tangent (or its horizontal part) has no usable direction.
constexpr float min_tangent_length = 1e-6f;

float frame_time() { return application ? application->step : fixed_step; }

// Without a stage the world runs at its own pace.
float stage_time_scale() { return current_stage ? current_stage->time_scale : 1.0f; }

// 0 .. 1 .. 0 over every 2 units of v >= 0.
float triangle_wave(float v) {
    const float a = std::fmod(v, 2.0f);
    // The second half runs back down: v = 1.25 gives 0.75, and v = 3.5 wraps to 1.5 and gives 0.5.
    return a < 1.0f ? a : 2.0f - a;
}

void set_spline(natural_spline_t& s, std::initializer_list<float> times, std::initializer_list<float3> positions,
                std::initializer_list<float3> rotations) {
    // Only the number of times is passed on, so the three lists must have equal lengths.
    s.set_keys(uint32_t(times.size()), positions.begin(), rotations.begin(), times.begin(), false);
}

// The three float parameters, when every one is there.
bool read_three(const message_params_t* params, const char* a, const char* b, const char* c, float3& out) {
    if (!params)
        return false;
    const json_value_t* x = params->find(stringhash(a));
    const json_value_t* y = params->find(stringhash(b));
    const json_value_t* z = params->find(stringhash(c));
    // One absent parameter rejects the whole set, and "out" keeps its former value instead of
    // being partly overwritten.
    if (!x || !y || !z)
        return false;
    out = {x->as_float(), y->as_float(), z->as_float()};
    return true;
}

} // namespace

KD_ENTITY_FACTORY(kelodrav_camera_t, entity_t, "Icons\\camera.png") {
    add_natural_spline_property(this, "path", &kelodrav_camera_t::path);
    add_natural_spline_property(this, "camera_keys", &kelodrav_camera_t::camera_keys);
    add_natural_spline_property(this, "player_keys", &kelodrav_camera_t::player_keys);
    add_angle_property(this, "fov", &kelodrav_camera_t::fov);
    add_float_property(this, "vel", &kelodrav_camera_t::vel);
    add_float_property(this, "stereo_eye_separation", &kelodrav_camera_t::stereo_eye_separation);
    add_float_property(this, "stereo_focus_distance", &kelodrav_camera_t::stereo_focus_distance);
    add_float_property(this, "shake_freq", &kelodrav_camera_t::shake_freq);
    add_float_property(this, "shake_amp", &kelodrav_camera_t::shake_amp);
    add_float_property(this, "shake_time", &kelodrav_camera_t::shake_time);
    add_float3_property(this, "default_offset", &kelodrav_camera_t::default_offset);
}

kelodrav_camera_t::kelodrav_camera_t() {
    set_spline(path, {0, 1, 2, 3, 4}, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}},
               {{0, 0, 0}, {45, 0, 0}, {-45, 0, 0}, {45, 0, 0}, {0, 0, 0}});
    set_spline(camera_keys, {0, 10, 20}, {{200, 200, 200}, {200, 200, 200}, {200, 200, 200}}, {{}, {}, {}});
    player_keys = camera_keys;
    // Gives the conversions a non-zero focus distance before the first view is built.
    update_lens();
    if (!current_camera)
        set_current_camera(this);
}

// V and W come across with the virtual_screen_t base. The copy becomes current only when no other
// camera is.
kelodrav_camera_t::kelodrav_camera_t(const kelodrav_camera_t& o)
    : entity_t(o), virtual_screen_t(o), path(o.path), camera_keys(o.camera_keys), player_keys(o.player_keys), fov(o.fov), vel(o.vel),
      stereo_eye_separation(o.stereo_eye_separation), stereo_focus_distance(o.stereo_focus_distance),
      shake_freq(o.shake_freq), shake_amp(o.shake_amp), shake_time(o.shake_time), default_offset(o.default_offset),
      state(o.state), game_speed(o.game_speed), path_point(o.path_point), world_offset(o.world_offset),
      camera_distance(o.camera_distance), vanishing_offset(o.vanishing_offset), vanishing_point(o.vanishing_point),
      tan_half_fov(o.tan_half_fov), focal_factor(o.focal_factor), focus_distance(o.focus_distance),
      virtual3d_scale(o.virtual3d_scale), forward(o.forward), up(o.up), side(o.side), path_frame(o.path_frame),
      view(o.view), shake_amplitude(o.shake_amplitude),
      shake_frequency(o.shake_frequency), shake_time_left(o.shake_time_left), shake_enabled(o.shake_enabled) {
    if (!current_camera)
        set_current_camera(this);
}

kelodrav_camera_t::~kelodrav_camera_t() {
    if (current_camera == this)
        current_camera = nullptr;
}

void set_current_camera(kelodrav_camera_t* camera) {
    current_camera = camera;
    virtual_screen = camera;
}

// Lets the blend loops treat all channels alike although game_speed lives outside the state
// struct. Any index other than the first three yields game_speed.
float& kelodrav_camera_t::channel_value(int c) {
    switch (c) {
    case camera_speed:
        return state.speed;
    case camera_vertical_size:
        return state.vertical_size_multiplier;
    case camera_horizontal_size:
        return state.horizontal_size_multiplier;
    default:
        return game_speed;
    }
}

float kelodrav_camera_t::channel(int c) const { return const_cast<kelodrav_camera_t*>(this)->channel_value(c); }

void kelodrav_camera_t::on_activated() {
    set_current_camera(this);
    state.path_offset = default_offset;
    state.rotation_offset = {};
    shake_time_left = 0.0f;
    vanishing_offset = {};
    state.path_time = state.previous_path_time = 0.0f;
    if (application) {
        application->fov = fov;
        application->stereo_eye_separation = stereo_eye_separation;
        application->stereo_focus_distance = stereo_focus_distance;
    }
    state.speed = state.blend_target[camera_speed] = vel;
    for (int c = camera_vertical_size; c <= camera_game_speed; ++c)
        channel_value(c) = state.blend_target[c] = 1.0f;
    // A timer equal to its duration means that no blend is running, so the blend_step below
    // settles each channel on the target just set.
    for (int c = 0; c < 4; ++c)
        state.blend_duration[c] = state.blend_timer[c] = 0.0f;
    blend_step();
    update_view();
    vanishing_point = {};
}

void kelodrav_camera_t::blend_step() {
    const float dt = stage_time_scale() * frame_time();
    for (int c = 0; c < 4; ++c) {
        float& value = channel_value(c);
        if (state.blend_timer[c] < state.blend_duration[c]) {
            // The cosine ease starts and ends gently. Blending from 100 to 200 over 2 seconds, a
            // timer of 0.5 gives u = 0.146 and a value of 114.6. The timer advances after use, so
            // the first step returns exactly the start value.
            const float u = (1.0f - std::cos(std::numbers::pi_v<float> * state.blend_timer[c] / state.blend_duration[c])) / 2.0f;
            value = (1.0f - u) * state.blend_start[c] + u * state.blend_target[c];
            state.blend_timer[c] += dt;
        } else {
            // An idle channel is rewritten from its target on every step. Code that changes a
            // channel's value must therefore change its target too, or the change is lost here.
            value = state.blend_target[c];
        }
    }
}

void kelodrav_camera_t::update() {
    // The pan follows player 0 when a size multiplier makes the playfield larger than the screen.
    const kelodrav_player_t* player = current_stage ? current_stage->players[0] : nullptr;
    if (player) {
        const float vm = state.vertical_size_multiplier, hm = state.horizontal_size_multiplier;
        // A multiplier of 1 gives no pan. With vm = 2 and the player at y = 3 the offset is 1 x 3
        // / 2 = 1.5. The multipliers must not be 0.
        vanishing_offset.y = (vm - 1.0f) * player->playfield_pos.y / vm;
        vanishing_offset.x = (hm - 1.0f) * player->playfield_pos.x / hm;
    } else {
        vanishing_offset = {};
    }

    // Constant world speed whatever the spacing of the keys.
    state.previous_path_time = state.path_time;
    // The tangent's length is world units per unit of path time, so dividing by it turns the speed
    // into a path-time rate. At speed 100, a length of 50 and a step of 1/60 second, the path time
    // grows by about 0.033. A tangent too short to divide by leaves the camera where it is.
    const float tangent = length(path.evaluate_position_tangent(state.path_time));
    if (tangent >= min_tangent_length)
        state.path_time += stage_time_scale() * frame_time() * state.speed / tangent;

    if (current_stage) {
        if (current_stage->game_over == 1) {
            // The countdown to the continue screen brings the camera to a stop.
            const float f = 0.5f * current_stage->game_over_wait;
            state.speed *= f;
            state.blend_target[camera_speed] *= f;
            state.blend_start[camera_speed] *= f;
        } else if (current_stage->clock_frozen || current_stage->killed_player != -1) {
            state.speed *= 0.97f;
            // Equal start and target pin the channel, so a blend still in progress cannot raise
            // the speed again. The loss is 3% per update regardless of frame time, which leaves
            // about 16% after 60 updates.
            state.blend_target[camera_speed] = state.blend_start[camera_speed] = state.speed;
        }
    }

    blend_step();
    update_view();
    if (application) {
        application->fov = fov;
        application->stereo_eye_separation = stereo_eye_separation;
        application->stereo_focus_distance = stereo_focus_distance;
    }
    // Has to follow update_view, which recomputes focus_distance from the present field of view.
    vanishing_point = {vanishing_offset.x * focus_distance, vanishing_offset.y * focus_distance};
}

// Picks the focus distance at which the playfield exactly fills the view. At 60 degrees
// tan_half_fov is 0.577, focal_factor about 0.742 and focus_distance about 7.79, which also equals
// 4.5 / 0.577.
void kelodrav_camera_t::update_lens() {
    tan_half_fov = std::tan(fov / 2.0f);
    focal_factor = 1.0f / (tan_half_fov * playfield_aspect);
    focus_distance = playfield_half_width * focal_factor;
}

void kelodrav_camera_t::update_view() {
    update_lens();

    const float3 world_up{0, 1, 0};
    const float3 t = path.evaluate_position_tangent(state.path_time);
    const float3 horizontal{-t.z, 0.0f, t.x}; // t x world up
    const float horizontal_length = length(horizontal);
    if (horizontal_length >= min_tangent_length) {
        side = horizontal / horizontal_length;
        // The track's slope drops out, so up is always vertical. A tangent of (3, 4, 4) gives side
        // (-0.8, 0, 0.6), forward (0.6, 0, 0.8) and up (0, 1, 0).
        forward = cross(world_up, side);
        forward /= length(forward);
        up = cross(side, forward);
    }
    world_offset = forward * state.path_offset.x + up * state.path_offset.y + side * state.path_offset.z;
    path_point = path.evaluate_position(state.path_time);
    const float3 eye = path_point + world_offset;

    camera_distance = camera_keys.evaluate_position(state.path_time).x;
    // The keys are in degrees and the rotation offset in radians, so the conversion has to come
    // before the sum.
    const float3 key_rotation = camera_keys.evaluate_rotation(state.path_time) * degrees_to_radians;
    const float4x4 r = yaw_pitch_roll_matrix(state.rotation_offset.x + key_rotation.x,
                                             state.rotation_offset.y + key_rotation.y,
                                             state.rotation_offset.z + key_rotation.z);
    const float3 &x = r.axis(0), &y = r.axis(1), &z = r.axis(2);
    view = r;
    // The eye point lies on the focus plane, and the view position stands back from it along the
    // view's Z axis by the camera distance.
    view.translation() = eye - z * camera_distance;

    path_frame = float4x4::identity_matrix();
    path_frame.axis(0) = forward;
    path_frame.axis(1) = up;
    path_frame.axis(2) = side;
    // Taken before the pan and the shake are applied to the view, so neither disturbs this frame.
    path_frame.translation() = view.translation();

    // With a camera distance of 200 and a focus distance of 7.79, one virtual3d unit spans about
    // 25.7 world units. The distance must not be 0, since this scale sets the axis lengths that
    // the inverse below divides by.
    virtual3d_scale = camera_distance / focus_distance;
    float4x4& v = virtual3d_to_world_matrix;
    v = float4x4::identity_matrix();
    v.axis(0) = x * virtual3d_scale;
    v.axis(1) = y * virtual3d_scale;
    v.axis(2) = z * virtual3d_scale;
    v.translation() = eye;

    // V keeps the unpanned eye point: the projection accounts for the pan through the vanishing point.
    view.translation() += x * (camera_distance * vanishing_offset.x) + y * (camera_distance * vanishing_offset.y);

    // W: the transposed axes, each divided by its squared length, and -E through them.
    float4x4& w = world_to_virtual3d_matrix;
    w = float4x4::identity_matrix();
    for (int i = 0; i < 3; ++i) {
        const float3 a = v.axis(i) / dot(v.axis(i), v.axis(i));
        for (int j = 0; j < 3; ++j)
            w.m[j][i] = a[j];
    }
    w.translation() = {0, 0, 0};
    // The eye point goes through the axes while the translation is still zero. Its negated image
    // then makes W send the eye point to the virtual3d origin.
    w.translation() = -transform_point(eye, w);

    // Time is counted per call in fixed steps, not in stage time: one second of shake lasts 60
    // calls even when the stage runs slowly, and it runs down while the shake is disabled too.
    if (shake_time_left > 0.0f) {
        // The last step ends at 0 (no turn), so the shake never swings the other way.
        shake_time_left = std::max(0.0f, shake_time_left - fixed_step);
        if (shake_enabled) {
            float yaw, pitch;
            shake_rotation(yaw, pitch);
            float4x4 shaken;
            // The shake is multiplied in ahead of the view, so with row vectors the camera turns
            // about its own axes and keeps its position.
            shaken.mul(yaw_pitch_roll_matrix(yaw, pitch, 0.0f), view);
            view = shaken;
        }
    }

    set_world_matrix(view);
    if (application)
        application->view = view;
}

void kelodrav_camera_t::shake_rotation(float& yaw, float& pitch) const {
    // The angles fade as time runs out. With shake_time 1, 0.5 seconds left, frequency 30 and
    // amplitude 0.02, u is 0.5 and w is 15, so pitch is -0.01 and yaw -0.005. A shake started for
    // longer than shake_time begins with u above 1, hence with angles that can exceed the
    // amplitude.
    const float u = shake_time > 0.0f ? shake_time_left / shake_time : 1.0f;
    const float w = shake_frequency * shake_time_left;
    pitch = (triangle_wave(w + 1.0f) - 1.0f) * shake_amplitude * u;
    yaw = (triangle_wave(w + 0.5f) - 1.0f) * shake_amplitude * u;
}

bool kelodrav_camera_t::shake_angles(float& yaw, float& pitch) const {
    yaw = pitch = 0.0f;
    if (!shake_enabled || !(shake_time_left > 0.0f))
        return false;
    shake_rotation(yaw, pitch);
    return true;
}

int kelodrav_camera_t::handle_message(const stringhash& message, message_params_t* params) {
    if (message == name_hash("path offset"))
        read_three(params, "x", "y", "z", state.path_offset);
    else if (message == name_hash("path rotoffset"))
        read_three(params, "yaw", "pitch", "roll", state.rotation_offset);
    // The base class receives the message even when it was one of the two above.
    return entity_t::handle_message(message, params);
}

float3 kelodrav_camera_t::virtual3d_to_world(const float3& v) const { return transform_point(v, virtual3d_to_world_matrix); }

float3 kelodrav_camera_t::world_to_virtual3d(const float3& p) const { return transform_point(p, world_to_virtual3d_matrix); }

float2 kelodrav_camera_t::virtual3d_to_playfield(const float3& v) const {
    // Points on the focus plane have k = 1 and keep their place. With F = 8, v.z = 8 halves the
    // distance to the vanishing point: x = 5 about a vanishing x of 1 becomes 3. A depth of v.z =
    // -F has no projection.
    const float k = focus_distance / (focus_distance + v.z);
    return {(v.x - vanishing_point.x) * k + vanishing_point.x, (v.y - vanishing_point.y) * k + vanishing_point.y};
}

float2 kelodrav_camera_t::world_to_playfield(const float3& p) const { return virtual3d_to_playfield(world_to_virtual3d(p)); }

float3 kelodrav_camera_t::playfield_to_world(const float2& q) const {
    return transform_point({q.x, q.y, 0.0f}, virtual3d_to_world_matrix);
}

float kelodrav_camera_t::world_size_to_playfield(const float3& p, float size) const {
    const float4x4& engine_view = application ? application->view : view;
    // The dot product is the depth along the view direction. At 60 degrees, a size of 25.7 at
    // depth 200 comes to about 1 playfield unit; a point behind the view gives a negative result.
    const float r = playfield_half_height * size / (dot(engine_view.axis(2), p - engine_view.translation()) * tan_half_fov);
    // A point at the eye's depth has no size on the playfield: the division gives an infinite (or, for a
    // size of 0, an undefined) radius, a circle that every bullet and probe would meet. It meets none.
    return std::isfinite(r) ? r : 0.0f;
}

bool kelodrav_camera_t::is_world_point_visible(const float3& p, bool strict) const {
    return is_playfield_point_visible(world_to_playfield(p), strict);
}

bool kelodrav_camera_t::is_virtual3d_point_visible(const float3& v) const {
    return is_playfield_point_visible(virtual3d_to_playfield(v), false);
}

uint32_t kelodrav_camera_t::world_point_outside_flags(const float3& p) const {
    const float2 q = world_to_playfield(p);
    uint32_t flags = 0;
    // A point exactly on the edge counts as outside, the complement of the strict visibility test.
    // Outside both ways gives 3.
    if (std::fabs(q.x - vanishing_point.x) >= playfield_half_width)
        flags |= 1u;
    if (std::fabs(q.y - vanishing_point.y) >= playfield_half_height)
        flags |= 2u;
    return flags;
}

void kelodrav_camera_t::start_default_shake() { start_shake(shake_time, shake_amp, shake_freq); }

void kelodrav_camera_t::start_shake(float duration, float amplitude, float frequency) {
    if (current_stage && current_stage->rewinding)
        return;
    shake_amplitude = amplitude;
    shake_frequency = frequency;
    // A new shake never shortens a running one: 0.8 seconds left and a duration of 0.3 keep 0.8,
    // but with the new amplitude and frequency.
    shake_time_left = std::max(shake_time_left, duration);
}

void kelodrav_camera_t::apply_camera_trigger(const camera_trigger_t& trigger) {
    // The order must match camera_channel_t, because the index also selects the channel's blend
    // slots.
    const float values[4] = {trigger.vel, trigger.vertical_size_multiplier, trigger.horizontal_size_multiplier,
                             trigger.game_speed};
    for (int c = 0; c < 4; ++c) {
        // Written as a negated comparison so that a NaN value leaves the channel alone too.
        if (!(values[c] > camera_channel_unchanged))
            continue;
        // Starting from the present value avoids a jump when a trigger fires during an earlier
        // blend. With a trigger time of 0 the next blend_step goes straight to the target.
        state.blend_start[c] = channel_value(c);
        state.blend_target[c] = values[c];
        state.blend_timer[c] = 0.0f;
        state.blend_duration[c] = trigger.time;
    }
}

// Takes any invertible matrix, unlike the shortcut in update_view, which relies on perpendicular
// axes. The next update_view overwrites both matrices.
void kelodrav_camera_t::set_virtual3d_to_world(const float4x4& v) {
    virtual3d_to_world_matrix = v;
    world_to_virtual3d_matrix.invert(v);
}
