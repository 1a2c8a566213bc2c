/*
 * Moves a parent entity along key splines, and steers the camera's speed to keep pace with such a
 * mover. kdr_path_mover_t holds two path slots: a is the current path and b the one being blended
 * in by "change path". Its update advances the slot times, moves b into a when the blend is over,
 * then asks pose for the mixed placement and writes it to the parent. kdr_transarctica_t reads the
 * mover's slot a time and nudges the camera's speed target up or down.
 */
#include "Game/World/CameraTriggers/path_mover.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "App/application.h"
#include "Core/property_types.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/CameraTriggers/yaw_pitch_roll.h"
#include "Render/model_entity.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float degrees_to_radians = pi / 180.0f;
// Below this a direction (a tangent, or up x forward) has none.
constexpr float min_length = 1e-6f;

// The first child of e when it is a path (or derives from one).
qor_path_t* first_child_path(const entity_t* e) {
    entity_t* c = e ? e->first_child : nullptr;
    return c && c->is_kind_of(qor_path_t::static_class_index()) ? static_cast<qor_path_t*>(c) : nullptr;
}

entity_ref_t<qor_path_t> path_ref(entity_t* e) {
    return entity_ref_t<qor_path_t>(e && e->is_kind_of(qor_path_t::static_class_index()) ? static_cast<qor_path_t*>(e)
                                                                                         : nullptr);
}

// Yaw, pitch and roll of a rotation with rows X, Y, Z (Z forward); at a vertical Z the roll is 0.
float3 angles_of(const float4x4& o) {
    const float3 &x = o.axis(0), &y = o.axis(1), &z = o.axis(2);
    // Close to vertical, z.x and z.z are almost 0 and give no usable yaw, so the branch below
    // takes yaw from the X and Y rows. The limit also keeps asin within its domain.
    if (std::fabs(z.y) < 0.9999f)
        return {std::atan2(z.x, z.z), std::asin(z.y), std::atan2(x.y, y.y)};
    const float sign = z.y < 0.0f ? -1.0f : 1.0f;
    return {std::atan2(-sign * y.x, x.x), sign * pi / 2.0f, 0.0f};
}

// Angles are in radians, as angles_of returns them.
struct slot_pose_t {
    float3 angles;
    float3 position;
};

// Where the path puts the mover at that time.
slot_pose_t path_pose(qor_path_t& path, float time, const kdr_path_mover_t& m) {
    const natural_spline_t& spline = path.path;
    const bool on_screen = path.screen_relative && current_camera;
    // The offset is a length along the path and not a time, so the gap behind the undelayed point
    // holds whether the keys there are dense or sparse.
    const float t = m.offset_dist != 0.0f ? spline.time_at_distance_before(time, m.offset_dist) : time;
    float3 p = spline.evaluate_position(t);
    if (on_screen)
        p = current_camera->virtual3d_to_world(p);

    float4x4 o = float4x4::identity_matrix();
    if (!m.elore_ajjon) {
        // Spline rotations are kept in degrees, while the matrix and everything after it use
        // radians.
        const float3 r = spline.evaluate_rotation(t) * degrees_to_radians;
        o = yaw_pitch_roll_matrix(r.x, r.y, r.z);
        if (on_screen)
            o.mul(o, current_camera->path_frame);
    } else {
        // Along the direction of travel; a path that does not move faces Z, and a vertical stretch takes
        // X for its side, so no angle is ever undefined.
        const float3 tangent = spline.evaluate_position_tangent(t);
        const float tangent_length = length(tangent);
        const float3 forward = tangent_length >= min_length ? tangent / tangent_length : float3{0, 0, 1};
        float3 side = cross(float3{0, 1, 0}, forward);
        // up x forward shrinks to nothing as forward turns vertical, hence the second fallback.
        // Forward (0, 0, 1) gives side (1, 0, 0) and up (0, 1, 0), the identity.
        const float side_length = length(side);
        side = side_length >= min_length ? side / side_length : float3{1, 0, 0};
        o.axis(0) = side;
        o.axis(1) = cross(forward, side);
        o.axis(2) = forward;
    }
    // Without the flag the keys are local to the path entity. The angles are taken after this
    // product, so a rotated path also turns the mover.
    if (!path.world_absolute_pathpoints) {
        const float4x4& w = path.get_world_matrix();
        o.mul(o, w);
        p = transform_point(p, w);
    }
    return {angles_of(o), p};
}

// One frame along a path: a fixed rate of path time, or a world speed over the path's tangent (a path
// that does not move there keeps its time); past the last key it wraps or stops there.
void advance(const kdr_path_mover_t& m, const qor_path_t& path, float& time, bool looped, float dt) {
    const natural_spline_t& spline = path.path;
    // The tangent is distance per unit of path time, so dividing by it turns a speed into a time
    // step: velocity 6 over a tangent of 3 for dt 0.5 advances the time by 1.
    if (m.has_constant_velocity) {
        const float tangent = length(spline.evaluate_position_tangent(time));
        if (tangent >= min_length)
            time += dt * m.working_velocity / tangent;
    } else {
        time += dt * m.speed;
    }
    const float last = spline.count() ? spline.times().back() : 0.0f;
    // Wrapping takes off the last key's time, which counts the loop from time 0: with a last key
    // at 10, 10.4 becomes 0.4 when looped and 10 otherwise.
    if (time > last)
        time = looped ? time - last : last;
}

} // namespace

// ---- kdr_path_mover_t

KD_ENTITY_FACTORY(kdr_path_mover_t, entity_t, nullptr) {
    add_float_property(this, "speed", &kdr_path_mover_t::speed);
    add_float_property(this, "spawn_time", &kdr_path_mover_t::spawn_time);
    add_bool_property(this, "looped", &kdr_path_mover_t::looped);
    add_float_property(this, "offset_dist", &kdr_path_mover_t::offset_dist);
    add_float_property(this, "start_pos", &kdr_path_mover_t::start_pos);
    add_bool_property(this, "elore_ajjon", &kdr_path_mover_t::elore_ajjon);
    add_bool_property(this, "has_constant_velocity", &kdr_path_mover_t::has_constant_velocity);
    add_float_property(this, "constant_velocity", &kdr_path_mover_t::constant_velocity);
    add_stringhash_property(this, "path_container", &kdr_path_mover_t::path_container);
}

void kdr_path_mover_t::on_activated() {
    path_a_time = start_pos;
    path_b_time = 0.0f;
    entity_t* c = this;
    // Without a container name the mover looks among its own children. A name that finds nothing
    // leaves container and path_a empty: update then does nothing, and "change path" has no tree
    // to search.
    if (path_container.value != 0)
        c = current_stage ? current_stage->find_by_name_hash(path_container) : nullptr;
    container = entity_ref_t<entity_t>(c);
    path_a = entity_ref_t<qor_path_t>(first_child_path(c));
    looped_a = looped;
    // A working copy, so that "change speed" leaves the reflected value alone. Activation restores
    // from it, and kdr_transarctica_t measures its speed limits from it.
    working_velocity = constant_velocity;
    path_b = {};
    looped_b = 0;
    blend_timer = blend_duration = 1.0f;
    // Places the parent at once if the spawn time has already passed; this also advances the path
    // by one frame.
    update();
}

void kdr_path_mover_t::update() {
    qor_path_t* a = path_a.get();
    // The mover waits, with its times standing still, until the camera's path time is past
    // spawn_time.
    if (!a || !current_camera || !(current_camera->state.path_time > spawn_time))
        return;
    const float dt = stage_frame_time();
    qor_path_t* b = path_b.get();
    // Empties a reference that no longer yields a path, so the mover carries on with slot a alone.
    if (!b)
        path_b = {};
    // Both slots advance during a blend, so the old path keeps moving while it fades out.
    advance(*this, *a, path_a_time, looped_a, dt);
    if (b)
        advance(*this, *b, path_b_time, looped_b, dt);
    if (b) {
        blend_timer += dt;
        // Promotion comes before pose, so a blend time of 0 takes effect in the first update with
        // a dt above 0, without a frame on the old path.
        if (blend_timer > blend_duration) {
            path_a = path_b;
            path_a_time = path_b_time;
            looped_a = looped_b;
            path_b = {};
        }
    }

    entity_t* target = parent;
    if (!target)
        return;
    float3 angles, position;
    pose(angles, position);
    const float4x4& current = target->get_world_matrix();
    float4x4 w = yaw_pitch_roll_matrix(angles.x, angles.y, angles.z);
    // The rotation rows have length 1, so each takes the length of the parent's present axis. This
    // has to be read before set_world_matrix replaces it.
    for (int i = 0; i < 3; ++i)
        w.axis(i) *= length(current.axis(i)); // the parent keeps its scale
    w.translation() = position;
    target->set_world_matrix(w);

    if (!target->is_kind_of(model_t::static_class_index()))
        return;
    model_data_t& model = static_cast<model_t*>(target)->model;
    if (model.nodes.empty())
        return;
    float4x4 root = w;
    // model_scale goes into the model's root and not into w. In the parent's matrix it would be
    // read back as axis length and multiplied in again on each update.
    if (target->is_kind_of(kelodrav_enemy_t::static_class_index()))
        for (int i = 0; i < 3; ++i)
            root.axis(i) *= static_cast<kelodrav_enemy_t*>(target)->model_scale;
    model.nodes[0].local_matrix = root;
    model.update_transforms(false);
}

void kdr_path_mover_t::pose(float3& angles, float3& position) const {
    qor_path_t* a = path_a.get();
    if (!a) {
        angles = position = {};
        return;
    }
    const slot_pose_t p0 = path_pose(*a, path_a_time, *this);
    // With no second path both poses are equal, so the mix below returns slot a's pose.
    slot_pose_t p1 = p0;
    float w = 0.0f;
    if (qor_path_t* b = path_b.get()) {
        p1 = path_pose(*b, path_b_time, *this);
        w = blend_timer;
    }
    // A cosine ease from 0 to 1: a quarter of the way through the blend s is about 0.15, halfway
    // it is 0.5. A duration of 0 is caught before the division and stays on slot a until update
    // promotes b.
    const float s =
        blend_duration == 0.0f ? 0.0f : (1.0f - std::cos(pi * std::clamp(w / blend_duration, 0.0f, 1.0f))) / 2.0f;
    for (int i = 0; i < 3; ++i) {
        // The short way round.
        float a0 = p0.angles[i], a1 = p1.angles[i];
        // Angles further apart than half a turn are brought together by adding a full turn to the
        // smaller. From 170 to -170 degrees the second becomes 190, and halfway is 180 and not 0.
        if (a1 - a0 > pi)
            a0 += 2.0f * pi;
        else if (a0 - a1 > pi)
            a1 += 2.0f * pi;
        angles[i] = a0 + (a1 - a0) * s;
    }
    position = p0.position * (1.0f - s) + p1.position * s;
}

int kdr_path_mover_t::handle_message(const stringhash& message, message_params_t* params) {
    const json_value_t* v = nullptr;
    switch (message.value) {
    case name_hash("change path").value: {
        stringhash name;
        entity_t* c = container.get();
        v = params ? params->find(name_hash("path name")) : nullptr;
        // The search covers the container's tree and not the whole stage, so the new path has to
        // live under the same container.
        entity_t* found = c && v && read_stringhash_value(*v, name, false) ? c->find_by_name_hash(name) : nullptr;
        const entity_ref_t<qor_path_t> path = path_ref(found);
        if (!path.get())
            break;
        uint8_t loop = 0;
        // params cannot be null here, since the path was found through one of its members.
        if (const json_value_t* l = params->find(name_hash("path loop")))
            read_bool_value(*l, loop);
        // Without "blend time" the change is immediate.
        float blend = 0.0f;
        if (const json_value_t* t = params->find(name_hash("blend time")))
            read_float_value(*t, blend);
        // With nothing to blend from, the new path becomes the current one directly.
        if (!path_a.get()) {
            path_a = path;
            path_a_time = 0.0f;
            looped_a = loop;
        } else {
            // A blend under way ends at once: its path is the current one.
            if (path_b.get()) {
                path_a = path_b;
                path_a_time = path_b_time;
                looped_a = looped_b;
            }
            path_b = path;
            path_b_time = 0.0f;
            looped_b = loop;
        }
        blend_duration = blend;
        blend_timer = 0.0f;
        break;
    }
    // Changes working_velocity, which advance uses with has_constant_velocity; the fixed rate in
    // speed is not affected.
    case name_hash("change speed").value:
        if (params && (v = params->find(name_hash("speed"))))
            read_float_value(*v, working_velocity);
        break;
    // Moves slot a; a path being blended in keeps its own time.
    case name_hash("change pathpos").value:
        if (params && (v = params->find(name_hash("pathpos"))))
            read_float_value(*v, path_a_time);
        break;
    default:
        break;
    }
    // The base class gets the message in each case, including those handled above.
    return entity_t::handle_message(message, params);
}

// ---- kdr_transarctica_t

KD_ENTITY_FACTORY(kdr_transarctica_t, entity_t, nullptr) {
    add_array_property(this, "dist_list", &kdr_transarctica_t::dist_list);
    add_stringhash_property(this, "path_mover", &kdr_transarctica_t::path_mover);
    add_float_property(this, "accel", &kdr_transarctica_t::accel);
    add_float_property(this, "max_velocity_diff", &kdr_transarctica_t::max_velocity_diff);
}

void kdr_transarctica_t::on_activated() {
    active = 0;
    distance_index = 0;
    speed_offset = 0.0f;
    entity_t* m = current_stage ? current_stage->find_by_name_hash(path_mover) : nullptr;
    mover = entity_ref_t<kdr_path_mover_t>(m && m->is_kind_of(kdr_path_mover_t::static_class_index())
                                               ? static_cast<kdr_path_mover_t*>(m)
                                               : nullptr);
}

void kdr_transarctica_t::update() {
    if (!active)
        return;
    // first_child_path accepts a null mover and returns null for it, so the path test below also
    // covers m.
    const kdr_path_mover_t* m = mover.get();
    // The point to keep is on the path the mover holds as its first child.
    const qor_path_t* path = first_child_path(m);
    if (dist_list.empty() || !path || !current_camera)
        return;
    // An index past the end uses the last entry: with three distances, index 7 reads entry 2.
    const float distance = dist_list[std::min(size_t(distance_index), dist_list.size() - 1)];
    const natural_spline_t& track = current_camera->path;
    const float camera_time = current_camera->state.path_time;
    // The target is the point that lies distance behind the mover's current place, measured along
    // its path.
    const float3 target = path->path.evaluate_position(path->path.time_at_distance_before(m->path_a_time, distance));
    const float3 d = target - track.evaluate_position(camera_time);
    const float3 t = track.evaluate_position_tangent(camera_time);
    const float speed = base_speed + speed_offset;
    // A negative dot product means the target lies behind the camera's direction of travel, so the
    // camera slows; otherwise it speeds up. The limits stop further steps but do not clamp: with
    // velocity 10, difference 2 and accel 0.1, a speed of 8.05 still drops to 7.95 and then holds.
    // accel is applied per update, not scaled by frame time.
    if (dot(t, d) < 0.0f) {
        if (speed > m->constant_velocity - max_velocity_diff)
            speed_offset -= accel;
    } else if (speed < m->constant_velocity + max_velocity_diff) {
        speed_offset += accel;
    }
    // Rewritten on each active update that gets this far, so another value put here lasts until
    // the next one.
    current_camera->state.blend_target[camera_speed] = base_speed + speed_offset;
}

int kdr_transarctica_t::handle_message(const stringhash& message, message_params_t* params) {
    const json_value_t* index = params ? params->find(name_hash("train index")) : nullptr;
    if (message != name_hash("kovesd a vonatot") || !index ||
        (index->kind() != json_kind_int && index->kind() != json_kind_float))
        return entity_t::handle_message(message, params);
    if (index->kind() == json_kind_int) {
        distance_index = std::max(index->as_int(), 0);
    } else {
        const float f = index->as_float(); // truncated; NaN and below 0 read 0
        // The bound is the largest float below 2^31; from there on a cast to int32_t could
        // overflow, so INT32_MAX is used, and update limits it to the last entry.
        distance_index = f > 0.0f ? (f < 2147483520.0f ? int32_t(f) : INT32_MAX) : 0;
    }
    // The camera's speed is taken once, at the first accepted message. Later messages change the
    // index alone, because the target by then includes speed_offset and would count it twice.
    if (!active) {
        active = 1;
        base_speed = current_camera ? current_camera->state.blend_target[camera_speed] : 0.0f;
    }
    return 0;
}
