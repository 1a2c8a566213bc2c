// The beam laser: growth, hit search and damage.
#include "Game/Actors/Bullets/beam_laser.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Math/matrix.h"
#include "Core/property_types.h"
#include "Core/random.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/blast_weapons.h"
#include "Game/Actors/Player/gunners.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/collider.h"
#include "Game/World/GlobalData/logic_entities.h"

KD_ENTITY_FACTORY(kdr_laser_entity_t, entity_t, nullptr) {
    using L = kdr_laser_entity_t;
    add_float_property(this, "max_length", &L::max_length);
    add_float_property(this, "speed", &L::speed);
    add_float_property(this, "width", &L::width);
    add_float_property(this, "hit_width", &L::hit_width);
    add_float_property(this, "damage", &L::damage);
    add_float_property(this, "remeges_rate", &L::remeges_rate);
    add_stringhash_property(this, "texture", &L::texture);
    add_int_property(this, "animframe_count", &L::animframe_count);
    add_int_property(this, "anim_start_frame", &L::anim_start_frame);
    add_float_property(this, "anim_speed", &L::anim_speed);
    add_float_property(this, "tile_per_section", &L::tile_per_section);
    add_float_property(this, "section_length", &L::section_length);
    add_bool_property(this, "_3d_collision", &L::_3d_collision);
    add_bool_property(this, "atm1_rajtad", &L::atm1_rajtad);
    add_bool_property(this, "player_laser", &L::player_laser);
    add_bool_property(this, "_3d_render", &L::_3d_render);
}

namespace {

constexpr float frame_time = 1.0f / 60.0f;

float2 diff(const float2& a, const float2& b) { return {a.x - b.x, a.y - b.y}; }
float dot2(const float2& a, const float2& b) { return a.x * b.x + a.y * b.y; }

// The quadratic of a path s + d t against a circle or sphere, f = s - c: the first entry in [0, 1].
bool first_entry(float dd, float df, float ff, float q, float& t) {
    if (ff < q * q) {
        t = 0.0f;
        return true;
    }
    // A path that starts outside cannot enter if it has no length or does not head towards the
    // centre. The negated tests also turn NaN input into a miss, and t stays unwritten on a miss.
    if (!(dd > 0.0f) || !(df < 0.0f))
        return false;
    // The quadratic is solved with half its linear coefficient, so the usual factors 4 and 2 drop
    // out. From (0, 0) to (10, 0) against radius 1 at (5, 0), dd is 100, df is -50 and ff is 25;
    // disc is then 100, and the smaller root (50 - 10) / 100 = 0.4 is the entry at x = 4.
    const float disc = df * df - dd * (ff - q * q);
    if (!(disc >= 0.0f))
        return false;
    const float u = (-df - std::sqrt(disc)) / dd;
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    t = u;
    return true;
}

} // namespace

bool sweep_hits_circle(const float2& s, const float2& e, const float2& c, float q, float& t) {
    const float2 d = diff(e, s), f = diff(s, c);
    return first_entry(dot2(d, d), dot2(d, f), dot2(f, f), q, t);
}

bool sweep_hits_sphere(const float3& s, const float3& e, const float3& c, float q, float& t) {
    const float3 d = e - s, f = s - c;
    return first_entry(dot(d, d), dot(d, f), dot(f, f), q, t);
}

// Along a projected line it is 1 / depth that changes evenly, so the depth is interpolated that
// way and then turned back into a fraction of the 3D beam. With a = 100 and b = 300, t = 0.5 gives
// depth 150 and a result of 0.25. Nearly equal depths need no correction and would divide by
// almost zero.
float perspective_correct(float t, float z_start, float z_end, float focal_distance) {
    const float a = z_start + focal_distance, b = z_end + focal_distance;
    if (!(std::fabs(a - b) > 0.001f))
        return t;
    return (1.0f / ((1.0f / b - 1.0f / a) * t + 1.0f / a) - a) / (b - a);
}

// on_activated hands this block to the tracer once; afterwards update rewrites the width in the
// tracer's own params each frame.
kdr_tracer_params_t kdr_laser_entity_t::tracer_params() const {
    kdr_tracer_params_t p;
    p.fade_in = 0.0f;
    p.section_length = section_length;
    p.width = width;
    p.node_lifespan = 1000.0f;
    p.tiles_per_section = tile_per_section;
    p.texture = texture;
    p.screen_relative = 0;
    p.mode = 3;
    p.frame_count = animframe_count;
    p.anim_speed = anim_speed;
    p.no_taper = 1;
    p.loop_start_frame = anim_start_frame;
    p.material_3d = _3d_render;
    p.initial_fade = 0.0f;
    p.unscaled_time = player_laser;
    return p;
}

void kdr_laser_entity_t::on_activated() {
    tracer.add_to_render_world();
    tracer.init(tracer_params());
    beam_length = 0.0f;
    hit = false;
    hit_t = 1.0f;
    entity_t* found = nullptr;
    const stringhash tip_name("lasertip");
    // Takes the first match in tree order, at any depth. Without one, tip stays empty and update
    // skips it.
    for (entity_t* e = first_child; e; e = e->next_in_tree(this))
        if (e->name == tip_name) {
            found = e;
            break;
        }
    tip = entity_ref_t<entity_t>(found);
}

void kdr_laser_entity_t::on_deactivated() { tracer.remove_from_render_world(); }

void kdr_laser_entity_t::update() {
    kelodrav_scene_t* stage = current_stage;
    // One draw a frame, whatever the rate.
    const float u = float(random_next() & 0xFFFFu);
    // The draw maps 0..65535 onto -1..1, so the width varies by remeges_rate either way: a width
    // of 10 with a rate of 0.2 lies between 8 and 12.
    tracer.params.width = ((2.0f * u / 65535.0f - 1.0f) * remeges_rate + 1.0f) * width;

    float dt = frame_time;
    if (stage)
        dt = player_laser ? stage->replay_speed / 60.0f : stage->scaled_dt;
    // A hit does not shorten beam_length, so the beam keeps growing behind its target and regains
    // its full reach as soon as the target is gone. At speed 500 and a step of 1/60 it gains about
    // 8.3 units a frame.
    beam_length = std::min(beam_length + speed * dt, max_length);

    const float4x4& m = get_world_matrix();
    const float3 s = m.translation();
    const float3 e = s + m.axis(2) * beam_length;
    tracer.set_line(s, e);

    // Nothing found leaves it above every parameter.
    float best = std::numeric_limits<float>::infinity();
    target_t target;
    hit = false;
    // An enemy laser without damage skips the search, so not even a collider stops its beam. A
    // player laser searches at any damage and so still clears bullets.
    if (player_laser)
        target = search_player_laser(s, e, best);
    else if (damage > 0.0f)
        target = search_enemy_laser(s, e, best);
    hit = target.enemy || target.collider || target.ship >= 0;
    hit_t = hit ? best : 1.0f;

    entity_t* impact = first_child && first_child->is_kind_of(cloner_t::static_class_index()) ? first_child : nullptr;
    if (hit) {
        const float3 at = s + (e - s) * best;
        if (!atm1_rajtad)
            tracer.set_line(s, at);
        if (impact) {
            impact->activate_now(false);
            impact->set_world_position(at);
        }
        apply(target);
    } else if (impact) {
        impact->deactivate();
    }

    // The tip and the impact take turns: a hit shows the impact and switches the tip off, a free
    // beam does the reverse. The position is read after set_line, so it belongs to this frame's
    // line.
    if (entity_t* t = tip.get()) {
        if (tracer.node_count() > 0)
            t->set_world_position(tracer.newest().position);
        if (hit)
            t->deactivate();
        else
            t->activate_now(false);
    }
    // The ribbon ages by a fixed 1/60, even when the beam grew by a different dt.
    tracer.update(frame_time);
}

// Enemies are tested as circles on the playfield, which needs a camera, and colliders in 3D, which
// does not. Both compete through best, a fraction of the 3D beam that the caller starts at
// infinity.
kdr_laser_entity_t::target_t kdr_laser_entity_t::search_player_laser(const float3& s3, const float3& e3,
                                                                      float& best) {
    target_t target;
    kelodrav_scene_t* stage = current_stage;
    const kelodrav_camera_t* camera = current_camera;
    if (!stage)
        return target;
    if (camera) {
        const float2 s = camera->world_to_playfield(s3), e = camera->world_to_playfield(e3);
        const float r = camera->world_size_to_playfield(s3, hit_width);
        // This runs before any target is known, so bullets are cleared along the whole beam and
        // not just up to the first hit.
        if (kdr_bullet_controller_t* controller = stage->get_bullet_controller())
            controller->pools[kdr_bullet_controller_t::enemy_pool].kill_along_sweep(s, e, r);
        const float zs = camera->world_to_virtual3d(s3).z, ze = camera->world_to_virtual3d(e3).z;
        for (const entity_ref_t<kelodrav_enemy_t>& ref : stage->enemies) {
            kelodrav_enemy_t* enemy = ref.get();
            if (!enemy || !enemy->has_flag(kelodrav_enemy_t::hit_bullet))
                continue;
            for (size_t i = 0; i < enemy->hit_spheres.size(); ++i) {
                const sphere_t& sphere = enemy->hit_spheres[i];
                const uint32_t node = i < enemy->hit_sphere_nodes.size() ? enemy->hit_sphere_nodes[i] : 0;
                const float3 centre = transform_point(sphere.center, enemy->target_node_world(node));
                const float2 c = camera->world_to_playfield(centre);
                // The radius is projected at the sphere's own depth, and the beam's half of the
                // contact is added to it, so the beam itself can be treated as a thin line.
                const float q = camera->world_size_to_playfield(centre, sphere.radius * enemy->model_scale) + r;
                float t;
                if (!sweep_hits_circle(s, e, c, q, t))
                    continue;
                // The correction has to come before the comparison, because the colliders below
                // report fractions of the 3D beam.
                t = perspective_correct(t, zs, ze, camera->focus_distance);
                if (t < best) {
                    best = t;
                    target.enemy = enemy;
                }
            }
        }
    }
    for (kdr_collider_t* collider : stage->colliders) {
        const float t = collider->cast_segment(s3, e3, hit_width);
        if (t >= 0.0f && t < best) {
            best = t;
            // Clearing the enemy matters: apply looks at it first and would damage it although the
            // collider is nearer. On a tie the enemy stays.
            target = {};
            target.collider = collider;
        }
    }
    return target;
}

kdr_laser_entity_t::target_t kdr_laser_entity_t::search_enemy_laser(const float3& s3, const float3& e3,
                                                                     float& best) {
    target_t target;
    kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return target;
    const int32_t count = std::clamp(stage->player_count, 0, 2);
    const kelodrav_camera_t* camera = current_camera;
    if (_3d_collision) {
        // Every ship hit replaces the one before: the later ship wins, not the nearer.
        for (int32_t i = 0; i < count; ++i) {
            const kelodrav_player_t* ship = stage->players[i];
            float t;
            // This t already runs along the 3D beam, so no perspective correction is applied.
            if (ship && sweep_hits_sphere(s3, e3, ship->hit_sphere_world, ship->hit_sphere.radius + hit_width, t)) {
                best = t;
                target.ship = i;
            }
        }
    } else if (camera) {
        const float2 s = camera->world_to_playfield(s3), e = camera->world_to_playfield(e3);
        const float r = camera->world_size_to_playfield(s3, hit_width);
        const float zs = camera->world_to_virtual3d(s3).z, ze = camera->world_to_virtual3d(e3).z;
        for (int32_t i = 0; i < count; ++i) {
            kelodrav_player_t* ship = stage->players[i];
            if (!ship)
                continue;
            float2 c = ship->hit_circle.center;
            float radius = ship->hit_circle.radius;
            bool shielded = false;
            // For player 0 alone, a reflection shield gunner in gunner_state 1 swaps the ship's
            // hit circle for one around screen_pos with the projected reflection radius. The beam
            // then ends at the shield, and the flag tells apply to do no damage.
            if (i == 0)
                if (entity_t* g = ship->gunner.get();
                    g && g->class_index() == kdr_reflection_shield_gunner_t::static_class_index() &&
                    static_cast<kdr_gunner_t*>(g)->gunner_state == 1) {
                    auto* shield = static_cast<kdr_reflection_shield_gunner_t*>(g);
                    c = ship->screen_pos;
                    radius = camera->world_size_to_playfield(shield->get_world_matrix().translation(),
                                                             shield->reflection_radius);
                    shielded = true;
                }
            float t;
            if (sweep_hits_circle(s, e, c, radius + r, t)) {
                // best is overwritten without a comparison, so here too the second ship is taken
                // when the beam meets both.
                best = perspective_correct(t, zs, ze, camera->focus_distance);
                target.ship = i;
                target.shielded = shielded;
            }
        }
    }
    for (kdr_collider_t* collider : stage->colliders) {
        const float t = collider->cast_segment(s3, e3, hit_width);
        if (t >= 0.0f && t < best) {
            best = t;
            // A collider in front protects the ship: with the ship at 0.6 and a collider at 0.3,
            // ship returns to -1 and apply hurts nobody.
            target = {};
            target.collider = collider;
        }
    }
    return target;
}

// The searches leave at most one kind of target set, and each call deals the full damage without
// scaling by time: 10 damage held for 60 updates hands out 600.
void kdr_laser_entity_t::apply(const target_t& target) {
    kelodrav_scene_t* stage = current_stage;
    if (target.enemy) {
        target.enemy->apply_damage(damage, false, kelodrav_enemy_t::cause_fire, 1);
        return;
    }
    if (target.collider) {
        // An enemy laser's beam just ends on a collider.
        if (player_laser)
            strike_collider(*target.collider, damage);
        return;
    }
    // The shield stops even a lethal beam.
    if (target.ship < 0 || !stage || target.shielded)
        return;
    if (damage >= lethal_damage)
        stage->handle_message(stringhash("kill_player"), nullptr);
    else
        stage->hit_player(target.ship, damage, false);
}
