// The bomb: a circle growing where it was fired that cancels enemy bullets and hurts through the
// stage's fire query.
#include <cmath>

#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/Actors/Player/blast_weapons.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"

KD_ENTITY_FACTORY(kdr_bomb_weapon_t, kdr_secondary_weapon_t, nullptr) {
    add_float_property(this, "max_radius", &kdr_bomb_weapon_t::max_radius);
    add_float_property(this, "growth_time", &kdr_bomb_weapon_t::growth_time);
    add_float_property(this, "damage", &kdr_bomb_weapon_t::damage);
}

namespace {

constexpr float step_time = 1.0f / 60.0f; // the blast grows with real time, not the world's

// The owner's world position in the camera's virtual3d space; the origin without either.
float3 owner_in_virtual3d(kelodrav_player_t* owner) {
    const kelodrav_camera_t* camera = current_camera;
    if (!owner || !camera)
        return {0.0f, 0.0f, 0.0f};
    return camera->world_to_virtual3d(owner->get_world_matrix().translation());
}

} // namespace

void kdr_bomb_weapon_t::on_activated() {
    kdr_secondary_weapon_t::on_activated();
    blast_time = 0.0f;
    blast_centre = owner_in_virtual3d(owner.get());
}

void kdr_bomb_weapon_t::update() {
    kdr_secondary_weapon_t::update();
    if (const kelodrav_camera_t* camera = current_camera)
        set_world_position(camera->virtual3d_to_world(blast_centre));
}

void kdr_bomb_weapon_t::on_start() {
    blast_time = 0.0f;
    if (first_child)
        first_child->activate_now(false);
    blast_centre = owner_in_virtual3d(owner.get());
}

bool kdr_bomb_weapon_t::blast_circle(float2& centre, float& radius) {
    const kelodrav_camera_t* camera = current_camera;
    kelodrav_player_t* ship = owner.get();
    if (!camera)
        return false;
    // The radius is a world length at the ship; a bomb without one measures it at the blast.
    const float3 at = ship ? ship->get_world_matrix().translation() : camera->virtual3d_to_world(blast_centre);
    const float share = growth_time > 0.0f ? blast_time / growth_time : 1.0f;
    radius = camera->world_size_to_playfield(at, std::sqrt(std::fmax(share, 0.0f)) * max_radius);
    centre = camera->virtual3d_to_playfield(blast_centre);
    return true;
}

bool kdr_bomb_weapon_t::on_hold() {
    blast_time += step_time;
    if (blast_time > growth_time)
        return false;
    float2 c;
    float r = 0.0f;
    kelodrav_scene_t* stage = current_stage;
    kdr_bullet_controller_t* bullets = stage ? stage->get_bullet_controller() : nullptr;
    if (!bullets || !blast_circle(c, r))
        return true;
    // The stored position, anchored bullets too; fading and dead bullets are left alone.
    for (kdr_bullet_t& b : bullets->pools[kdr_bullet_controller_t::enemy_pool].bullets) {
        if (b.vanish != 0)
            continue;
        const float dx = b.pos.x - c.x, dy = b.pos.y - c.y;
        if (dx * dx + dy * dy < r * r) {
            b.vanish = 1;
            if (b.tracer)
                b.tracer->start_fade();
        }
    }
    return true;
}

void kdr_bomb_weapon_t::on_finish() {
    if (first_child)
        first_child->deactivate();
    blast_time = 0.0f;
}

float kdr_bomb_weapon_t::damage_at(const float2& point, float radius) {
    if (blast_time == 0.0f || !kdr_global_data)
        return 0.0f;
    const float bullet_multiplier = kdr_global_data->playerbullet_damage_multiplier;
    // The query multiplies by the bullet multiplier again; at 0 the division would make NaN damage.
    if (bullet_multiplier == 0.0f)
        return 0.0f;
    float2 c;
    float r = 0.0f;
    if (!blast_circle(c, r))
        return 0.0f;
    const float dx = point.x - c.x, dy = point.y - c.y;
    if ((r + radius) * (r + radius) > dx * dx + dy * dy)
        return damage * kdr_global_data->secondaryweapon_damage_multiplier / bullet_multiplier;
    return 0.0f;
}
