/*
 * Tests a box placed by its entity's world matrix against ships, bullets, spheres, segments and
 * playfield rectangles. During play, update fetches the matrix once, has touch_ships push and hurt
 * the ships, then has the stage run the bullets against the box, and sends the message if either
 * stage of this set the contact flag. The three query overrides stand apart from that pass: they
 * fetch the matrix themselves and leave the flag and the ships alone.
 */
#include "Game/World/Collision/box_collider.h"

#include <algorithm>
#include <cmath>

#include "App/application.h"
#include "Core/property_types.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/collision_geometry.h"
#include "Game/World/GlobalData/global_data.h"

KD_ENTITY_FACTORY(kdr_box_collider_t, kdr_collider_t, "Icons\\box_collider.png") {
    add_float3_property(this, "extent", &kdr_box_collider_t::extent);
}

float horizontal_screen_factor() {
    // Without an application the fallback angle gives tan(0.698) x 21 / 9, about 1.96.
    const float fov = application ? application->fov : 1.3962634f;
    return std::tan(fov / 2.0f) * playfield_aspect;
}

void kdr_box_collider_t::update() {
    kelodrav_scene_t* stage = current_stage;
    if (!stage || !stage->play_active)
        return;
    // Cleared only while play is active, so outside play the flag keeps its last value.
    contact = false;
    const float4x4 m = get_world_matrix();
    // While the clock's time-out runs, ships pass through; bullets still die.
    if (stage->game_over != 1)
        touch_ships(m);
    if (bullet_collider) {
        const float fire = stage->player_bullets_hit_box(m, extent);
        // Fire becomes a contact only when the flag asks for it, but its damage is passed on
        // either way.
        if (fire > 0.0f && kellebulletmessage)
            contact = true;
        damage_enemy_ancestor(fire);
    }
    if (enemybullet_collider)
        stage->enemy_bullets_hit_box(m, extent);
    // Comes after all the tests, so a ship and a bullet in the same frame still cause one message.
    if (contact)
        send_hit_message();
}

void kdr_box_collider_t::touch_ships(const float4x4& m) {
    kelodrav_scene_t* stage = current_stage;
    for (int32_t i = 0; i < std::min(stage->player_count, 2); ++i) {
        kelodrav_player_t* ship = stage->players[i];
        if (!ship)
            continue;
        float depth;
        float3 n;
        if (!sphere_box_penetration(ship->background_sphere_world, ship->background_colli_sphere.radius, m, extent,
                                    depth, n))
            continue;
        // Only a solid box pushes and reports contact. The damage below does not depend on this,
        // so a box with the flag off can hurt ships that fly through it.
        if (player_collider) {
            ship->world_pos += n * depth;
            // True only when there is a current camera, which is why the pointer can be
            // dereferenced inside.
            if (flight_plane_position(ship->world_pos, ship->playfield_pos)) {
                const kelodrav_camera_t& camera = *current_camera;
                const float d = camera.camera_distance;
                const float f = horizontal_screen_factor();
                const float k = camera.state.horizontal_size_multiplier;
                // The model's bounds narrow the limits so that the whole hull stays on screen.
                // With d = 100, f = 1.96, k = 1 and bounds of -10 and 10, they are (-196 + 10) /
                // 100 = -1.86 and 1.86.
                const float lower = (-d * f - ship->model_bounds[0].z) * k / d;
                const float upper = (d * f - ship->model_bounds[1].z) * k / d;
                float& x = ship->playfield_pos.x;
                if (x < lower) {
                    // Pushed off the left edge: the ship is crushed and the run ends through the clock.
                    x = lower;
                    stage->time_left = 0.0f;
                    if (kdr_global_data)
                        kdr_global_data->extra_time = 0.0f;
                } else if (x > upper) {
                    // The clamp changes the playfield position only; world_pos keeps the
                    // pushed-out place.
                    x = upper;
                }
            }
            contact = true;
        }
        // Applies on every update in which the ship still touches the box.
        if (damage > 0.0f)
            stage->hit_player(i, damage, false);
    }
}

bool kdr_box_collider_t::touches_sphere(const float3& centre, float radius) {
    float depth;
    float3 n;
    return sphere_box_penetration(centre, radius, get_world_matrix(), extent, depth, n);
}

float kdr_box_collider_t::cast_segment(const float3& from, const float3& to, float) {
    if (!bullet_collider)
        return -1.0f;
    float t;
    // The direction is left unnormalised, so t is a fraction of the segment: 0.25 is a quarter of
    // the way.
    return segment_box_intersection(t, get_world_matrix(), -extent, extent, from, to - from) ? t : -1.0f;
}

bool kdr_box_collider_t::overlaps_playfield_rect(const float2& min, const float2& max) {
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return false;
    const float3 centre = get_world_matrix().translation();
    const float2 c = camera->world_to_playfield(centre);
    const float r = camera->world_size_to_playfield(centre, std::max({extent.x, extent.y, extent.z}));
    return playfield_rects_overlap({c.x - r, c.y - r}, {c.x + r, c.y + r}, min, max);
}
