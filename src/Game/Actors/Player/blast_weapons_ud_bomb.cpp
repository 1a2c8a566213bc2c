// The up/down bomb: after a wait a band sweeps the screen from the edge behind player 0, hurting what it
// overlaps and cancelling the enemy bullets it has passed, then the whole screen stays clear a while.
#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/blast_weapons.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/collider.h"
#include "Game/World/GlobalData/global_data.h"

KD_ENTITY_FACTORY(kdr_ud_bomb_weapon_t, kdr_secondary_weapon_t, nullptr) {
    add_float_property(this, "delay", &kdr_ud_bomb_weapon_t::delay);
    add_float_property(this, "end_delay", &kdr_ud_bomb_weapon_t::end_delay);
    add_float_property(this, "rect_width", &kdr_ud_bomb_weapon_t::rect_width);
    add_float_property(this, "damage_per_frame", &kdr_ud_bomb_weapon_t::damage_per_frame);
}

namespace {

// The waits count fixed steps, not the world's time: a delay of 2 seconds lasts about 120 calls of
// on_hold.
constexpr float step_time = 1.0f / 60.0f;
// Half extents in playfield units: the sweep and the bullet clearing cover 21 by 9 units centred
// on the vanishing point.
constexpr float half_width = 10.5f; // the screen around the vanishing point
constexpr float half_height = 4.5f;

// Null without a stage or a bullet controller, so callers test the result before use.
kdr_bullet_system_t* enemy_bullets() {
    kelodrav_scene_t* stage = current_stage;
    kdr_bullet_controller_t* controller = stage ? stage->get_bullet_controller() : nullptr;
    return controller ? &controller->pools[kdr_bullet_controller_t::enemy_pool] : nullptr;
}

} // namespace

// The walk up the tree stops at the nearest enemy, derived classes included, so an enemy nested
// under another does not pass the hit on. Damage 5 on a collider with vulnerability 0.5 costs that
// enemy 2.5.
void strike_collider(kdr_collider_t& collider, float damage) {
    if (collider.vulnerability_multiplier > 0.0f)
        for (entity_t* p = collider.parent; p; p = p->parent)
            if (p->is_kind_of(kelodrav_enemy_t::static_class_index())) {
                static_cast<kelodrav_enemy_t*>(p)->apply_damage(damage * collider.vulnerability_multiplier, false,
                                                                kelodrav_enemy_t::cause_fire, 1);
                break;
            }
    // Separate from the damage: a collider with vulnerability 0 still reports the hit.
    if (collider.kellebulletmessage)
        collider.send_hit_message();
}

void kdr_ud_bomb_weapon_t::on_start() {
    kelodrav_scene_t* stage = current_stage;
    const kelodrav_camera_t* camera = current_camera;
    kelodrav_player_t* ship = stage ? stage->players[0] : nullptr;
    sweep_direction = 1.0f;
    // The ship's z axis is compared with the camera's x axis. A ship facing exactly across it
    // sweeps left; without a ship or a camera the sweep goes right.
    if (ship && camera && dot(ship->get_world_matrix().axis(2), camera->virtual3d_to_world_matrix.axis(0)) <= 0.0f)
        sweep_direction = -1.0f;
    // sweep_x is the band's left edge in both directions. Going right, the first band covers -10.5
    // to -10.15 at the default width; going left it covers 10.5 to 10.85, just outside the cleared
    // area.
    sweep_x = sweep_direction > 0.0f ? -half_width : half_width;
    sweep_timer = delay;
    sweep_phase = 0;
    if (entity_t* c = nth_child(this, 0))
        c->activate_now(false);
    if (entity_t* band = nth_child(this, sweep_direction > 0.0f ? 1 : 2)) {
        band->activate_now(false);
        if (current_camera)
            band->set_world_matrix(current_camera->get_world_matrix());
    }
}

bool kdr_ud_bomb_weapon_t::on_hold() {
    kelodrav_scene_t* stage = current_stage;
    kelodrav_camera_t* camera = current_camera;
    if (entity_t* c = nth_child(this, 0))
        if (kelodrav_player_t* ship = stage ? stage->players[0] : nullptr)
            c->set_world_matrix(ship->get_world_matrix());
    // Set again on each call so that the band effects stay with the moving camera, as the first
    // child does with player 0.
    if (camera)
        for (int i : {1, 2})
            if (entity_t* c = nth_child(this, i))
                c->set_world_matrix(camera->get_world_matrix());

    if (sweep_phase == 0) {
        sweep_timer -= step_time;
        if (sweep_timer > 0.0f)
            return true;
        // No return here: the first strike lands in the same call that ends the wait, and with a
        // delay of 0 that is the very first call.
        sweep_timer = 0.0f;
        sweep_phase = 1;
    }
    const float2 v = camera ? camera->vanishing_point : float2{0.0f, 0.0f};
    kdr_bullet_system_t* bullets = enemy_bullets();
    if (sweep_phase == 1) {
        const float2 lo{v.x + sweep_x, v.y - half_height};
        const float2 hi{v.x + sweep_x + rect_width, v.y + half_height};
        if (stage) {
            for (const entity_ref_t<kelodrav_enemy_t>& ref : stage->targetable_enemies)
                if (kelodrav_enemy_t* e = ref.get())
                    e->damage_in_rect(lo, hi, damage_per_frame);
            const float multiplier = kdr_global_data ? kdr_global_data->secondaryweapon_damage_multiplier : 1.0f;
            // By index: a hit may take colliders out of the registry.
            for (size_t i = 0; i < stage->colliders.size(); ++i) {
                kdr_collider_t* c = stage->colliders[i];
                // Colliders that neither take damage nor have a message are skipped before the
                // overlap test, since striking them would do nothing.
                if ((c->vulnerability_multiplier > 0.0f || c->kellebulletmessage) && c->overlaps_playfield_rect(lo, hi))
                    strike_collider(*c, multiplier * damage_per_frame);
            }
        }
        // Everything between the starting edge and the band.
        if (bullets) {
            // The kill area reaches back to the starting edge, so a bullet that enters behind the
            // band dies too. Going right with sweep_x at 0 and the default width it spans -10.5 to
            // 0.35; going left it spans 0 to 10.5.
            float2 kill_lo = lo, kill_hi = hi;
            if (sweep_direction > 0.0f)
                kill_lo.x = v.x - half_width;
            else
                kill_hi.x = v.x + half_width;
            bullets->kill_in_rect(kill_lo, kill_hi);
        }
        // Half a width per call makes successive bands overlap, so a target standing still is hit
        // about twice, for 10 damage at the defaults. The crossing of 21 units in steps of 0.175
        // takes about 120 calls.
        sweep_x += 0.5f * rect_width * sweep_direction;
        if (sweep_direction > 0.0f ? sweep_x < half_width : sweep_x > -half_width)
            return true;
        // Falls through to the ending phase in the same call, so no step passes without bullets
        // being cleared.
        sweep_phase = 2;
        sweep_timer = end_delay;
    }
    if (sweep_phase == 2) {
        // Clearing comes before the countdown, so even an end_delay of 0 clears the screen once.
        if (bullets)
            bullets->kill_in_rect({v.x - half_width, v.y - half_height}, {v.x + half_width, v.y + half_height});
        sweep_timer -= step_time;
        return sweep_timer > 0.0f;
    }
    return false;
}

void kdr_ud_bomb_weapon_t::on_finish() {
    // Both band effects are stopped, so the direction of the sweep need not be known here.
    for (int i : {0, 1, 2})
        if (entity_t* c = nth_child(this, i))
            c->deactivate();
}
