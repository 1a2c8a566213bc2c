// Time is the players' health: the stage's damage entry point with the stored shield, the hit effects
// and the loss of weapon levels; the contact tests that feed it; the stage's side of an enemy's death
// and escape; and the drop table the drop decision reads.
#include <cmath>
#include <numbers>

#include "App/run_summary.h"
#include "Core/random.h"
#include "Game/Actors/Bullets/powerup.h"
#include "Game/Actors/Bullets/rank_system.h"
#include "Game/Actors/Enemies/enemy_wave.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"

namespace {

// Progress counters.
constexpr uint32_t counter_enemies_destroyed = 0;
constexpr uint32_t counter_crashes = 3;
constexpr uint32_t counter_stationary = 4;
constexpr uint32_t counter_ships = 6;
constexpr uint32_t counter_flying = 10;

// Levels of the primary weapon lost by a hit on easy and normal, by the level held.
constexpr int32_t levels_lost_gently[8] = {0, 0, 0, 1, 2, 3, 5, 6};

float distance_squared(const float2& a, const float2& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The 16-bit per-stage counters hold at their largest value.
void count_up(uint16_t& counter) {
    if (counter < 0xFFFF)
        ++counter;
}

} // namespace

// Null covers an index out of range as well as a slot with no ship, so callers can loop over 0 and
// 1 without asking how many players there are.
kelodrav_player_t* kelodrav_scene_t::player_at(int32_t index) const {
    return index >= 0 && index < player_count && index < 2 ? players[index] : nullptr;
}

// Turns a hit into lost time, after the guards and the difficulty scaling. The invulnerability it
// grants makes its own first guard reject further hits, so two contacts in one frame cost only
// one. In versus play the ship loses a life instead and the size of the damage is not used.
void kelodrav_scene_t::hit_player(int32_t index, float damage, bool crash) {
    kelodrav_player_t* ship = player_at(index);
    if (!ship || ship->invulnerability_left > 0.0f || !play_active || no_damage_state != 0)
        return;
    kdr_global_data_t* g = kdr_global_data;
    const bool versus = is_versus_mode();
    if (versus) {
        ship->lose_versus_life();
    } else {
        const int32_t difficulty = g ? g->difficulty : 0;
        if (g)
            damage *= g->enemy_bullet_multipliers[difficulty];
        // Player 1 takes half the scaled damage on difficulty 0 and three quarters on the others:
        // 2 seconds become 1 or 1.5.
        if (index == 1)
            damage *= difficulty == 0 ? 0.5f : 0.75f;
        // Written as a negated comparison so that NaN is turned away too. A hit this small has no
        // effects and grants no invulnerability.
        if (!(damage >= 0.01f))
            return;

        // The stored shield takes player 0's hit whole.
        if (g && g->shield > 0.0f && index == 0) {
            // The amount stored is the number of seconds the ship stays invulnerable, and one hit
            // spends it all. Returning from this branch skips the hit count, the time loss, the
            // rank penalty and the crash counter.
            ship->invulnerability_left = g->shield;
            // An effect that still exists is kept, so a ship never carries two of them.
            if (!ship->invulnerability_effect.get() && game_over != 1)
                if (const entity_t* prototype = invulnerability_effect_prototype()) {
                    uint32_t id = 0;
                    spawn_clone_id(id, prototype, float4x4::identity_matrix());
                    if (entity_t* effect = entity_id_map_lookup(id)) {
                        ship->invulnerability_effect = entity_ref_t<entity_t>(effect);
                        // It follows the ship without joining its children; the spawned list owns it.
                        effect->parent = ship;
                    }
                }
            g->shield = 0.0f;
            return;
        }
        stage_tracker().note_hit();
        if (g)
            count_up(g->hits_taken);
    }

    // The hit's effects, in versus play too.
    hit_frames[index] = 2;
    if (entity_t* cloner = find_by_name("playerhit_cloner")) {
        cloner->deactivate();
        cloner->activate(false);
    }
    play_sound_at(stringhash("player_hit"), {0.0f, 0.0f, 0.0f});
    ship->invulnerability_left = ship->invulnerability_time;
    ship->vibrate(0.5f, 1.0f);

    // With no time left there is nothing more to take, so the rank penalty and the chain reset are
    // skipped as well.
    if (!versus && time_left > 0.0f) {
        if (damage > 0.0f)
            add_time(-damage);
        kdr_rank_system_t::apply_hit_penalty();
        if (g)
            g->reset_kill_chain();
        // Read after the damage was taken off: weapon levels go only if the run continues. With 3
        // seconds left, a hit of 5 gives -2, and the levels are lost only if extra time is there
        // to refill the clock.
        if (index == 0 && g && (time_left > 0.0f || g->extra_time > 0.0f))
            lose_weapon_levels(*ship);
    }
    if (crash)
        progress_data().add_counter(counter_crashes, 1);
}

// Needs the global data to exist; hit_player calls it only after checking that.
void kelodrav_scene_t::lose_weapon_levels(kelodrav_player_t& ship) {
    kdr_global_data_t& g = *kdr_global_data;
    const int32_t level = g.power_level;
    // At level 5, difficulty 0 or 1 takes 3 levels and leaves 2, while a higher difficulty takes
    // all 5. The range check keeps the table index inside its eight entries.
    const int32_t lost = g.difficulty < 2 && level >= 0 && level <= 7 ? levels_lost_gently[level] : level;
    if (lost <= 0)
        return;
    stage_tracker().start_recollect_window();
    entity_t* found = find_by_name("powerup_primary");
    // The kind check is what allows the casts of the clones below. If it fails no pickups are
    // thrown, but the levels are still lost.
    if (found && found->is_kind_of(kdr_powerup_t::static_class_index())) {
        // Scattered over the quarter circle ahead, one slice of it each, at a random speed.
        constexpr float pi = std::numbers::pi_v<float>;
        // Three lost levels give slices of 30 degrees, starting at -45. Each direction is drawn
        // from the middle half of its slice, the first between -37.5 and -22.5, so neighbouring
        // pickups start at least 15 degrees apart.
        const float slice = (pi / 2.0f) / float(lost);
        float angle = -pi / 4.0f;
        float4x4 transform = float4x4::identity_matrix();
        transform.translation() = ship.world_pos;
        const speed_range_t& speeds = g.kipotyogo_primary_speed[g.difficulty];
        for (int32_t i = 0; i < lost; ++i) {
            auto* pickup = static_cast<kdr_powerup_t*>(spawn_clone(found, transform));
            const float d = random_float(angle + slice / 4.0f, angle + 3.0f * slice / 4.0f);
            angle += slice;
            pickup->collide = 2; // thrown out: one bounce off the screen's edge
            pickup->startdir = {std::cos(d), std::sin(d)};
            pickup->speed = random_float(speeds.min, speeds.max);
        }
    }
    g.power_level = int8_t(level - lost);
}

// ---- contact tests

namespace {

// Each vulnerable player that `touches` (strictly overlapping) is hit; `player` names the last.
template <class Touches>
bool touch_players(kelodrav_scene_t& stage, float damage, int32_t& player, Touches touches) {
    if (!stage.play_active)
        return false;
    bool hit = false;
    for (int32_t i = 0; i < 2; ++i) {
        const kelodrav_player_t* ship = stage.player_at(i);
        // Invulnerable ships are passed over here, so they do not count as touched, unlike in
        // damage_players_near.
        if (!ship || ship->invulnerability_left > 0.0f || !touches(*ship))
            continue;
        // The result reports the contact, not the damage: hit_player may still refuse the hit, for
        // example while no_damage_state is set. Without a contact, `player` keeps the caller's
        // value.
        stage.hit_player(i, damage, true);
        player = i;
        hit = true;
    }
    return hit;
}

} // namespace

// Compares squares to avoid a root. Circles that only meet at the edge do not touch: radii 2 and 3
// at distance 5 give 25 > 25, which is false.
bool kelodrav_scene_t::touch_players_2d(const float2& centre, float radius, float damage, int32_t& player) {
    return touch_players(*this, damage, player, [&](const kelodrav_player_t& ship) {
        const float reach = ship.hit_circle.radius + radius;
        return reach * reach > distance_squared(centre, ship.hit_circle.center);
    });
}

// The same test in world space, against the ship's sphere instead of its playfield circle.
bool kelodrav_scene_t::touch_players_3d(const float3& centre, float radius, float damage, int32_t& player) {
    return touch_players(*this, damage, player, [&](const kelodrav_player_t& ship) {
        const float reach = ship.hit_sphere.radius + radius;
        const float3 d = centre - ship.hit_sphere_world;
        return reach * reach > dot(d, d);
    });
}

// Tests in playfield coordinates, so a point at another depth touches a ship that it covers as the
// camera sees it. A ship counts as touched even when it is invulnerable or play is not active;
// with a damage of 0 this is a pure test.
bool kelodrav_scene_t::damage_players_near(const float3& point, float radius, float damage) {
    const kelodrav_camera_t* camera = current_camera;
    if (!camera)
        return false;
    const float2 centre = camera->world_to_playfield(point);
    const float size = camera->world_size_to_playfield(point, radius);
    bool touched = false;
    for (int32_t i = 0; i < 2; ++i) {
        const kelodrav_player_t* ship = player_at(i);
        if (!ship)
            continue;
        const float reach = ship->background_circle.radius + size;
        if (reach * reach > distance_squared(centre, ship->background_circle.center)) {
            if (damage > 0.0f)
                hit_player(i, damage, true);
            touched = true;
        }
    }
    return touched;
}

// ---- deaths and escapes

void kelodrav_scene_t::on_enemy_destroyed(kelodrav_enemy_t* enemy) {
    // The flag is shared with mark_enemy_escaped, so an enemy is counted once, either as destroyed
    // or as escaped.
    if (!enemy || enemy->has_flag(kelodrav_enemy_t::counted))
        return;
    // Set before the game-over test, so an enemy destroyed after the end is used up without being
    // counted.
    enemy->set_flag(kelodrav_enemy_t::counted, true);
    if (game_over == 1)
        return;
    ++game_figures.enemies_destroyed;
    // Comes before the wave test, so an enemy without a wave explodes too. The distance runs to
    // the ship's position, ignoring its size, and the hit is not counted as a crash.
    if (enemy->robbannyal_fel_ha_kilonek) {
        const float3 at = enemy->get_world_matrix().translation();
        for (int32_t i = 0; i < 2; ++i)
            if (const kelodrav_player_t* ship = player_at(i))
                if (length(ship->world_pos - at) < enemy->explosion_radius)
                    hit_player(i, enemy->explosion_damage, false);
    }
    // Without a wave the death brings no progress, rank or time.
    const enemy_wave_t* wave = enemy->wave.get();
    if (!wave)
        return;
    // This flag governs only the counters; rank and time bonus are given either way. The type
    // tests are independent, so one enemy can raise several counters.
    if (enemy->hitratioba_kell_e) {
        if (kdr_global_data)
            count_up(kdr_global_data->enemies_killed);
        kdr_progress_data_t& progress = progress_data();
        progress.add_counter(counter_enemies_destroyed, 1);
        if (enemy->type_ship)
            progress.add_counter(counter_ships, 1);
        if (enemy->type_stationary)
            progress.add_counter(counter_stationary, 1);
        if (enemy->type_flying)
            progress.add_counter(counter_flying, 1);
    }
    kdr_rank_system_t::add_rank(enemy->rank_point);
    add_enemy_time_bonus(wave);
}

void kelodrav_scene_t::add_enemy_time_bonus(const enemy_wave_t* wave) {
    // A NaN must not reach the clock: every comparison with it is false, so the time would never
    // run out.
    const float bonus = wave ? wave->kill_time_bonus() : 0.0f;
    // Cut to tenths already: less than a tenth gives nothing.
    if (bonus != 0.0f && std::isfinite(bonus))
        add_time(bonus);
}

void kelodrav_scene_t::mark_enemy_escaped(kelodrav_enemy_t* enemy) {
    if (!enemy || enemy->has_flag(kelodrav_enemy_t::counted))
        return;
    enemy->set_flag(kelodrav_enemy_t::counted, true);
    // The same two conditions as for enemies_killed, so kills and misses are counted over the same
    // set of enemies.
    if (enemy->wave.get() && enemy->hitratioba_kell_e && kdr_global_data)
        count_up(kdr_global_data->enemies_missed);
}

// Counts as missed the enemies that were seen and are not dead. A repeated call adds nothing for
// them, since marking sets their counted flag.
void kelodrav_scene_t::count_unkilled_enemies() {
    const uint32_t enemy_class = kelodrav_enemy_t::static_class_index();
    auto walk = [this, enemy_class](entity_t* root) {
        for (entity_t* e = root; e;) {
            if (!e->is_active()) {
                e = e->next_skipping_children(root);
                continue;
            }
            if (e->is_kind_of(enemy_class)) {
                auto* enemy = static_cast<kelodrav_enemy_t*>(e);
                if (!enemy->has_flag(kelodrav_enemy_t::dead) && enemy->has_flag(kelodrav_enemy_t::seen))
                    mark_enemy_escaped(enemy);
            }
            e = e->next_in_tree(root);
        }
    };
    walk(this);
    // Spawned clones are not part of the stage's tree, so the first walk does not meet them.
    for (size_t i = 0; i < spawned.entries.size(); ++i)
        if (spawned.entries[i].entity->is_active())
            walk(spawned.entries[i].entity);
}

// ---- drops

void kelodrav_scene_t::build_drop_table() {
    constexpr int32_t first_kind = 2, last_kind = 7;
    // A kind's weight is its prototype's chance, none below 0; a kind without a prototype is left out.
    int64_t weights[powerup_kind_count] = {};
    bool present[powerup_kind_count] = {};
    int64_t total = 0;
    // Starts below any weight, so the first kind present becomes the favourite even with a chance
    // of 0. On a tie the lower kind stays.
    int64_t largest = -1;
    uint8_t favourite = 0;
    for (int32_t k = first_kind; k <= last_kind; ++k) {
        const entity_t* e = powerup_prototype(k);
        if (!e || !e->is_kind_of(kdr_powerup_t::static_class_index()))
            continue;
        present[k] = true;
        weights[k] = std::max<int64_t>(0, static_cast<const kdr_powerup_t*>(e)->chance);
        total += weights[k];
        if (weights[k] > largest) {
            largest = weights[k];
            favourite = uint8_t(k);
        }
    }
    int32_t n = 0;
    // Guards the division below. The division rounds down: three kinds of weight 1 get 100 / 3 =
    // 33 entries each, and a kind under one percent gets none.
    if (total > 0)
        for (int32_t k = first_kind; k <= last_kind; ++k) {
            if (!present[k])
                continue;
            // Shares in whole percent never sum above 100; the bound keeps the table whatever they sum to.
            for (int64_t share = weights[k] * 100 / total; share > 0 && n < drop_table_size; --share)
                drop_table[n++] = uint8_t(k);
        }
    // The favourite takes the places lost to rounding, or the whole table if all the weights are
    // 0. With no prototype at all, the table is filled with 0.
    while (n < drop_table_size)
        drop_table[n++] = favourite;
}
