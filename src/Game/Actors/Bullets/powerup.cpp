/*
 * Moves a pick-up through the camera's frame until a ship collects it or it is lost. Activation
 * sets the heading and the camera-frame position; each update then drifts it or pulls it to the
 * first ship, checks the screen edge, bounces it off walls, colliders and enemies, and last tests
 * the ships. Direction is kept at unit length and speed apart from it, so each bounce changes
 * both. Position and the entity's world point describe the same place, and whichever step moves
 * one must bring the other along. A static pick-up skips all the movement and only waits to be
 * collected.
 */
#include "Game/Actors/Bullets/powerup.h"

#include <algorithm>
#include <cmath>

#include "App/run_summary.h"
#include "Core/Math/math_helpers.h"
#include "Core/property_types.h"
#include "Game/Actors/Bullets/rank_system.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/box_collider.h"
#include "Game/World/Collision/collision_geometry.h"
#include "Game/World/Collision/sphere_collider.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/logic_entities.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Render/device.h"
#include "Render/particles.h"

namespace {

// The property call gets no count, so the null entry marks the end of the list and must stay last.
const char* const type_labels[] = {"score",           "primary weapon", "secondary weapon", "gunner", "time",
                                   "invulnerability", "time extend",    "piano",            nullptr};

constexpr float geometry_radius = 5.0f;     // the sphere tested against level geometry and boxes
constexpr float enemy_sphere_margin = 5.0f; // added to an enemy sphere's scaled radius
constexpr float geometry_max_speed = 66.0f; // a wall bounce never sends it faster
constexpr float magnet_acceleration = 12.0f;
constexpr uint32_t label_setting_bit = 1u << 16; // the settings' third byte, bit 0

// length(d) < reach. Most spheres are far off: a square of the length well above reach's square
// answers without the root (kept for reaches whose square could lose precision, and near the edge).
bool nearer_than(const float3& d, float reach) {
    // With a reach of 10, a squared length of 101 is refused at once, while 100.05 still goes to
    // the root, so rounding near the edge cannot change the answer. A negative reach also goes to
    // the root, since its square would be positive, and is then never met.
    const float squared = dot(d, d);
    if (reach > 1e-10f && squared > reach * reach * 1.001f)
        return false;
    return std::sqrt(squared) < reach;
}

// The camera's frame in which a power-up keeps its position: the eye point and the unit x, y, z axes
// of the virtual3d-to-world mapping.
struct camera_frame_t {
    float3 eye, x, y, z;

    // Copies the axes out of the matrix, so a frame holds only for the camera as it stood when
    // built. Each call that needs one builds its own.
    explicit camera_frame_t(const kelodrav_camera_t& c) {
        const float4x4& v = c.virtual3d_to_world_matrix;
        eye = v.translation();
        x = unit(v.axis(0));
        y = unit(v.axis(1));
        z = unit(v.axis(2));
    }
    float3 world(const float2& p) const { return eye + x * p.x + y * p.y; }
    // Drops the part of w along z. Passing a point through position() and then world() therefore
    // puts it back on the plane through the eye, which the box push-out below relies on.
    float2 position(const float3& w) const { return {dot(x, w - eye), dot(y, w - eye)}; }
    float3 local(const float3& n) const { return {dot(n, x), dot(n, y), dot(n, z)}; }

    // A degenerate mapping (a camera at distance 0) leaves the axis at zero rather than not a number.
    static float3 unit(const float3& a) {
        const float l = length(a);
        return l > 0.0f ? a / l : float3{};
    }
};

// Unit length; a direction that has lost its length (or is not a number) keeps the previous one.
float2 normalised_or(const float2& v, const float2& previous) {
    // A length that is not a number fails the first comparison; an infinite one would divide to
    // zero or to no number, and fails the second.
    const float l = length(v);
    return l > 0.0f && std::isfinite(l) ? float2{v.x / l, v.y / l} : previous;
}

kelodrav_camera_t* camera() { return current_camera; }

kelodrav_player_t* first_ship(const kelodrav_scene_t* stage) {
    return stage && stage->player_count > 0 ? stage->players[0] : nullptr;
}

} // namespace

KD_ENTITY_FACTORY(kdr_powerup_t, entity_t, "Icons\\powerup.png") {
    add_enum_property(this, "type", &kdr_powerup_t::type, type_labels);
    add_float_property(this, "speed", &kdr_powerup_t::speed);
    add_float_property(this, "hit_radius", &kdr_powerup_t::hit_radius);
    add_int_property(this, "value", &kdr_powerup_t::value);
    add_int_property(this, "chance", &kdr_powerup_t::chance);
    add_int_property(this, "rank_point", &kdr_powerup_t::rank_point);
    add_stringhash_property(this, "sound_name", &kdr_powerup_t::sound_name);
    add_bool_property(this, "static_powerup", &kdr_powerup_t::static_powerup);
    add_bool_property(this, "collide", &kdr_powerup_t::collide);
    add_float2_property(this, "startdir", &kdr_powerup_t::startdir);
}

// Resets all the state of the previous life before the static case returns, because an entity can
// be activated again. Without a camera there is no frame to place it in, so it goes at once.
void kdr_powerup_t::on_activated() {
    kelodrav_camera_t* cam = camera();
    if (!cam) {
        deactivate();
        return;
    }
    // A start direction of no length drifts as the default does.
    direction = normalised_or(startdir, {-1.0f, 0.0f});
    left_first_ship = false;
    magnet_target = {};
    magnet_speed = 0.0f;
    offscreen_timer = 1.0f;
    if (static_powerup)
        return;

    const camera_frame_t frame(*cam);
    // Going to playfield coordinates and back moves the spawn point onto the playfield, whatever
    // its depth was, before it is expressed in the camera's frame.
    const float3 on_plane = cam->playfield_to_world(cam->world_to_playfield(get_world_matrix().translation()));
    position = frame.position(on_plane);
    // The start direction is meant for a first ship whose z axis points along the camera's x. For
    // a ship pointing the other way, or square to it, x is mirrored: the default {-1, 0} becomes
    // {1, 0}.
    if (kelodrav_player_t* ship = first_ship(current_stage))
        if (dot(ship->get_world_matrix().axis(2), cam->virtual3d_to_world_matrix.axis(0)) <= 0.0f)
            direction.x = -direction.x;
}

// Collecting, losing and fading all end in deactivate(), so setting the flag here covers each way
// a piano can go.
void kdr_powerup_t::on_deactivated() {
    if (type == kind_piano && current_stage)
        current_stage->piano_ready = true;
}

void kdr_powerup_t::fade_effect() {
    if (!first_child || !first_child->is_kind_of(cloner_t::static_class_index()))
        return;
    // The clone is looked up by id because it is not held by pointer; when it is gone the lookup
    // gives null and the loop does nothing. The walk stays within the clone's own subtree.
    entity_t* clone = entity_id_map_lookup(static_cast<cloner_t*>(first_child)->clone_id);
    for (entity_t* e = clone; e; e = e->next_in_tree(clone))
        if (e->is_kind_of(particle_system_t::static_class_index()))
            static_cast<particle_system_t*>(e)->fade_out_particles();
}

// Counts the pick-up as having left the first ship, so that one still inside the circle it was
// born in can be collected while being pulled.
void kdr_powerup_t::start_magnet() {
    magnet_target = entity_ref_t<kelodrav_player_t>(first_ship(current_stage));
    magnet_speed = 0.0f;
    left_first_ship = true;
}

void kdr_powerup_t::update() {
    kelodrav_scene_t* stage = current_stage;
    kelodrav_camera_t* cam = camera();
    if (!stage || !cam)
        return;
    // Tested before the static case below, so static pick-ups go too. This path does not pass
    // through lose(), so a score token removed here is not marked as missed.
    if (stage->game_over == 1) {
        fade_effect();
        deactivate();
        return;
    }

    if (!static_powerup) {
        const float dt = stage->scaled_dt;
        const camera_frame_t frame(*cam);

        // At the end of play what the player is owed comes to the first ship; the rest fades away.
        if (!stage->play_active && !magnet_target.get()) {
            // Score is owed in every mode. Primary weapons are owed once they have some vertical
            // motion: one drifting along {-1, 0} outside story mode fades, while one that a bounce
            // has sent off at a slant is pulled in. Story mode grants everything except the piano.
            const bool owed = type == kind_score || (type == kind_primary && direction.y != 0.0f) ||
                              (is_story_mode() && type != kind_piano);
            if (!owed) {
                fade_effect();
                deactivate();
                return;
            }
            start_magnet();
        }

        // Read again after the block above, which may just have set it. While there is a target
        // the drift is skipped, and the pull further down does the moving.
        kelodrav_player_t* target = magnet_target.get();
        if (!target) {
            position.x += direction.x * speed * dt;
            position.y += direction.y * speed * dt;
            // The stored position is relative to the camera, so mapping it through this frame's
            // axes carries the pick-up along when the camera moves.
            set_world_position(frame.world(position));
        }
        float3 world = get_world_matrix().translation();

        if (const uint32_t outside = cam->world_point_outside_flags(world)) {
            // Above 1, the value is a stock of turns at the screen edge, one spent per update
            // spent outside: 3 allows two turns and then rests at 1, which still lets it bounce
            // off colliders. Flag bit 1 turns x and bit 2 turns y, both at the cost of one.
            if (collide > 1) {
                --collide;
                if (outside & 1u)
                    direction.x = -direction.x;
                if (outside & 2u)
                    direction.y = -direction.y;
            }
            // Only an unbroken stay outside counts, since coming back in restores the timer to 1.
            // With a scaled dt of 0.25 the fourth update in a row outside loses it, even while it
            // is being pulled.
            offscreen_timer -= dt;
            if (offscreen_timer <= 0.0f) {
                lose();
                return;
            }
        } else {
            offscreen_timer = 1.0f;
        }

        if (target) {
            // With dt 1 and a still ship 30 away, the first update moves it 12 and leaves 18; the
            // second has a speed of 24, more than is left, so it lands exactly on the ship instead
            // of overshooting.
            magnet_speed += magnet_acceleration * dt;
            const float3 d = target->world_pos - world;
            const float distance = length(d);
            // A target on its own point (or one it cannot measure) is reached.
            world = magnet_speed > distance || !(distance > 0.0f) ? target->world_pos
                                                                  : world + d / distance * magnet_speed;
            set_world_position(world);
            // Keeps the camera-frame position in step with the pull, so that the drift goes on
            // from here if the target disappears.
            position = frame.position(world);
        } else if (stage->play_active) {
            float3 normal, pushed;
            if (stage->sphere_hits_geometry(normal, pushed, world, geometry_radius)) {
                // The wall's normal is taken into the camera's frame because the direction lives
                // there; its depth part is left out.
                const float3 n = frame.local(normal);
                const float c = n.x * direction.x + n.y * direction.y;
                // A grazing contact (moving along or away from the wall) changes nothing.
                if (c < 0.0f) {
                    // A plain mirror would subtract twice c; three times sends it off faster than
                    // it came. Head-on, direction {-1, 0} against normal {1, 0} gives c = -1 and d
                    // = {2, 0}, so a speed of 10 becomes 20, and 50 stops at the cap of 66.
                    const float2 d{direction.x - n.x * 3.0f * c, direction.y - n.y * 3.0f * c};
                    speed = std::min(length(d) * speed, geometry_max_speed);
                    direction = normalised_or(d, direction);
                }
            }
            if (collide != 0)
                bounce_off_colliders();
        }
    }

    // Collection: a ship's background circle widened by the pick-up radius. Born inside the first
    // ship's circle, it must leave it once (or be pulled) before it counts.
    const float2 p = cam->world_to_playfield(get_world_matrix().translation());
    // At most two ships are asked, the first one first.
    for (int32_t i = 0; i < std::min(stage->player_count, 2); ++i) {
        const kelodrav_player_t* ship = stage->players[i];
        if (!ship)
            continue;
        // The comparison below is strict: with a circle of 4 and a pick-up radius of 6, a distance
        // of 9 is inside and exactly 10 is not.
        const float r = ship->background_circle.radius + hit_radius;
        const float dx = ship->background_circle.center.x - p.x, dy = ship->background_circle.center.y - p.y;
        const bool inside = r * r > dx * dx + dy * dy;
        if (inside && left_first_ship) {
            collect();
            return;
        }
        // Only the first ship's circle sets the flag, but the flag holds back both ships. As it is
        // set within the loop, the second ship can collect in the same update.
        if (i == 0 && !inside)
            left_first_ship = true;
    }
}

// Sends the pick-up away along the normal, which may have any length and is given in world space.
// The value a is both the strength of the push and the highest speed that can result.
void kdr_powerup_t::bounce(const kelodrav_camera_t& cam, const float3& normal, float a) {
    const float world_length = length(normal);
    if (!(world_length > 0.0f))
        return; // no side to bounce off
    const float3 n_local = camera_frame_t(cam).local(normal / world_length);
    const float l = length(n_local);
    if (!(l > 0.0f))
        return;
    const float3 n = n_local / l;
    // Sets the part along the normal to a, whatever it was. Direction {-1, 0} against normal {1,
    // 0} with a = 66 gives k = 67 and d = {66, 0}; a direction already {1, 0} gives the same d. So
    // repeated contacts in successive frames keep it heading outward, where a mirror would turn it
    // back in.
    const float k = a - (n.x * direction.x + n.y * direction.y);
    const float2 d{direction.x + n.x * k, direction.y + n.y * k};
    speed = std::min(length(d) * speed, a);
    direction = normalised_or(d, direction);
}

void kdr_powerup_t::bounce_off_colliders() {
    kelodrav_scene_t* stage = current_stage;
    kelodrav_camera_t* cam = camera();
    if (!stage || !cam)
        return;
    const camera_frame_t frame(*cam);
    // The push grows with the camera's distance: 66 at 200, 33 at 100.
    const float a = cam->camera_distance / 200.0f * 66.0f;
    float3 world = get_world_matrix().translation();
    const uint32_t sphere_class = kdr_sphere_collider_t::static_class_index();
    const uint32_t box_class = kdr_box_collider_t::static_class_index();

    float2 q = cam->world_to_playfield(world);
    // Each contact acts on the direction and speed the one before it left. Spheres change only
    // those two, while boxes also move the pick-up, so world and q must be current for the
    // colliders that follow.
    for (kdr_collider_t* c : stage->colliders) {
        if (!c->player_collider)
            continue;
        if (c->is_kind_of(sphere_class)) {
            auto* spheres = static_cast<kdr_sphere_collider_t*>(c);
            for (const sphere_t& s : spheres->spheres) {
                const float3 centre = spheres->world_centre(s);
                bool touching;
                // The 3D test works in world units with a margin of 1, so a sphere of radius 4
                // touches below a distance of 5. The flat test compares playfield positions and
                // ignores depth.
                if (spheres->_3d) {
                    const float3 d = world - centre;
                    touching = (s.radius + 1.0f) * (s.radius + 1.0f) > dot(d, d);
                } else {
                    const float2 pc = cam->world_to_playfield(centre);
                    const float r = cam->world_size_to_playfield(centre, s.radius) + 0.01f;
                    const float dx = q.x - pc.x, dy = q.y - pc.y;
                    touching = r * r > dx * dx + dy * dy;
                }
                if (touching)
                    bounce(*cam, world - centre, a);
            }
        } else if (c->is_kind_of(box_class)) {
            const auto* box = static_cast<kdr_box_collider_t*>(c);
            const float4x4& m = c->get_world_matrix();
            // Beyond the box's enclosing sphere there is nothing to test. The test measures the radius
            // along the box's x axis, so a box scaled more along another axis reaches that much further.
            const float lx = length(m.axis(0)), ly = length(m.axis(1)), lz = length(m.axis(2));
            // For half extents of 3 on each axis and scales 1, 2, 1, this gives 5 * 2 / 1 + 3 + 6
            // + 3 = 22. Leaving out the scale ratio would skip boxes that the full test still
            // touches.
            const float reach = geometry_radius * std::max({lx, ly, lz}) / lx + std::fabs(box->extent.x) * lx +
                                std::fabs(box->extent.y) * ly + std::fabs(box->extent.z) * lz;
            const float3 d = world - m.translation();
            if (dot(d, d) > reach * reach)
                continue;
            float depth = 0.0f;
            float3 normal;
            if (sphere_box_penetration(world, geometry_radius, m, box->extent, depth, normal)) {
                // The push out of the box goes through the camera-frame position first, so the
                // world point made from it stays on the pick-up's plane even when the box's normal
                // leans in depth.
                position = frame.position(world + normal * depth);
                world = frame.world(position);
                q = cam->world_to_playfield(world);
                set_world_position(world);
                bounce(*cam, normal, a);
            }
        }
    }

    // Enemies whose spheres also push the ships out in 3D push pick-ups away too. Every pick-up asks
    // every such enemy each frame, so the enemy's model is resolved once for all its spheres (the nodes
    // as target_node_world takes them).
    for (const entity_ref_t<kelodrav_enemy_t>& ref : stage->enemies) {
        kelodrav_enemy_t* e = ref.get();
        if (!e || e->colliders_are_excluders_too != kelodrav_enemy_t::space_3d)
            continue;
        // The two flags switch the two sphere lists separately, so an enemy with both can push
        // twice in one update.
        const bool colli = e->has_flag(kelodrav_enemy_t::colli_player);
        const bool hit = e->has_flag(kelodrav_enemy_t::hit_player);
        if (!colli && !hit)
            continue;
        const model_data_t& m = e->target_model();
        auto bounce_off = [&](const std::vector<sphere_t>& spheres, const std::vector<uint32_t>& nodes) {
            for (size_t i = 0; i < spheres.size(); ++i) {
                // A sphere without a node entry uses node 0, as does one whose index lies past the
                // model's nodes; a model with no nodes falls back to the enemy's own matrix.
                const uint32_t node = i < nodes.size() ? nodes[i] : 0;
                const float4x4& at = node < m.nodes.size() ? m.nodes[node].world_matrix
                                     : m.nodes.empty()     ? e->get_world_matrix()
                                                           : m.nodes[0].world_matrix;
                const float3 d = world - transform_point(spheres[i].center, at);
                // The scale applies to the radius only, not to the margin: radius 2 at scale 3
                // reaches 11.
                if (nearer_than(d, spheres[i].radius * e->model_scale + enemy_sphere_margin))
                    bounce(*cam, d, a);
            }
        };
        if (colli)
            bounce_off(e->colli_spheres, e->colli_sphere_nodes);
        if (hit)
            bounce_off(e->hit_spheres, e->hit_sphere_nodes);
    }
}

// Reached only when the off-screen timer runs out. Missing a score token sets the pickup index
// back to 0 and marks the stage's tracker.
void kdr_powerup_t::lose() {
    if (type == kind_score) {
        if (kdr_global_data)
            kdr_global_data->score_pickup_index = 0;
        stage_tracker().token_missed = 1;
    }
    fade_effect();
    deactivate();
}

// Needs a stage, which update() has checked before calling. Rank and sound come before the switch,
// so they apply to every kind.
void kdr_powerup_t::collect() {
    kelodrav_scene_t* stage = current_stage;
    kelodrav_player_t* ship = first_ship(stage);
    kdr_rank_system_t::add_rank(rank_point);
    if (sound_name.value != 0)
        stage->play_sound_at(sound_name, float3{});

    const bool labels = !qorrender::two_view().enabled && (GetActiveSettings()->options & label_setting_bit);
    // Labels are looked up below the first ship, even when the second one did the collecting.
    auto show_label = [&](const char* name) {
        if (!labels || !ship)
            return;
        if (entity_t* label = ship->find_by_name(name))
            label->activate_now(false);
    };

    kdr_global_data_t* g = kdr_global_data;
    switch (type) {
    case kind_score:
        if (g)
            g->add_score(value, true);
        break;
    case kind_primary:
        show_label("label_primary");
        if (g) {
            // The level stops at 9, but the changed flag is set on every pick-up, at the cap too.
            if (g->power_level < 9)
                ++g->power_level;
            g->power_level_changed = true;
        }
        break;
    case kind_secondary:
        show_label("label_secondary");
        if (g) {
            // The sum is made as an int and capped at 5 before it is narrowed to 8 bits.
            g->secondary_pool = int8_t(std::min(g->secondary_pool + 1, 5));
            g->secondary_pool_changed = true;
        }
        break;
    case kind_gunner:
        show_label("label_gunner");
        // Adds up to a ceiling of 100: 90 and a value of 25 give 100.
        if (g)
            g->gunner_pool = std::min(g->gunner_pool + float(value), 100.0f);
        break;
    case kind_time:
        show_label("label_time");
        stage->add_time(float(value));
        break;
    case kind_invulnerability:
        show_label("label_invulnerability");
        // Replaces what is left of the shield instead of adding to it, so a small value can
        // shorten a longer one. The time extension below is set in the same way.
        if (g)
            g->shield = float(value);
        break;
    case kind_time_extend:
        show_label("label_extend");
        if (g)
            g->extra_time = float(value);
        break;
    case kind_piano:
        show_label("label_piano");
        progress_data().reset_piano_timer();
        if (entity_t* rumble = stage->find_by_name("controller_vibration_big_trigger"))
            rumble->handle_message(name_hash("trigger"), nullptr);
        if (kelodrav_camera_t* cam = camera())
            cam->start_default_shake();
        if (const entity_t* effect = stage->find_by_name("PI_A_NO"))
            stage->spawn_clone(effect, float4x4::identity_matrix());
        stage->clock_frozen = true;
        break;
    default:
        break; // an unknown kind gives rank and sound only
    }
    // The range test keeps a kind the switch does not know from indexing the counters.
    if (type >= kind_score && type <= kind_piano) {
        ++game_figures.pickups_collected[type];
        if (game_screen)
            game_screen->OnPowerupCollected(type, value);
    }

    // The visual effect goes with the pick-up at once instead of winding down.
    if (first_child && first_child->is_kind_of(cloner_t::static_class_index()))
        static_cast<cloner_t*>(first_child)->instant_kill = 1;
    deactivate();
}
