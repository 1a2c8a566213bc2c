#include "Game/World/Collision/deflector_shield.h"

#include <cmath>

#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

namespace {

// A bullet moved to the other pool leaves its ribbon behind to fade: the controller frees a detached
// slot once it runs short of nodes and may hand it to another bullet, so the moved one must not go on
// feeding it (the pool gives it a fresh one when its kind has one).
void detach_tracer(kdr_bullet_t& b) {
    if (b.tracer)
        b.tracer->attached = 0;
    b.set_tracer(nullptr);
}

const char* const stripe_side_labels[] = {"FENT", "LENT", "JOBB", "BAL", nullptr};

// Glow restarts only once it has faded below this.
constexpr float glow_restart_below = 0.45f;
constexpr float reflected_damage = 10.0f;
constexpr float shield_bullet_speed = 0.25f;
constexpr float shield_bullet_damage = 1.0f;

float direction_of(float y, float x) { return std::atan2(y, x); }

} // namespace

KD_ENTITY_FACTORY(kdr_deflector_shield_t, entity_t, nullptr) {
    add_bool_property(this, "sphere", &kdr_deflector_shield_t::sphere);
    add_bool_property(this, "visszaver_ez_mindent", &kdr_deflector_shield_t::visszaver_ez_mindent);
    add_bool_property(this, "player_shield", &kdr_deflector_shield_t::player_shield);
    add_float_property(this, "radius", &kdr_deflector_shield_t::radius);
    add_float_property(this, "csikhossz", &kdr_deflector_shield_t::csikhossz);
    add_enum_property(this, "csikutkozo_fajta", &kdr_deflector_shield_t::csikutkozo_fajta, stripe_side_labels);
    add_stringhash_property(this, "hitsound", &kdr_deflector_shield_t::hitsound);
}

struct kdr_deflector_shield_t::frame_t {
    kelodrav_scene_t& stage;
    kelodrav_camera_t& camera;
    kdr_bullet_system_t& enemy_pool;
    kdr_bullet_system_t& player_pool;
    float2 centre; // c'
    float radius;  // r'
    kelodrav_enemy_t* enemy = nullptr;

    // On the border counts as inside.
    bool inside(const float2& p) const {
        const float dx = p.x - centre.x, dy = p.y - centre.y;
        return dx * dx + dy * dy <= radius * radius;
    }
};

kelodrav_enemy_t* kdr_deflector_shield_t::enemy_ancestor() const {
    const uint32_t enemy_class = kelodrav_enemy_t::static_class_index();
    for (entity_t* e = parent; e; e = e->parent)
        if (e->is_kind_of(enemy_class))
            return static_cast<kelodrav_enemy_t*>(e);
    return nullptr;
}

void kdr_deflector_shield_t::caught(frame_t& f) {
    if (hitsound.value != 0)
        f.stage.play_sound_at(hitsound, {0.0f, 0.0f, 0.0f});
    if (f.enemy && f.enemy->shield_glow < glow_restart_below)
        f.enemy->shield_glow = 1.0f;
}

void kdr_deflector_shield_t::update() {
    kelodrav_scene_t* stage = current_stage;
    kelodrav_camera_t* camera = current_camera;
    kdr_bullet_controller_t* controller = stage ? stage->get_bullet_controller() : nullptr;
    if (!stage || !camera || !controller)
        return;
    const float3 t = get_world_matrix().translation();
    frame_t f{*stage,
              *camera,
              controller->pools[kdr_bullet_controller_t::enemy_pool],
              controller->pools[kdr_bullet_controller_t::player_pool],
              camera->world_to_playfield(t),
              camera->world_size_to_playfield(t, radius)};
    if (visszaver_ez_mindent)
        update_mirror(f);
    else if (player_shield)
        update_player_shield(f);
    else
        update_reflect(f);
}

// Enemy bullets inside become player bullets flying straight out of the circle.
void kdr_deflector_shield_t::update_player_shield(frame_t& f) {
    std::vector<kdr_bullet_t>& bullets = f.enemy_pool.bullets;
    for (size_t i = 0; i < bullets.size();) {
        const float2 p = bullets[i].effective_position(&f.camera);
        if (!f.inside(p)) {
            ++i;
            continue;
        }
        kdr_bullet_t b = f.enemy_pool.take_at(i); // the last bullet now sits at i and is examined next
        b.direction = direction_of(p.y - f.centre.y, p.x - f.centre.x);
        b.speed = shield_bullet_speed;
        b.action = nullptr;
        b.damage = shield_bullet_damage;
        b.speed_lerp_on = b.direction_lerp_on = 0;
        b.reflected = 1;
        f.player_pool.append(b);
    }
}

// Player bullets inside go back at player 0 as enemy bullets.
void kdr_deflector_shield_t::update_reflect(frame_t& f) {
    f.enemy = enemy_ancestor();
    const kelodrav_player_t* target = f.stage.players[0];
    std::vector<kdr_bullet_t>& bullets = f.player_pool.bullets;
    for (size_t i = 0; i < bullets.size();) {
        const float2 p = bullets[i].pos;
        if (!f.inside(p)) {
            ++i;
            continue;
        }
        caught(f);
        kdr_bullet_t b = f.player_pool.take_at(i);
        detach_tracer(b);
        // Without a player 0 there is nothing to aim at: the bullet keeps its direction.
        if (target)
            b.direction = direction_of(target->screen_pos.y - p.y, target->screen_pos.x - p.x);
        b.damage = reflected_damage;
        f.enemy_pool.append(b);
    }
}

void kdr_deflector_shield_t::update_mirror(frame_t& f) {
    const bool stripe = !sphere;
    if (stripe && (csikutkozo_fajta < stripe_fent || csikutkozo_fajta > stripe_bal))
        return; // not a side the enumeration names: nothing is solid
    float2 a, b;
    if (stripe) {
        const float4x4& view = f.camera.get_world_matrix();
        const float3 axis = view.axis(csikutkozo_fajta <= stripe_lent ? 0 : 1) * csikhossz;
        const float3 t = get_world_matrix().translation();
        a = f.camera.world_to_playfield(t - axis);
        b = f.camera.world_to_playfield(t + axis);
    }
    // Whether a bullet at p that last moved by v is caught, and its new motion w.
    auto catches = [&](const float2& p, const float2& v, float2& w) {
        switch (stripe ? csikutkozo_fajta : -1) {
        case stripe_fent:
            w = {v.x, -v.y};
            return v.y >= 0.0f && a.x <= p.x && p.x <= b.x && p.y >= a.y;
        case stripe_lent:
            w = {v.x, -v.y};
            return v.y <= 0.0f && a.x <= p.x && p.x <= b.x && p.y <= a.y;
        case stripe_jobb:
            w = {-v.x, v.y};
            return v.x >= 0.0f && a.y <= p.y && p.y <= b.y && p.x >= a.x;
        case stripe_bal:
            w = {-v.x, v.y};
            return v.x <= 0.0f && a.y <= p.y && p.y <= b.y && p.x <= a.x;
        default: {
            // The circle: inside and moving inward or along it; out straight from the centre.
            w = {p.x - f.centre.x, p.y - f.centre.y};
            return f.inside(p) && w.x * v.x + w.y * v.y <= 0.0f;
        }
        }
    };
    f.enemy = enemy_ancestor();

    bounced.clear();
    std::vector<kdr_bullet_t>& enemy_bullets = f.enemy_pool.bullets;
    for (size_t i = 0; i < enemy_bullets.size();) {
        const kdr_bullet_t& bullet = enemy_bullets[i];
        const float2 v{bullet.pos.x - bullet.prev_pos.x, bullet.pos.y - bullet.prev_pos.y};
        float2 w;
        if (!catches(bullet.pos, v, w)) {
            ++i;
            continue;
        }
        caught(f);
        bounced.push_back(f.enemy_pool.take_at(i));
        bounced.back().direction = direction_of(w.y, w.x);
    }
    for (const kdr_bullet_t& bullet : bounced)
        f.enemy_pool.append(bullet);

    std::vector<kdr_bullet_t>& player_bullets = f.player_pool.bullets;
    for (size_t i = 0; i < player_bullets.size();) {
        const kdr_bullet_t& bullet = player_bullets[i];
        const float2 v{bullet.pos.x - bullet.prev_pos.x, bullet.pos.y - bullet.prev_pos.y};
        float2 w;
        if (!catches(bullet.pos, v, w)) {
            ++i;
            continue;
        }
        caught(f);
        kdr_bullet_t moved = f.player_pool.take_at(i);
        detach_tracer(moved);
        moved.direction = direction_of(w.y, w.x);
        f.enemy_pool.append(moved);
    }
}
