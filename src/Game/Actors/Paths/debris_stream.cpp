#include "Game/Actors/Paths/debris_stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "App/application.h"
#include "Core/property_types.h"
#include "Core/random.h"
#include "Core/string_utils.h"
#include "Game/Actors/Paths/path_entity.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/CameraTriggers/yaw_pitch_roll.h"
#include "Render/mesh.h"
#include "Render/model_property.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float degrees_to_radians = pi / 180.0f;
// A path that does not move at a point still lets its pieces pass it.
constexpr float min_tangent_length = 1e-6f;
constexpr const char* default_mesh = "graybox/levels/robot_factory/trash";

float step_time() { return application ? application->step : 1.0f / 60.0f; }
float time_scale() { return current_stage ? current_stage->time_scale : 1.0f; }

} // namespace

KD_ENTITY_FACTORY(kdr_aaramlatos_szemeet_t, entity_t, nullptr) {
    add_float_property(this, "spawn_time", &kdr_aaramlatos_szemeet_t::spawn_time);
    add_int_property(this, "szemet_darabszam", &kdr_aaramlatos_szemeet_t::szemet_darabszam);
    add_float_property(this, "cso_atmero", &kdr_aaramlatos_szemeet_t::cso_atmero);
    add_float_property(this, "idoeltolodas", &kdr_aaramlatos_szemeet_t::idoeltolodas);
    add_float_property(this, "pathonmozgas_sebessege", &kdr_aaramlatos_szemeet_t::pathonmozgas_sebessege);
    add_angle_property(this, "rot_speed_min", &kdr_aaramlatos_szemeet_t::rot_speed_min);
    add_angle_property(this, "rot_speed_max", &kdr_aaramlatos_szemeet_t::rot_speed_max);
    add_mesh_property(this, "szemet_egy_objektum", &kdr_aaramlatos_szemeet_t::szemet_egy_objektum);
}

kdr_aaramlatos_szemeet_t::kdr_aaramlatos_szemeet_t() {
    qor3d::bind_model(szemet_egy_objektum, hash_string(default_mesh));
}

kdr_aaramlatos_szemeet_t::~kdr_aaramlatos_szemeet_t() { leave_render_list(); }

qor_path_t* kdr_aaramlatos_szemeet_t::parent_path() const {
    return parent && parent->class_index() == qor_path_t::static_class_index() ? static_cast<qor_path_t*>(parent)
                                                                                : nullptr;
}

bool kdr_aaramlatos_szemeet_t::usable() const {
    return !szemet_egy_objektum.nodes.empty() && piece_count > 0 && parent_path();
}

void kdr_aaramlatos_szemeet_t::leave_render_list() {
    for (model_data_t& copy : copies)
        copy.set_render_list(nullptr);
}

void kdr_aaramlatos_szemeet_t::post_load() {
    entity_t::post_load();
    szemet_darabszam = wanted_pieces;
    random_seed.store(1, std::memory_order_relaxed);
    for (parameter_t& p : parameters) {
        p.spin_rate = random_float(rot_speed_min, rot_speed_max);
        p.radial_offset = random_float(-cso_atmero, cso_atmero);
        p.polar_angle = random_float(-pi, pi);
    }
}

void kdr_aaramlatos_szemeet_t::on_activated() {
    leave_render_list();
    state = waiting;
    piece_count = copy_count = kind_count = 0;
    // The loaded model may have been released and loaded again since the document was read.
    model_data_t& mesh = szemet_egy_objektum;
    qor3d::bind_model(mesh, mesh.model);
    if (mesh.nodes.empty() || !parent_path())
        return;

    for (uint32_t i = 0; i < mesh.nodes.size() && kind_count < max_kinds; ++i)
        if (mesh.nodes[i].mesh)
            kinds[size_t(kind_count++)] = i;
    // A mesh without geometry gives no pieces; one with fewer than four kinds is held to 30 copies.
    if (kind_count == 0)
        return;
    copy_count = std::min((wanted_pieces + kind_count - 1) / kind_count, max_copies);
    for (int32_t c = 0; c < copy_count; ++c)
        copies[size_t(c)] = mesh;
    piece_count = kind_count * copy_count;
    for (int32_t j = 0; j < piece_count; ++j) {
        piece_t& p = pieces[size_t(j)];
        p.copy = uint32_t(j / kind_count);
        p.node = kinds[size_t(j % kind_count)];
        p.spin_angle = random_float(-pi, pi);
        p.path_time = random_float(0.0f, idoeltolodas);
    }
}

void kdr_aaramlatos_szemeet_t::on_deactivated() { leave_render_list(); }

void kdr_aaramlatos_szemeet_t::update() {
    qor_path_t* path = parent_path();
    if (!path || !usable())
        return;
    if (state == waiting) {
        const kelodrav_camera_t* cam = current_camera;
        const bool crossed = cam && cam->state.previous_path_time < spawn_time && spawn_time <= cam->state.path_time;
        if (!crossed && spawn_time != -1.0f)
            return;
        start();
    }
    if (state == running)
        run(*path);
}

void kdr_aaramlatos_szemeet_t::start() {
    for (int32_t c = 0; c < copy_count; ++c) {
        model_data_t& copy = copies[size_t(c)];
        if (application)
            copy.set_render_list(&application->render_world.models);
        copy.nodes[0].local_matrix = float4x4::identity_matrix();
        copy.update_transforms(false);
    }
    state = running;
}

void kdr_aaramlatos_szemeet_t::run(qor_path_t& path) {
    const natural_spline_t& spline = path.path;
    const float dt = time_scale() * step_time();
    const float end = spline.count() > 0 ? spline.times().back() - idoeltolodas : -idoeltolodas;
    bool all_finished = true;
    float3 sum;
    for (int32_t j = 0; j < piece_count; ++j) {
        piece_t& p = pieces[size_t(j)];
        const parameter_t& q = parameters[size_t(j)];

        // A constant world speed whatever the spacing of the keys.
        float tangent = length(spline.evaluate_position_tangent(p.path_time));
        if (!(tangent >= min_tangent_length))
            tangent = 1.0f;
        p.path_time += dt * pathonmozgas_sebessege / tangent;
        all_finished &= p.path_time > end;
        p.spin_angle += dt * q.spin_rate;

        // The path's frame, turned about its forward axis (row 2) to the piece's place in the tube, then
        // spun about its up axis (row 1). The rows are orthonormal and right-handed, so each turn about
        // one of them mixes the other two.
        const float3 rotation = spline.evaluate_rotation(p.path_time) * degrees_to_radians;
        float4x4 m = yaw_pitch_roll_matrix(rotation.x, rotation.y, rotation.z);
        const float cp = std::cos(q.polar_angle), sp = std::sin(q.polar_angle);
        const float3 x = m.axis(0) * cp + m.axis(1) * sp;
        m.axis(1) = m.axis(1) * cp - m.axis(0) * sp;
        m.translation() = spline.evaluate_position(p.path_time) + x * q.radial_offset;
        const float cs = std::cos(p.spin_angle), ss = std::sin(p.spin_angle);
        const float3 z = m.axis(2);
        m.axis(0) = x * cs - z * ss;
        m.axis(2) = z * cs + x * ss;

        // The piece is modelled where it sits in the mesh: its bounds centre is brought onto the point.
        model_node_t& node = copies[p.copy].nodes[p.node];
        const aabb_t& bounds = node.mesh->bounds;
        if (bounds.is_valid()) {
            const float3 c = (bounds.min + bounds.max) * 0.5f;
            m.translation() -= m.axis(0) * c.x + m.axis(1) * c.y + m.axis(2) * c.z;
        }
        node.world_matrix = m;
        sum += m.translation();
    }
    // The node bounds follow the matrices as written (they are not rebuilt from the local ones).
    for (int32_t c = 0; c < copy_count; ++c)
        copies[size_t(c)].update_transforms(true);

    if (all_finished) {
        leave_render_list();
        state = finished;
        path.deactivate();
        return;
    }
    set_world_position(sum / float(piece_count));
}
