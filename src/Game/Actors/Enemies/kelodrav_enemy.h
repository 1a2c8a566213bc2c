#pragma once
// kelodrav_enemy_t: the base of everything the player shoots down, a model entity. It has hit points by
// difficulty, hit spheres that take player fire and collision spheres that block it, on nodes of its own
// model or of a model it borrows (a damageable part of a larger model, `parent_model`), weapons (the
// bullet emitters below it), a death by cause (score, kill accounting, power-up drop, death explosion,
// camera shake, effects switched off) and its registration with the stage.
//
// kelodrav_enemy.cpp: properties, activation, deactivation, messages and weapons;
// kelodrav_enemy_damage.cpp: damage and death, the collision pass, damage from secondary weapons;
// kelodrav_enemy_presentation.cpp: the frame step every enemy runs (hit flash and shield glow, rotors,
// turrets and guns, the floating hp bar, the shooting animation and muzzle flash).
//
// A plain enemy takes its own model out of rendering and runs no collision pass: it is hurt through
// its colliders, secondary weapons, lasers and scripts. The kinds of enemy draw their model again and
// run the collision pass from their own update.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/sphere.h"
#include "Core/Math/vector.h"
#include "Game/World/RenderTriggers/render_constants.h"
#include "Render/model_entity.h"

class enemy_wave_t;

class kelodrav_enemy_t : public model_t {
    KD_ENTITY_CLASS(kelodrav_enemy_t)
public:
    static constexpr size_t max_weapon_points = 20;
    static constexpr size_t max_rotors = 20;
    static constexpr size_t max_turrets = 4;
    static constexpr size_t max_guns = 4;

    // Bits of enemy_flags, shared with the stage and the scripts.
    static constexpr uint16_t dead = 0x001;         // out of play: destroyed, escaped or deactivated
    static constexpr uint16_t inactive = 0x002;     // stopped: no collision, not registered, turrets idle
    static constexpr uint16_t seen = 0x004;         // the kinds of enemy set it once they have entered play
    static constexpr uint16_t colli_bullet = 0x008; // collision spheres absorb player fire
    static constexpr uint16_t hit_bullet = 0x010;   // hit spheres take damage from player fire
    static constexpr uint16_t colli_player = 0x020; // collision spheres touch player ships
    static constexpr uint16_t hit_player = 0x040;   // hit spheres touch player ships
    static constexpr uint16_t killed_by_message = 0x080;
    static constexpr uint16_t killed = 0x100;  // destroyed by damage
    static constexpr uint16_t counted = 0x200; // the stage has counted it as destroyed or escaped

    // How sphere contact with the ships is tested (collision_type), and whether the spheres also push
    // the ships out (colliders_are_excluders_too).
    enum sphere_space_t : int32_t { space_none = 0, space_3d = 1, space_2d = 2 };
    // mennyire_kell_a_hpbar: no bar; a bar; a bar and the flash node's highlight.
    enum hp_bar_mode_t : int32_t { hp_bar_none = 0, hp_bar_some = 1, hp_bar_full = 2 };
    // Kill causes of apply_damage.
    static constexpr int32_t cause_fire = 0;     // player fire, colliders, secondary weapons, body contact
    static constexpr int32_t cause_message = 1;  // "kill" without "add_time": no accounting, no score
    static constexpr int32_t cause_add_time = 2; // "kill" with "add_time": accounting and score only
    static constexpr int32_t cause_script = 7;   // script hit-point changes

    kelodrav_enemy_t() = default;
    // Member by member; what points into the models is bound again at the copy's activation.
    kelodrav_enemy_t(const kelodrav_enemy_t& other) = default;
    // Leaves the stage's registry when still in it.
    ~kelodrav_enemy_t() override;

    // Flags, spheres, weapons, rotors, turrets, guns, flash node and hit points from scratch; the own
    // model leaves rendering; the wave counts the enemy.
    void on_activated() override;
    // The frame step (kelodrav_enemy_presentation.cpp).
    void update() override;
    // Replaces the model's: the hp bar goes; an enemy still in play counts as escaped when it was seen;
    // it leaves the registry.
    void on_deactivated() override;
    // The legacy single sphere becomes the hit sphere of an enemy without any, once.
    void post_load() override;
    // "kill", "start", "stop", "colli_sphere" and "hit_sphere"; everything but "start" and "stop" also
    // goes to the model.
    int handle_message(const stringhash& message, message_params_t* params) override;

    // ---- Damage and death (kelodrav_enemy_damage.cpp)

    // Takes the damage; at 0 hit points or below the enemy dies by the cause. Nothing at 0 hit points.
    void apply_damage(float damage, bool silent, int32_t cause, int32_t kill_bits);
    // The full hit points of the difficulty being played: hp_easy, hp_normal, hp on hard and insane,
    // 1 without game data or on another difficulty.
    float hp_for_difficulty() const;
    // The collision pass: 2 when the enemy died during it, else 0. The kinds of enemy run it each frame.
    int32_t collide();
    // The first hit sphere whose playfield circle or square overlaps the circle or rectangle takes the
    // damage (not silent, cause 0); nothing while inactive or without hit_bullet.
    void damage_in_circle(const float2& centre, float radius, float damage, int32_t kill_bits);
    void damage_in_rect(const float2& min, const float2& max, float damage);
    // Leaves play unkilled: dead and inactive, counted as escaped, "deactivate_after_death" switched off.
    // Nothing once dead.
    void escape();

    // ---- Weapons

    // Every bullet emitter (exact class) of the subtree but those named "death_explosion", nested
    // enemies' subtrees left out.
    void start_weapons();
    void stop_weapons();
    // On insane only: the emitters named "death_explosion", by the same walk.
    void fire_death_explosion();
    // Every cloner named "explosion" in the subtree, by the same walk, is activated.
    void activate_explosions();
    // An emitter of this enemy fired: the shooting animation and the muzzle flash.
    virtual void on_weapon_fired();
    // The world matrix of the mount a weapon index fires from: weapon_points[min(index, count - 1)];
    // false (and nothing written) without mounts.
    bool weapon_point_matrix(int32_t weapon_index, float4x4& out);

    // ---- The frame step's parts (kelodrav_enemy_presentation.cpp)
    void update_shoot_animation();
    void update_hp_bar();
    void update_turrets();

    // The model whose nodes carry the spheres, weapon points and flash node: the lender's when one was
    // found at activation and is still there, else the own one.
    model_data_t& target_model();
    // The world matrix of a node of the target model: the root for an index outside it, the entity's
    // own when the model has no nodes.
    const float4x4& target_node_world(uint32_t node);

    bool has_flag(uint16_t flag) const { return (enemy_flags & flag) != 0; }
    void set_flag(uint16_t flag, bool on) {
        enemy_flags = on ? uint16_t(enemy_flags | flag) : uint16_t(enemy_flags & ~flag);
    }

    // Reflected.
    uint8_t type_ship = 0; // kill-statistics classes
    uint8_t type_stationary = 0;
    uint8_t type_flying = 0;
    float spawn_time = 99999.0f;
    float model_scale = 1.0f; // multiplies every sphere radius (and the model's axes where a mover places it)
    int32_t score = 100;
    float hp = 1.0f; // hard and insane
    float hp_easy = 1.0f;
    float hp_normal = 1.0f;
    float collision_damage = 0.0f;      // to a ship touching a sphere
    float collision_self_damage = 1.0f; // taken when a ship touches a hit sphere
    std::vector<sphere_t> hit_spheres;   // node space; player fire hurts
    std::vector<sphere_t> colli_spheres; // block fire and ships, take no damage
    std::vector<std::string> hit_sphere_objects; // node name per sphere; missing or empty: the root
    std::vector<std::string> colli_sphere_objects;
    int32_t colliders_are_excluders_too = space_none;
    float3 colli_center; // the legacy single sphere
    float colli_radius = 0.0f;
    int32_t collision_type = space_3d;
    uint8_t robbannyal_fel_ha_kilonek = 0; // the death blast hurts nearby ships
    float explosion_radius = 1.0f;
    float explosion_damage = 1.0f;
    float turret_min_angle = -3.14159265f;
    float turret_max_angle = 3.14159265f;
    float barrel_min_angle = -3.14159265f;
    float barrel_max_angle = 3.14159265f;
    std::string smoke_particle;
    float3 smoke_particle_pos;
    std::string parent_model; // a model entity of the stage whose nodes this enemy uses
    int32_t damage_index = 1; // number of the flash node "villog%02d" or "ep%02d"
    std::string explosion_particle; // kept and copied; nothing reads it
    uint8_t automatic_turrets = 1;
    int32_t mennyire_kell_a_hpbar = hp_bar_full;
    float3 hpbar_position_offset;
    uint8_t hpbar_relative_to_object_pivot = 0;
    float3 turret_look_at_position;
    uint8_t turret_look_at_player = 1;
    std::string muzzle_effect_name = "enemy_muzzle_small_01";
    uint8_t imbolyog = 0; // wobble of the kinds that fly
    float imbszorzo = 0.005f;
    float imbsmooth = 0.1f;
    int32_t rank_point = 10;
    uint8_t shits_powerup = 1;
    uint8_t hitratioba_kell_e = 1; // counts in the kill and escape statistics
    uint8_t colli_spheres_bullet = 1; // the initial sphere flags
    uint8_t colli_spheres_player = 1;
    uint8_t hit_spheres_bullet = 1;
    uint8_t hit_spheres_player = 1;
    stringhash bullet_hit_sound; // a non-fatal hit's sound; 0 for "enemy_hit"

    // ---- Run-time state

    // Saved with the rewind snapshots; only the stage update writes them.
    float current_hp = 0.0f;
    uint16_t enemy_flags = 0;

    int32_t registry_index = -1; // in the stage's enemy list
    entity_ref_t<enemy_wave_t> wave;
    entity_ref_t<model_t> lender; // the `parent_model` entity found at activation
    // Node indices: of the target model (weapon points, spheres, flash node) and of the own model
    // (rotors, turrets, guns).
    std::vector<uint32_t> weapon_points; // the root first, then "weapon01", "weapon02", ...
    std::vector<uint32_t> rotors;
    std::vector<uint32_t> turrets;
    std::vector<uint32_t> guns;
    std::vector<uint32_t> hit_sphere_nodes;
    std::vector<uint32_t> colli_sphere_nodes;
    int32_t flash_node = -1;

    // "object_marker" on the flash node's subtree, (1, 0, 0, flash) while drawn; "material_modifier"
    // on the own model's nodes. The nodes point at these lists; their owners take them back when the
    // enemy goes.
    constant_override_owner_t flash_constants;
    constant_override_owner_t model_constants;
    float flash = 0.0f;       // hit flash, decaying by player 0's enemy_flash.speed a second
    float shield_glow = 0.0f; // 1 when a shield or collision sphere took fire, decaying by 3.2 a second
    float turret_blend = 0.0f; // turret and gun smoothing, ramping to 0.05
    entity_ref_t<entity_t> hp_bar; // in the HUD's "dynamic_hp_bars"
    entity_ref_t<entity_t> hp_bar_template;
    float hp_bar_fade = 0.0f; // 2 after a hit: one second shown, one fading
    entity_ref_t<entity_t> muzzle_effect;
    float muzzle_cooldown = -1.0f;
    float shoot_anim_time = -1.0f; // -1: not playing
    float shoot_anim_length = 0.0f;

private:
    void collect_parts();
    void bind_spheres_to_nodes();
    void bind_flash_node();
    // The first entity of the subtree of that name in pre-order, the enemy included, with or without the
    // subtrees of nested enemies; null for none.
    entity_t* find_in_subtree(stringhash name, bool skip_nested_enemies);
    // Every entity of the subtree in pre-order, the enemy included, nested enemies' subtrees left out.
    template <class F>
    void for_each_own_entity(F f);
    // The emitters of that walk (exact class), named `name` when with_name, else not named so.
    template <class F>
    void for_each_weapon(stringhash name, bool with_name, F f);
    void destroy_hp_bar();
};
