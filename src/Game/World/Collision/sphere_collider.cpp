/*
 * Tests a group of spheres against ships, player fire, segments, other spheres and playfield
 * rectangles. Centres go through the entity's world matrix at each query, so nothing is cached
 * between calls. With `_3d` set the shape tests run on those world centres; otherwise both sides
 * are first projected through the current camera, and without one the answer is a miss. The frame
 * update collects ship and fire contacts in one flag and sends the hit message from it at the end.
 */
#include "Game/World/Collision/sphere_collider.h"

#include <algorithm>
#include <cmath>

#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/collision_geometry.h"

namespace {

// Below this share of the depths the two ends lie at one depth and the interpolation degenerates.
constexpr float same_depth = 1e-6f;

float2 operator-(const float2& a, const float2& b) { return {a.x - b.x, a.y - b.y}; }
// Adds r to both components, so a centre plus or minus its radius gives the corners of the square
// around a circle.
float2 operator+(const float2& a, float r) { return {a.x + r, a.y + r}; }
float squared(const float2& v) { return v.x * v.x + v.y * v.y; }

// A sphere's circle in the playfield.
struct projected_t {
    float2 centre;
    float radius;
};
// The radius is converted at the sphere's own position, so equal spheres at different depths can
// get different circles.
projected_t project(const kelodrav_camera_t& camera, const float3& world, float radius) {
    return {camera.world_to_playfield(world), camera.world_size_to_playfield(world, radius)};
}

// p x m, inline: the tests place every sphere of every query.
float3 place(const float3& p, const float4x4& m) {
    // Row-vector convention: rows 0 to 2 are the axes and row 3 the translation, so p = (1, 0, 0)
    // lands on row 0 plus row 3.
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

} // namespace

KD_ENTITY_FACTORY(kdr_sphere_collider_t, kdr_collider_t, "Icons\\sphere_collider.png") {
    add_bool_property(this, "_3d", &kdr_sphere_collider_t::_3d);
    add_sphere_array_property(this, "spheres", &kdr_sphere_collider_t::spheres);
}

float3 kdr_sphere_collider_t::world_centre(const sphere_t& s) { return place(s.center, get_world_matrix()); }

void kdr_sphere_collider_t::update() {
    kelodrav_scene_t* stage = current_stage;
    if (!stage || !stage->play_active)
        return;
    // Cleared before both kinds of test, which only ever set it, so the message below speaks for
    // this frame alone.
    contact = false;
    // While the clock's time-out runs, ships pass through; fire still lands.
    if (stage->game_over != 1)
        touch_ships();
    if (bullet_collider)
        for (const sphere_t& s : spheres) {
            // `kellebulletmessage` decides only whether fire counts as a contact; the damage goes
            // on to the enemy ancestor either way.
            const float fire = stage->player_fire_damage_at_world(world_centre(s), s.radius);
            if (fire > 0.0f && kellebulletmessage)
                contact = true;
            damage_enemy_ancestor(fire);
        }
    if (contact)
        send_hit_message();
}

void kdr_sphere_collider_t::touch_ships() {
    kelodrav_scene_t* stage = current_stage;
    const kelodrav_camera_t* camera = current_camera;
    if (!_3d && !camera)
        return;
    // At most two player slots are read, whatever the count says, and an empty slot is skipped.
    for (int32_t i = 0; i < std::min(stage->player_count, 2); ++i) {
        kelodrav_player_t* ship = stage->players[i];
        if (!ship)
            continue;
        for (const sphere_t& s : spheres) {
            const float3 c = world_centre(s);
            float3 d;
            float reach;
            if (_3d) {
                // Squared lengths avoid a root, and the strict comparison leaves out exact
                // tangency: radii 2 and 1 at distance 3 compare 9 > 9 and miss.
                reach = s.radius + ship->background_colli_sphere.radius;
                d = ship->background_sphere_world - c;
                if (!(reach * reach > dot(d, d)))
                    continue;
            } else {
                const projected_t p = project(*camera, c, s.radius);
                reach = p.radius + ship->background_circle.radius;
                if (!(reach * reach > squared(ship->background_circle.center - p.centre)))
                    continue;
                // The push happens on the focus plane, in world units.
                d = camera->playfield_to_world(ship->background_circle.center) - camera->playfield_to_world(p.centre);
                // The radii were summed in playfield units while d is now in world units; both
                // must agree before the push.
                reach *= camera->virtual3d_scale;
            }
            // d points from the sphere to the ship, and reach is the centre distance at which the
            // two just touch.
            if (player_collider)
                push_ship_out(*ship, d, reach);
            // Inside the sphere loop, so a ship touching two spheres is reported to the stage
            // twice in one frame.
            if (damage > 0.0f)
                stage->hit_player(i, damage, false);
            contact = true;
        }
    }
}

bool kdr_sphere_collider_t::touches_sphere(const float3& centre, float radius) {
    if (_3d) {
        for (const sphere_t& s : spheres)
            if (spheres_overlap(world_centre(s), s.radius, centre, radius))
                return true;
        return false;
    }
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return false;
    const projected_t q = project(*camera, centre, radius);
    for (const sphere_t& s : spheres) {
        const projected_t p = project(*camera, world_centre(s), s.radius);
        if (circles_overlap(p.centre, p.radius, q.centre, q.radius))
            return true;
    }
    return false;
}

float kdr_sphere_collider_t::cast_segment(const float3& from, const float3& to, float radius) {
    if (!bullet_collider)
        return -1.0f;
    if (!_3d)
        return cast_in_playfield(from, to, radius);
    const float4x4& w = get_world_matrix();
    bool found = false;
    float best = 0.0f;
    for (const sphere_t& s : spheres) {
        float t;
        // `found` marks the first hit, since best starts at 0 and a plain minimum would never
        // accept a later contact.
        if (swept_sphere_first_contact(from, to, radius, place(s.center, w), s.radius, t) && (!found || t < best)) {
            best = t;
            found = true;
        }
    }
    return found ? best : -1.0f;
}

float kdr_sphere_collider_t::cast_in_playfield(const float3& from, const float3& to, float radius) {
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return -1.0f;
    const float2 a = camera->world_to_playfield(from);
    const float2 b = camera->world_to_playfield(to);
    // The moving radius is sized once, at the start of the segment, and kept for the whole sweep.
    const float r = camera->world_size_to_playfield(from, radius);
    const float za = camera->world_to_virtual3d(from).z + camera->focus_distance;
    // za and zb are the depths of the two ends, whose reciprocals vary linearly along the
    // projected segment; the conversion from s to t rests on that.
    const float zb = camera->world_to_virtual3d(to).z + camera->focus_distance;
    // Ends at one depth (bullets in the focus plane): the limit of the interpolation is s itself.
    const bool flat = std::fabs(zb - za) < same_depth * std::max(std::fabs(za), std::fabs(zb));
    const float4x4& w = get_world_matrix();
    bool found = false;
    float best = 0.0f;
    for (const sphere_t& sphere : spheres) {
        const projected_t p = project(*camera, place(sphere.center, w), sphere.radius);
        float s;
        if (!swept_circle_first_contact(a, b, r, p.centre, p.radius, s))
            continue;
        // Interpolates 1/z at s, inverts it to a depth and finds that depth's share of the
        // segment. With za = 100, zb = 300 and s = 0.5, 1/z is 1/150, so t = (150 - 100) / 200 =
        // 0.25: halfway across the playfield is a quarter of the way in the world.
        const float t = flat ? s : (1.0f / ((1.0f / zb - 1.0f / za) * s + 1.0f / za) - za) / (zb - za);
        // An end at depth zero can make the division give infinity or NaN; such a contact is
        // dropped so that it can't become best.
        if (std::isfinite(t) && (!found || t < best)) {
            best = t;
            found = true;
        }
    }
    return found ? best : -1.0f;
}

bool kdr_sphere_collider_t::overlaps_playfield_rect(const float2& min, const float2& max) {
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return false;
    for (const sphere_t& s : spheres) {
        const projected_t p = project(*camera, world_centre(s), s.radius);
        // A centre of (10, 5) with radius 2 is tested as the square from (8, 3) to (12, 7).
        if (playfield_rects_overlap(p.centre + -p.radius, p.centre + p.radius, min, max))
            return true;
    }
    return false;
}
