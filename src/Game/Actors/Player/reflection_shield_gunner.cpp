// The reflection shield: enemy bullets near player 0 turn into player bullets while it is held.
#include <algorithm>
#include <cmath>

#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Player/gunners.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

KD_ENTITY_FACTORY(kdr_reflection_shield_gunner_t, kdr_gunner_t, nullptr) {
    add_float_property(this, "reflection_radius", &kdr_reflection_shield_gunner_t::reflection_radius);
}

namespace {

constexpr float held_invulnerability = 0.1f; // seconds the ship stays invulnerable past each held frame
constexpr float reflected_speed = 0.25f;     // playfield units per frame
constexpr float reflected_damage = 1.0f;
constexpr uint32_t bullets_reflected = 13; // progress counter

// A clone of the prototype, following `parent` without joining its children; the stage owns it.
entity_t* spawn_following(kelodrav_scene_t& stage, const entity_t* prototype, entity_t* parent) {
    entity_t* clone = stage.spawn_clone(prototype, float4x4::identity_matrix());
    if (clone)
        clone->parent = parent;
    return clone;
}

} // namespace

void kdr_reflection_shield_gunner_t::on_start() {
    kelodrav_scene_t* stage = current_stage;
    shield_effect = entity_ref_t<entity_t>(spawn_following(*stage, stage->find_by_name("reflection_shield"), this));
    // The shield shows in place of the ship's invulnerability effect.
    had_invulnerability_effect = false;
    if (kelodrav_player_t* ship = stage->players[0])
        if (entity_t* effect = ship->invulnerability_effect.get()) {
            had_invulnerability_effect = true;
            effect->deactivate();
            ship->invulnerability_effect = {};
        }
}

void kdr_reflection_shield_gunner_t::on_hold() {
    kelodrav_scene_t* stage = current_stage;
    kelodrav_player_t* ship = stage->players[0];
    if (!ship)
        return;
    ship->invulnerability_left = std::max(ship->invulnerability_left, held_invulnerability);

    const kelodrav_camera_t* camera = current_camera;
    kdr_bullet_controller_t* controller = stage->get_bullet_controller();
    if (!camera || !controller)
        return;
    const float r = camera->world_size_to_playfield(get_world_matrix().translation(), reflection_radius);
    const float2 c = ship->screen_pos;
    kdr_bullet_system_t& enemy = controller->pools[kdr_bullet_controller_t::enemy_pool];
    kdr_bullet_system_t& player = controller->pools[kdr_bullet_controller_t::player_pool];
    for (size_t i = 0; i < enemy.bullets.size();) {
        const float2 p = enemy.bullets[i].effective_position(camera);
        const float2 d{p.x - c.x, p.y - c.y};
        if (!(d.x * d.x + d.y * d.y <= r * r)) {
            ++i;
            continue;
        }
        kdr_bullet_t b = enemy.take_at(i); // the last bullet now sits at i and is examined next
        b.direction = std::atan2(d.y, d.x); // straight away from the ship
        b.speed = reflected_speed;
        b.damage = reflected_damage;
        b.action = nullptr;
        b.speed_lerp_on = b.direction_lerp_on = 0;
        b.reflected = 1;
        player.append(b);
        progress_data().add_counter(bullets_reflected, 1);
    }
}

void kdr_reflection_shield_gunner_t::on_end() {
    kelodrav_scene_t* stage = current_stage;
    if (entity_t* effect = shield_effect.get())
        effect->deactivate();
    shield_effect = {};
    // A pick-up's invulnerability outlasting the shield shows its effect again.
    kelodrav_player_t* ship = stage->players[0];
    if (!had_invulnerability_effect || !ship || !(ship->invulnerability_left > held_invulnerability))
        return;
    entity_t* effect = spawn_following(*stage, stage->invulnerability_effect_prototype(), ship);
    ship->invulnerability_effect = entity_ref_t<entity_t>(effect);
}
