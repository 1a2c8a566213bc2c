// The missiles' flight: their trail materials, the orientation along the flight, the hit tests against
// colliders, level geometry and enemies' hit spheres, the explosion, and the straight and homing steps.
#include <cmath>

#include "App/application.h"
#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/tracer_entity.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/blast_weapons.h"
#include "Game/Actors/Player/missile_weapons.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/collider.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/logic_entities.h"
#include "Render/particles.h"

KD_ENTITY_FACTORY(kdr_normal_missile_t, entity_t, nullptr) {}
KD_ENTITY_FACTORY(kdr_homing_missile_t, entity_t, nullptr) {}

namespace {

constexpr float step_time = 1.0f / 60.0f;
// The stage's replay pace: 1 in normal play, the frames each step replays while the stage rewinds.
float frame_factor() { return current_stage ? current_stage->replay_speed : 1.0f; }
constexpr int32_t straight_offscreen_limit = 30;
constexpr int32_t homing_offscreen_limit = 15;
constexpr float collider_radius = 1.0f;
// What a missile whose weapon has gone flies with: the weapons' defaults.
constexpr float orphan_damage = 5.0f;
constexpr float orphan_speed = 10.0f;
constexpr float orphan_homing_speed = 0.3f;

float3 normalised(const float3& v) {
    const float l = length(v);
    return l > 0.0f ? v / l : v;
}

// The trail's particles (and, for a homing missile, its ribbons) switch with the bullets' 3D mode; the
// trail is the clone of the missile's first child.
void switch_trail_materials(entity_t* missile, bool ribbons) {
    entity_t* c = missile->first_child;
    kelodrav_scene_t* stage = current_stage;
    if (!c || !stage || !c->is_kind_of(cloner_t::static_class_index()))
        return;
    entity_t* trail = entity_id_map_lookup(static_cast<cloner_t*>(c)->clone_id);
    if (!trail)
        return;
    const kdr_bullet_controller_t* bullets = stage->get_bullet_controller();
    const bool in_3d = bullets && bullets->bullets_3d;
    const stringhash particle_material(in_3d ? "particle.mtl" : "particle2d.mtl");
    const stringhash ribbon_material(in_3d ? "tracer.mtl" : "tracer2d.mtl");
    const uint32_t particles = particle_system_t::static_class_index();
    const uint32_t tracers = kdr_tracer_entity_t::static_class_index();
    for (entity_t* e = trail; e; e = e->next_in_tree(trail)) {
        if (e->class_index() == particles) {
            auto* p = static_cast<particle_system_t*>(e);
            if (p->particle_desc.material != particle_material)
                p->set_material(particle_material);
        } else if (ribbons && e->class_index() == tracers) {
            static_cast<kdr_tracer_entity_t*>(e)->tracer.set_material(ribbon_material);
        }
    }
}

// On the playfield point, pointing along the flight: Z the flight direction in world space, X level.
void orient(entity_t* missile, const float2& pos, float direction) {
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return;
    const float4x4& v = camera->virtual3d_to_world_matrix;
    const float3 d = normalised(std::cos(direction) * normalised(v.axis(0)) + std::sin(direction) * normalised(v.axis(1)));
    float4x4 m = float4x4::identity_matrix();
    m.axis(2) = d;
    m.axis(0) = normalised(cross(float3{0.0f, 1.0f, 0.0f}, d));
    m.axis(1) = cross(d, m.axis(0));
    m.translation() = camera->playfield_to_world(pos);
    missile->set_world_matrix(m);
}

// The explosion effect where the missile is, winding down by itself; the missile goes.
void explode(entity_t* missile) {
    if (kelodrav_scene_t* stage = current_stage)
        if (entity_t* proto = stage->find_by_name_hash(stringhash("explosion_missile_01")))
            if (entity_t* effect = stage->spawn_clone(proto, missile->get_world_matrix()))
                effect->flags |= entity_flag_stop_requested;
    missile->deactivate();
}

// missile_sweep_hits, inlined into the missiles' many sphere tests.
inline bool sweep_hits(const float2& p, const float2& q, const float2& c, float r) {
    const float2 s{q.x - p.x, q.y - p.y};
    const float2 pc{p.x - c.x, p.y - c.y};
    const float a = s.x * s.x + s.y * s.y;
    const float d2 = pc.x * pc.x + pc.y * pc.y;
    // Far away, |pc| > 2 (|s| + |r|): every root lies beyond 2 in size and the answer below is false,
    // with a wide margin for its rounding. Most circles are, for a missile's short step.
    if (d2 > 8.0f * (a + r * r))
        return false;
    const float k = d2 - r * r;
    if (a < 0.000001f)
        return k < 0.0f;
    const float b = 2.0f * (pc.x * s.x + pc.y * s.y);
    const float disc = b * b - 4.0f * a * k;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    const float t1 = (-b - root) / (2.0f * a);
    const float t2 = (root - b) / (2.0f * a);
    return t1 <= 1.0f && (t1 >= 0.0f || t2 >= 0.0f);
}

// The camera's world-to-playfield mapping taken once for a missile's many spheres: the same arithmetic
// as the camera's own conversions, in the same order, inlined.
struct playfield_projection_t {
    explicit playfield_projection_t(const kelodrav_camera_t& camera)
        : w(camera.world_to_virtual3d_matrix), vanishing(camera.vanishing_point), focus(camera.focus_distance),
          size_scale(playfield_half_height), tan_half_fov(camera.tan_half_fov) {
        const float4x4& view = application ? application->view : camera.view;
        view_axis = view.axis(2);
        view_pos = view.translation();
    }
    static float3 transform(const float3& p, const float4x4& m) {
        return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
    }
    float2 to_playfield(const float3& p) const {
        const float3 v = transform(p, w);
        const float k = focus / (focus + v.z);
        return {(v.x - vanishing.x) * k + vanishing.x, (v.y - vanishing.y) * k + vanishing.y};
    }
    float size(const float3& p, float s) const { return size_scale * s / (dot(view_axis, p - view_pos) * tan_half_fov); }

    float4x4 w;
    float2 vanishing;
    float focus;
    float size_scale;
    float tan_half_fov;
    float3 view_axis;
    float3 view_pos;
};

// The hit tests of a missile that moved from p to q this frame: true when it struck something.
bool strikes(const float2& p, const float2& q, float damage) {
    kelodrav_scene_t* stage = current_stage;
    const kelodrav_camera_t* camera = current_camera;
    if (!stage || !camera)
        return false;
    const float multiplier = kdr_global_data ? kdr_global_data->secondaryweapon_damage_multiplier : 1.0f;
    const float3 w0 = camera->playfield_to_world(p);
    const float3 w1 = camera->playfield_to_world(q);
    float t = 0.0f;
    if (kdr_collider_t* c = stage->raycast_colliders(w0, w1, collider_radius, t)) {
        strike_collider(*c, damage * multiplier);
        return true;
    }
    float3 point, normal;
    if (stage->segment_hits_geometry(point, normal, w0, w1))
        return true;
    const playfield_projection_t projection(*camera);
    for (const entity_ref_t<kelodrav_enemy_t>& ref : stage->targetable_enemies) {
        kelodrav_enemy_t* e = ref.get();
        if (!e || !e->has_flag(kelodrav_enemy_t::hit_bullet))
            continue;
        // Spheres on the same node as the one before share its matrix.
        uint32_t last_node = 0;
        const float4x4* world = nullptr;
        for (size_t i = 0; i < e->hit_spheres.size(); ++i) {
            const uint32_t node = i < e->hit_sphere_nodes.size() ? e->hit_sphere_nodes[i] : 0;
            if (!world || node != last_node) {
                last_node = node;
                world = &e->target_node_world(node);
            }
            const float3 centre = projection.transform(e->hit_spheres[i].center, *world);
            const float2 c = projection.to_playfield(centre);
            const float r = projection.size(centre, e->hit_spheres[i].radius * e->model_scale);
            if (sweep_hits(p, q, c, r)) {
                e->apply_damage(damage * multiplier, false, kelodrav_enemy_t::cause_fire, 1);
                return true;
            }
        }
    }
    return false;
}

// The world centre of the enemy's first hit sphere; false when it has none.
bool aim_point(kelodrav_enemy_t* e, float3& out) {
    if (e->hit_spheres.empty())
        return false;
    const uint32_t node = e->hit_sphere_nodes.empty() ? 0 : e->hit_sphere_nodes[0];
    out = transform_point(e->hit_spheres[0].center, e->target_node_world(node));
    return true;
}

float2 playfield_of(entity_t* e) {
    const kelodrav_camera_t* camera = current_camera;
    return camera ? camera->world_to_playfield(e->get_world_matrix().translation()) : float2{0.0f, 0.0f};
}

} // namespace

bool missile_sweep_hits(const float2& p, const float2& q, const float2& c, float r) { return sweep_hits(p, q, c, r); }

// ---- the straight missile

void kdr_normal_missile_t::on_activated() { missile_pos = playfield_of(this); }

void kdr_normal_missile_t::update() {
    switch_trail_materials(this, false);
    if (offscreen_frames >= straight_offscreen_limit) {
        deactivate();
        return;
    }
    missile_prev_pos = missile_pos;
    const float step = frame_factor() * step_time * missile_speed;
    missile_pos.x += std::cos(missile_direction) * step;
    missile_pos.y += std::sin(missile_direction) * step;
    if (const kelodrav_camera_t* camera = current_camera; camera && !camera->is_playfield_point_visible(missile_pos, false))
        ++offscreen_frames;
    orient(this, missile_pos, missile_direction);
    const kdr_many_missiles_weapon_t* weapon = launcher.get();
    if (strikes(missile_prev_pos, missile_pos, weapon ? weapon->damage : orphan_damage))
        explode(this);
}

// ---- the homing missile

void kdr_homing_missile_t::on_activated() { missile_pos = playfield_of(this); }

void kdr_homing_missile_t::pick_target() {
    target_id = 0;
    const kelodrav_scene_t* stage = current_stage;
    if (!stage || stage->targetable_enemies.empty())
        return;
    const int64_t n = int64_t(stage->targetable_enemies.size());
    const int64_t i = ((int64_t(missile_index) % n) + n) % n;
    target_id = stage->targetable_enemies[size_t(i)].id();
}

void kdr_homing_missile_t::update() {
    switch_trail_materials(this, true);
    if (offscreen_frames >= homing_offscreen_limit) {
        explode(this);
        return;
    }
    const kelodrav_camera_t* camera = current_camera;
    const kdr_homing_missiles_weapon_t* weapon = launcher.get();
    auto target = [this]() -> kelodrav_enemy_t* {
        entity_t* e = entity_id_map_lookup(target_id);
        return e && e->is_kind_of(kelodrav_enemy_t::static_class_index()) ? static_cast<kelodrav_enemy_t*>(e) : nullptr;
    };
    --homing_frames;
    if (homing_frames < 1) {
        target_id = 0;
        homing_blend = 0.0f;
    } else if (kelodrav_enemy_t* e = target(); !e || !e->is_active() || e->has_flag(kelodrav_enemy_t::dead)) {
        pick_target();
        homing_blend = 0.0f;
    }

    missile_prev_pos = missile_pos;
    float2 u{std::cos(missile_direction), std::sin(missile_direction)};
    bool lost = false;
    float3 aim;
    // A target without hit spheres has no aim point: it is flown at as if there were none.
    if (kelodrav_enemy_t* e = target_id ? target() : nullptr; e && camera && aim_point(e, aim)) {
        homing_blend = std::fmin(homing_blend + (weapon ? weapon->homing_speed : orphan_homing_speed) * step_time, 1.0f);
        const float2 t = camera->world_to_playfield(aim);
        float2 v{t.x - missile_pos.x, t.y - missile_pos.y};
        if (const float l = std::sqrt(v.x * v.x + v.y * v.y); l > 0.0f) {
            v = {v.x / l, v.y / l};
            const float b = homing_blend * homing_blend;
            const float2 w{u.x + b * (v.x - u.x), u.y + b * (v.y - u.y)};
            if (const float lw = std::sqrt(w.x * w.x + w.y * w.y); lw > 0.0f) {
                u = {w.x / lw, w.y / lw};
                missile_direction = std::atan2(u.y, u.x);
            }
        }
        if (!camera->is_world_point_visible(aim, false)) {
            lost = true;
            target_id = 0;
            homing_blend = 0.0f;
        }
    }

    const float step = frame_factor() * step_time * (weapon ? weapon->speed : orphan_speed);
    missile_pos.x += u.x * step;
    missile_pos.y += u.y * step;
    // A target that left the screen is replaced only while the missile itself is on screen.
    if ((camera && camera->is_playfield_point_visible(missile_pos, false)) || target_id != 0) {
        if (lost) {
            pick_target();
            homing_blend = 0.0f;
        }
        offscreen_frames = 0;
    } else {
        ++offscreen_frames;
    }
    orient(this, missile_pos, missile_direction);
    if (strikes(missile_prev_pos, missile_pos, weapon ? weapon->damage : orphan_damage))
        explode(this);
}
