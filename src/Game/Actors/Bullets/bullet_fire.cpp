// The fire action: one new bullet from the firing record, into the record's pool.
#include <algorithm>
#include <cmath>
#include <functional>

#include "App/run_summary.h"
#include "Core/Math/math_helpers.h"
#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet.h"
#include "Game/Actors/Bullets/bullet_action_terms.h"
#include "Game/Actors/Bullets/bullet_actions.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Bullets/bullet_system.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

KD_ENTITY_FACTORY(kdr_bullet_fire_t, kdr_bullet_action_t, nullptr) {
    using F = kdr_bullet_fire_t;
    add_enum_property(this, "direction_type", &F::direction_type, bullet_direction_type_labels);
    add_angle_property(this, "dir_min", &F::dir_min);
    add_angle_property(this, "dir_max", &F::dir_max);
    add_angle_property(this, "rank_dir_multiplier", &F::rank_dir_multiplier);
    add_bool_property(this, "dir_reciprocal_rank", &F::dir_reciprocal_rank);
    add_float_property(this, "speed_min", &F::speed_min);
    add_float_property(this, "speed_max", &F::speed_max);
    add_float_property(this, "rank_speed_multiplier", &F::rank_speed_multiplier);
    add_angle_property(this, "max_shooting_range", &F::max_shooting_range);
    add_int_property(this, "bullet_index", &F::bullet_index);
    add_bool_property(this, "speed_sequence", &F::speed_sequence);
}

namespace {

// δ brought into [-pi, pi] by whole turns; beyond a few turns (or not finite) the remainder does it in
// one step, so no value loops for long.
float angle_difference(float d) {
    if (!(std::fabs(d) <= 64.0f * bullet_pi))
        return std::remainder(d, bullet_two_pi);
    while (d > bullet_pi)
        d -= bullet_two_pi;
    while (d < -bullet_pi)
        d += bullet_two_pi;
    return d;
}

// The world points of the bullet's previous and current effective positions, as its pool's pass makes
// them.
void place_in_world(kdr_bullet_t& n) {
    const kelodrav_camera_t* camera = current_camera;
    if (camera && n.anchored()) {
        const float2 o = n.anchor_offset(camera);
        n.prev_world = camera->virtual3d_to_world({n.prev_pos.x + o.x, n.prev_pos.y + o.y, 0.0f});
        n.world = camera->virtual3d_to_world({n.pos.x + o.x, n.pos.y + o.y, 0.0f});
        return;
    }
    n.prev_world = bullet_playfield_to_world(n.prev_pos);
    n.world = bullet_playfield_to_world(n.pos);
}

// Whether the record lies in its pool's array (a bullet) rather than on an emitter or a test shooter.
bool pooled(const kdr_bullet_t& r) {
    if (!r.pool || r.pool->bullets.empty())
        return false;
    const kdr_bullet_t* first = r.pool->bullets.data();
    std::less<const kdr_bullet_t*> before;
    return !before(&r, first) && before(&r, first + r.pool->bullets.size());
}

// The emitter whose own record fired, when it is an enemy's (not a player's): the enemy's muzzle and
// shoot animation, unless it is dead.
void tell_enemy(const kdr_bullet_t& r) {
    if (pooled(r))
        return;
    entity_t* owner = r.owner.get();
    if (!owner || !owner->is_kind_of(kdr_bullet_emitter_t::static_class_index()))
        return;
    const auto* emitter = static_cast<const kdr_bullet_emitter_t*>(owner);
    if (&emitter->record != &r || emitter->player_emitter)
        return;
    if (kelodrav_enemy_t* enemy = emitter->owning_enemy(); enemy && !enemy->has_flag(kelodrav_enemy_t::dead))
        enemy->on_weapon_fired();
}

} // namespace

void kdr_bullet_fire_t::start(kdr_bullet_t& r, float arg) const {
    // Dead and fading records do not fire; neither does a record without a pool, nor a fire naming a
    // kind the pool does not have, and none of them draws.
    if (r.vanish != 0 || !r.pool || bullet_index < 0 || size_t(bullet_index) >= r.pool->descriptors.size())
        return;
    const kdr_bullet_descriptor_t* kind = r.pool->descriptors[size_t(bullet_index)];
    if (!kind)
        return;
    const int32_t level = bullet_rank_level();

    kdr_bullet_t n{};
    n.init();
    n.owner = r.owner;
    n.pos = r.pos;
    n.prev_pos = {r.pos.x - 0.01f, r.pos.y - 0.01f};
    n.pool = r.pool;

    float speed = bullet_range(speed_min, speed_max);
    if (speed_sequence)
        speed += r.last_speed;
    speed += float(level) * rank_speed_multiplier;
    r.last_speed = speed;
    n.speed = speed;

    n.descriptor = kind;
    n.hits_left = int8_t(uint8_t(uint32_t(truncate_saturated(kind->hp))));
    n.damage = kind->damage;

    if (r.descriptor && r.descriptor->_3d)
        n.anchor = r.anchor;
    else
        n.anchor = current_camera ? current_camera->virtual3d_to_world_matrix.translation() : float3{};

    float base = 0.0f; // absolute, and any type outside the four
    switch (direction_type) {
    case bullet_direction_relative: base = r.direction; break;
    case bullet_direction_aim: base = bullet_aim(r.pos); break;
    case bullet_direction_sequence: base = r.last_direction; break;
    default: break;
    }
    float offset = bullet_range(dir_min, dir_max) + float(level) * rank_dir_multiplier;
    if (dir_reciprocal_rank)
        offset = 9.869605f / (offset * 90.0f);
    n.direction = base + offset;

    // Facing away from player 0: nothing fires, though the speed sequence has moved on.
    if (std::fabs(angle_difference(r.direction - bullet_aim(r.pos))) > max_shooting_range / 2.0f)
        return;
    r.last_direction = n.direction;

    const entity_t* first = first_child;
    if (first && first->is_kind_of(kdr_bullet_action_container_t::static_class_index())) {
        n.action = static_cast<const kdr_bullet_action_t*>(first);
        n.action->start(n, arg);
    }

    // A pool at its limit takes no more (a pattern must not fill memory), counting what waits to join
    // it during its pass.
    if (r.pool->held() >= bullet_pool_limit)
        return;
    place_in_world(n);
    r.pool->append(n);
    const kdr_bullet_controller_t* owner = r.pool->controller;
    if (owner && r.pool == &owner->pools[kdr_bullet_controller_t::player_pool]) {
        ++game_figures.player_bullets_fired;
        if (const kelodrav_player_t* ship = owning_ship(r.owner.get()); ship && ship->player_index == 1)
            ++game_figures.second_player_bullets_fired;
    } else
        ++game_figures.enemy_bullets_fired;
    tell_enemy(r);
}
