// The enemy's damage and death, its collision pass, the damage secondary weapons deal it and its escape.
#include <cmath>

#include "App/application.h"
#include "Core/Math/math_helpers.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"

namespace {

// Player 0's tuning of the enemies' hit flash; the defaults without a player 0.
kelodrav_player_t::enemy_flash_t enemy_flash_settings() {
    const kelodrav_player_t* p = current_stage ? current_stage->players[0] : nullptr;
    return p ? p->enemy_flash : kelodrav_player_t::enemy_flash_t{};
}

// A sphere in the world and, through the current camera, in the playfield.
struct placed_sphere_t {
    float3 centre;
    float radius = 0.0f; // world
    float2 circle_centre;
    float circle_radius = 0.0f; // playfield; 0 without a camera
};

} // namespace

float kelodrav_enemy_t::hp_for_difficulty() const {
    switch (kdr_global_data ? kdr_global_data->difficulty : -1) {
    case 0: return hp_easy;
    case 1: return hp_normal;
    case 2:
    case 3: return hp;
    default: return 1.0f;
    }
}

// ---- Damage and death

void kelodrav_enemy_t::apply_damage(float damage, bool silent, int32_t cause, int32_t kill_bits) {
    // A damage that is no number (a document's NaN or infinite damage) neither hurts nor kills.
    if (current_hp <= 0.0f || !std::isfinite(damage))
        return;
    const kelodrav_player_t::enemy_flash_t f = enemy_flash_settings();
    if (f.treshold >= flash)
        flash = f.max; // a flash still fading is not lit again
    current_hp -= damage;
    hp_bar_fade = 2.0f;
    kelodrav_scene_t* stage = current_stage;
    const float3 position = get_world_matrix().translation();
    if (current_hp > 0.0f) {
        if (cause == cause_fire && stage)
            stage->play_sound_at(bullet_hit_sound.value ? bullet_hit_sound : name_hash("enemy_hit"), position);
        return;
    }

    if (stage)
        stage->last_kill_hit_flags = kill_bits;
    current_hp = 0.0f;
    if (cause != cause_message) {
        if (stage)
            stage->on_enemy_destroyed(this);
        if (kdr_global_data)
            kdr_global_data->add_score(score, true);
    } else if (robbannyal_fel_ha_kilonek && stage && stage->players[0] &&
               length(stage->players[0]->world_pos - position) < explosion_radius) {
        stage->hit_player(0, explosion_damage, false);
    }
    if (!silent && cause == cause_fire && kdr_global_data) {
        entity_t* drop = find_in_subtree(name_hash("powerup_drop_point"), false);
        kdr_global_data->on_enemy_destroyed((drop ? drop : this)->get_world_matrix().translation(), shits_powerup != 0);
    }
    if (cause == cause_fire || cause == cause_script) {
        fire_death_explosion();
        if (current_camera)
            current_camera->start_default_shake();
    }
    if (!silent) {
        if (kill_bits & 1)
            progress_data().add_counter(15, 1);
        if ((kill_bits & 2) && (is_arcade_run() || is_score_attack()))
            progress_data().add_counter(17, 1);
    }
    enemy_flags = uint16_t(enemy_flags | dead | inactive | killed);
    // A nested enemy's effects are its own.
    if (entity_t* e = find_in_subtree(name_hash("deactivate_after_death"), true))
        e->deactivate();
}

void kelodrav_enemy_t::escape() {
    if (has_flag(dead))
        return;
    enemy_flags = uint16_t(enemy_flags | dead | inactive);
    if (current_stage)
        current_stage->mark_enemy_escaped(this);
    if (entity_t* e = find_in_subtree(name_hash("deactivate_after_death"), false))
        e->deactivate();
}

// ---- The collision pass

namespace {

placed_sphere_t place(const sphere_t& s, const float4x4& node_world, float scale) {
    placed_sphere_t p;
    p.centre = transform_point(s.center, node_world);
    p.radius = s.radius * scale;
    if (const kelodrav_camera_t* camera = current_camera) {
        p.circle_centre = camera->world_to_playfield(p.centre);
        p.circle_radius = camera->world_size_to_playfield(p.centre, p.radius);
    }
    return p;
}

uint32_t node_of(const std::vector<uint32_t>& nodes, size_t sphere) {
    return sphere < nodes.size() ? nodes[sphere] : 0;
}

} // namespace

int32_t kelodrav_enemy_t::collide() {
    kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return 0;
    const size_t colli_count = colli_spheres.size(), hit_count = hit_spheres.size();

    // Pushing the ships out runs even for a stopped enemy.
    if (colliders_are_excluders_too == space_3d || colliders_are_excluders_too == space_2d) {
        const bool circle = colliders_are_excluders_too == space_2d;
        auto push = [&](const sphere_t& s, uint32_t node) {
            const placed_sphere_t p = place(s, target_node_world(node), model_scale);
            if (circle)
                stage->push_players_out_of_circle(p.centre, p.radius);
            else
                stage->push_players_out_of_sphere(p.centre, p.radius);
        };
        if (has_flag(colli_player))
            for (size_t i = 0; i < colli_count; ++i)
                push(colli_spheres[i], node_of(colli_sphere_nodes, i));
        if (has_flag(hit_player))
            for (size_t i = 0; i < hit_count; ++i)
                push(hit_spheres[i], node_of(hit_sphere_nodes, i));
    }
    if (has_flag(inactive))
        return 0;

    int32_t player = 0, hit_flags = 0;
    auto fire_at = [&](const placed_sphere_t& p) {
        return stage->player_fire_damage_at(p.circle_centre, p.circle_radius, nullptr, player, hit_flags);
    };
    // A touch of the sphere by a ship, in the space collision_type names.
    auto touch = [&](const placed_sphere_t& p) {
        if (collision_type == space_3d)
            return stage->touch_players_3d(p.centre, p.radius, collision_damage, player);
        if (collision_type == space_2d)
            return stage->touch_players_2d(p.circle_centre, p.circle_radius, collision_damage, player);
        return false;
    };

    for (size_t i = 0; i < colli_count; ++i) {
        const placed_sphere_t p = place(colli_spheres[i], target_node_world(node_of(colli_sphere_nodes, i)),
                                        model_scale);
        if (!(p.circle_radius > 0.0f))
            continue;
        if (has_flag(colli_bullet)) {
            if (fire_at(p) != 0.0f && shield_glow < 0.05f)
                shield_glow = 1.0f;
        }
        if (has_flag(colli_player))
            touch(p);
    }

    for (size_t i = 0; i < hit_count; ++i) {
        const placed_sphere_t p = place(hit_spheres[i], target_node_world(node_of(hit_sphere_nodes, i)), model_scale);
        if (!(p.circle_radius > 0.0f))
            continue;
        if (has_flag(hit_bullet)) {
            const float damage = fire_at(p);
            if (damage != 0.0f) {
                apply_damage(damage, false, cause_fire, hit_flags);
                if (current_hp == 0.0f)
                    return 2;
            }
        }
        if (has_flag(hit_player) && touch(p)) {
            if (collision_damage > 0.0f)
                apply_damage(collision_self_damage, true, cause_fire, 0);
            if (current_hp == 0.0f)
                return 2;
        }
    }
    return 0;
}

// ---- Secondary weapons

void kelodrav_enemy_t::damage_in_circle(const float2& centre, float radius, float damage, int32_t kill_bits) {
    if (has_flag(inactive) || !has_flag(hit_bullet) || !current_camera)
        return;
    for (size_t i = 0; i < hit_spheres.size(); ++i) {
        const placed_sphere_t p = place(hit_spheres[i], target_node_world(node_of(hit_sphere_nodes, i)), model_scale);
        const float dx = p.circle_centre.x - centre.x, dy = p.circle_centre.y - centre.y;
        const float reach = p.circle_radius + radius;
        if (dx * dx + dy * dy < reach * reach) {
            apply_damage(damage, false, cause_fire, kill_bits);
            return;
        }
    }
}

void kelodrav_enemy_t::damage_in_rect(const float2& min, const float2& max, float damage) {
    if (has_flag(inactive) || !has_flag(hit_bullet) || !current_camera)
        return;
    for (size_t i = 0; i < hit_spheres.size(); ++i) {
        const placed_sphere_t p = place(hit_spheres[i], target_node_world(node_of(hit_sphere_nodes, i)), model_scale);
        const float2 c = p.circle_centre;
        const float r = p.circle_radius;
        if (c.x - r <= max.x && c.x + r >= min.x && c.y - r <= max.y && c.y + r >= min.y) {
            apply_damage(damage, false, cause_fire, 0);
            return;
        }
    }
}
