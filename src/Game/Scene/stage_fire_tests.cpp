// The stage's fire and bullet tests: how much player fire a circle, sphere or box takes, the enemy
// bullets a box stops, and the two per-frame passes (player bullets against destroyable enemy bullets,
// and against the other player). The pools are walked in place: nothing here allocates but the effect
// clones.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/collision_geometry.h"
#include "Game/World/GlobalData/global_data.h"

namespace {

// Below this squared length a path is a standing bullet.
constexpr float standing_path_squared = 0.000001f;

struct path_t {
    float2 start, end;
};

// A bullet's last step in the playfield, both ends moved by an anchored bullet's offset.
path_t path_of(const kdr_bullet_t& b, const kelodrav_camera_t* camera) {
    const float2 o = b.anchor_offset(camera);
    return {{b.prev_pos.x + o.x, b.prev_pos.y + o.y}, {b.pos.x + o.x, b.pos.y + o.y}};
}

// Where the path first meets the circle: its start when it starts inside (or stands within it,
// strictly), else the entry point; false when it stays out this step.
bool path_meets_circle(const path_t& p, const float2& centre, float radius, float2& hit) {
    const float2 d{p.end.x - p.start.x, p.end.y - p.start.y};
    const float2 f{p.start.x - centre.x, p.start.y - centre.y};
    const float a = d.x * d.x + d.y * d.y;
    if (a < standing_path_squared) {
        if (!(radius * radius > f.x * f.x + f.y * f.y))
            return false;
        hit = p.start;
        return true;
    }
    const float b = d.x * f.x + d.y * f.y;
    const float c = f.x * f.x + f.y * f.y - radius * radius;
    const float disc = b * b - a * c;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    const float t1 = (-b - root) / a;
    if (t1 > 1.0f)
        return false;
    if (t1 < 0.0f) {
        if ((-b + root) / a < 0.0f)
            return false;
        hit = p.start;
        return true;
    }
    hit = {p.start.x + d.x * t1, p.start.y + d.y * t1};
    return true;
}

float3 to_world(const kelodrav_camera_t* camera, const float2& q) {
    return camera ? camera->playfield_to_world(q) : float3{q.x, q.y, 0.0f};
}

float4x4 placed_at(const float3& point) {
    float4x4 m = float4x4::identity_matrix();
    m.translation() = point;
    return m;
}

kdr_bullet_system_t* pool_of(const kelodrav_scene_t& stage, int which) {
    kdr_bullet_controller_t* controller = stage.get_bullet_controller();
    return controller ? &controller->pools[which] : nullptr;
}

// An effect that goes once it has played: a clone at the world point, stop-requested.
void spawn_effect(kelodrav_scene_t& stage, const entity_t* prototype, const float3& point) {
    if (entity_t* clone = stage.spawn_clone(prototype, placed_at(point)))
        clone->flags |= entity_flag_stop_requested;
}

// Calls `met(bullet, hit point)` for each live bullet of the player pool whose path meets the circle,
// in pool order, until it answers false. Only the bullets the fire grid offers are tested: all of them
// first, on the grid's copies of their paths (which spare the records of those that miss), then the few
// that meet, in pool order, each tested again as it is met. A record found dead, or killed by `met`, is
// dropped from the grid: where circles overlap (the spheres of one enemy, a crowd of them), the next
// circle does not read it again.
template <class Met>
void for_each_bullet_meeting(kelodrav_scene_t& stage, kdr_bullet_system_t& pool, const float2& centre, float radius,
                             Met met) {
    const kelodrav_camera_t* camera = current_camera;
    const player_fire_grid_t& grid = stage.fire_grid;
    auto path_at = [&](uint32_t i) {
        const float* copy = grid.placed_path(i);
        return copy ? path_t{{copy[0], copy[1]}, {copy[2], copy[3]}} : path_of(pool.bullets[i], camera);
    };
    std::vector<uint32_t>& meeting = stage.fire_candidates;
    meeting.clear();
    if (!stage.near_player_bullets(pool, centre, radius, [&](uint32_t i) {
            float2 hit;
            if (path_meets_circle(path_at(i), centre, radius, hit))
                meeting.push_back(i);
        })) {
        for (kdr_bullet_t& b : pool.bullets) {
            float2 hit;
            if (b.vanish == 0 && path_meets_circle(path_of(b, camera), centre, radius, hit) && !met(b, hit))
                return;
        }
        return;
    }
    std::sort(meeting.begin(), meeting.end());
    for (const uint32_t i : meeting) {
        kdr_bullet_t& b = pool.bullets[i];
        float2 hit;
        if (!path_meets_circle(path_at(i), centre, radius, hit))
            continue;
        const bool go_on = b.vanish != 0 || met(b, hit);
        if (b.vanish != 0)
            stage.fire_grid.drop(i);
        if (!go_on)
            return;
    }
}

} // namespace

float kelodrav_scene_t::player_fire_damage_at(const float2& centre, float radius, float2* hit_point, int32_t& player,
                                              int32_t& hit_flags) {
    hit_flags = 0;
    float sum = 0.0f;
    for (int32_t i = 0; i < 2; ++i)
        if (kelodrav_player_t* ship = player_at(i)) {
            const float d = ship->sub_weapon_damage_at(centre, radius);
            if (d > 0.0f) {
                player = i;
                sum += d;
                hit_flags = 1;
            }
        }
    if (kdr_bullet_system_t* pool = pool_of(*this, kdr_bullet_controller_t::player_pool)) {
        const kelodrav_camera_t* camera = current_camera;
        const entity_t* effect = bullet_hit_prototype();
        for_each_bullet_meeting(*this, *pool, centre, radius, [&](kdr_bullet_t& b, const float2& hit) {
            if (effect)
                spawn_effect(*this, effect, to_world(camera, hit));
            if (hit_point)
                *hit_point = hit;
            b.vanish = 1;
            player = 0;
            if (b.descriptor && b.descriptor->secondary_weapon)
                hit_flags |= 1;
            if (b.reflected)
                hit_flags |= 2;
            sum += b.damage;
            return true;
        });
    }
    return sum * (kdr_global_data ? kdr_global_data->playerbullet_damage_multiplier : 1.0f);
}

float kelodrav_scene_t::player_fire_damage_at_world(const float3& point, float radius) {
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return 0.0f;
    int32_t player = 0, flags = 0;
    return player_fire_damage_at(camera->world_to_playfield(point), camera->world_size_to_playfield(point, radius),
                                 nullptr, player, flags);
}

bool kelodrav_scene_t::player_bullets_hit_circle(const float2& centre, float radius) {
    kdr_bullet_system_t* pool = pool_of(*this, kdr_bullet_controller_t::player_pool);
    if (!pool)
        return false;
    const kelodrav_camera_t* camera = current_camera;
    bool met = false;
    for_each_bullet_meeting(*this, *pool, centre, radius, [&](kdr_bullet_t& b, const float2& hit) {
        b.vanish = 1;
        if (const entity_t* effect = bullet_hit_prototype())
            spawn_effect(*this, effect, to_world(camera, hit));
        met = true;
        return false; // the first bullet only
    });
    return met;
}

float kelodrav_scene_t::player_bullets_hit_box(const float4x4& box, const float3& half_extents) {
    kdr_bullet_system_t* pool = pool_of(*this, kdr_bullet_controller_t::player_pool);
    const kelodrav_camera_t* camera = current_camera;
    if (!pool || !camera)
        return 0.0f;
    const entity_t* effect = bullet_hit_prototype();
    float sum = 0.0f;
    for (kdr_bullet_t& b : pool->bullets) {
        if (b.vanish != 0)
            continue;
        const path_t p = path_of(b, camera);
        const float3 from = camera->playfield_to_world(p.start);
        const float3 along = camera->playfield_to_world(p.end) - from;
        float t = 0.0f;
        if (!segment_box_intersection(t, box, -half_extents, half_extents, from, along))
            continue;
        if (effect)
            spawn_effect(*this, effect, from + along * t);
        b.vanish = 1;
        sum += b.damage;
    }
    return sum;
}

void kelodrav_scene_t::enemy_bullets_hit_box(const float4x4& box, const float3& half_extents) {
    kdr_bullet_system_t* pool = pool_of(*this, kdr_bullet_controller_t::enemy_pool);
    if (!pool)
        return;
    for (kdr_bullet_t& b : pool->bullets) {
        if (b.vanish != 0)
            continue;
        const float3 along = b.world - b.prev_world;
        float t = 0.0f;
        if (!segment_box_intersection(t, box, -half_extents, half_extents, b.prev_world, along))
            continue;
        spawn_bullet_explosion(b.prev_world + along * t);
        b.vanish = 1;
    }
}

void kelodrav_scene_t::destroy_shot_bullets() {
    kdr_bullet_system_t* pool = pool_of(*this, kdr_bullet_controller_t::enemy_pool);
    if (!pool)
        return;
    // A record's kind is one of its pool's kinds, which it took when fired: while none has hit points
    // (as in most stages), no record can be shot down and none is read.
    if (std::none_of(pool->descriptors.begin(), pool->descriptors.end(),
                     [](const kdr_bullet_descriptor_t* d) { return d->hp > 0.0f; }))
        return;
    const kelodrav_camera_t* camera = current_camera;
    // Most records are read for their first line alone (the kind and the flags): asked for ahead,
    // the walk is not a wait on each.
    constexpr size_t ahead = 16;
    std::vector<kdr_bullet_t>& records = pool->bullets;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i + ahead < records.size())
            __builtin_prefetch(&records[i + ahead]);
        kdr_bullet_t& b = records[i];
        const kdr_bullet_descriptor_t* d = b.descriptor;
        if (b.vanish != 0 || !d || !(d->hp > 0.0f))
            continue;
        if (!player_bullets_hit_circle(b.effective_position(camera), d->hit_size.x))
            continue;
        --b.hits_left;
        if (b.hits_left >= 1)
            continue;
        b.vanish = 1;
        if (d->explosion_effect.value != 0)
            if (const entity_t* effect = find_by_name_hash(d->explosion_effect))
                spawn_effect(*this, effect, b.world);
    }
}

void kelodrav_scene_t::player_bullets_hit_players() {
    kdr_bullet_system_t* pool = pool_of(*this, kdr_bullet_controller_t::player_pool);
    if (!pool || !players_hurt_each_other)
        return;
    const kelodrav_camera_t* camera = current_camera;
    for (kdr_bullet_t& b : pool->bullets) {
        if (b.vanish != 0)
            continue;
        const path_t p = path_of(b, camera);
        const float2 move{p.end.x - p.start.x, p.end.y - p.start.y};
        if (!(move.x * move.x + move.y * move.y > standing_path_squared))
            continue;
        // The target is the other player than the one whose emitter fired it; a bullet of no ship's
        // emitter (a reflected enemy bullet keeps its enemy owner) names none.
        const entity_t* owner = b.owner.get();
        const kelodrav_player_t* shooter = owner ? owning_ship(owner) : nullptr;
        if (!shooter || shooter->player_index < 0 || shooter->player_index > 1)
            continue;
        const int32_t target = 1 - shooter->player_index;
        const kelodrav_player_t* ship = player_at(target);
        if (!ship)
            continue;
        const float radius = ship->hit_circle.radius + (b.descriptor ? b.descriptor->hit_size.x * 0.5f : 0.0f);
        if (!swept_circle_hits(p.start, move, ship->hit_circle.center, radius))
            continue;
        hit_player(target, b.damage, false);
        b.vanish = 1;
    }
}

void kelodrav_scene_t::spawn_bullet_explosion(const float3& point) {
    const entity_t* prototype = explosion_prototype();
    if (!prototype || !(stage_time > last_explosion_time + 0.2f))
        return;
    last_explosion_time = stage_time;
    spawn_effect(*this, prototype, point);
}
