#pragma once
// kelodrav_enemy_t: the base of everything the player shoots down, a model entity. Temporary: only
// what the world's movers, the colliders and the "game" script functions need of it exists yet: the
// scale of its model, hit points, flags and node lists, and a record of the damage it is given;
// death, weapons, spheres and the per-frame presentation come with the enemies.
#include <cstdint>
#include <vector>

#include "Render/model_entity.h"

class kelodrav_enemy_t : public model_t {
    KD_ENTITY_CLASS(kelodrav_enemy_t)
public:
    struct damage_call_t {
        float damage;
        bool silent;
        int32_t cause;
        int32_t kill_bits;
    };

    // Temporary: records the call.
    void apply_damage(float damage, bool silent, int32_t cause, int32_t kill_bits);

    // Reflected.
    float model_scale = 1.0f; // multiplies the model's axes and every sphere radius
    std::vector<damage_call_t> damage_calls;

    // ---- Flags, hit points, node lists, weapons and shield glow, as the "game" script functions and the
    // stage machinery read and drive them (least: the enemies fill them; the weapons are counted, not
    // started; the activation does only what the flags need)

    // Bits of enemy_flags, shared with the stage and the scripts.
    static constexpr uint16_t dead = 0x001;     // out of play: destroyed, escaped or deactivated
    static constexpr uint16_t inactive = 0x002; // stopped: no collision, not registered, turrets idle
    static constexpr uint16_t killed = 0x100;   // destroyed by damage

    // The full hit points of the difficulty being played: hp_easy, hp_normal, hp on hard and insane,
    // 1 without game data or on another difficulty.
    float hp_for_difficulty() const;

    uint16_t enemy_flags = 0;
    float current_hp = 0.0f;
    float flash = 0.0f;       // the hit flash, 1 at a hit, then decaying
    float shield_glow = 0.0f; // the shield's glow, 1 when a shield was just hit, then fading
    // Node indices of the own model: its turrets and their guns (barrels), at most four each.
    std::vector<uint32_t> turrets;
    std::vector<uint32_t> guns;

    // Reflected.
    float hp = 1.0f;        // hard and insane
    float hp_easy = 1.0f;
    float hp_normal = 1.0f;
    uint8_t automatic_turrets = 1; // turrets and guns aim by themselves

    // Flags and glow cleared, then the model's activation.
    void on_activated() override;
    // "start" (ignored when dead): the weapons start unless "weapon_start" is given false, and the
    // enemy is no longer inactive; "stop": the weapons stop and the enemy is inactive. Everything else
    // goes to the model.
    int handle_message(const stringhash& message, message_params_t* params) override;
    // Temporary: counted, and whether they run.
    void start_weapons();
    void stop_weapons();
    bool has_flag(uint16_t flag) const { return (enemy_flags & flag) != 0; }
    void set_flag(uint16_t flag, bool on) {
        enemy_flags = on ? uint16_t(enemy_flags | flag) : uint16_t(enemy_flags & ~flag);
    }

    int32_t weapon_starts = 0;
    int32_t weapon_stops = 0;
    bool weapons_running = false;

    // ---- Weapon points (least: the enemies fill them from their models; tests fill them by hand)

    // Where the enemy's bullet emitters fire from, as node indices of its model: entry 0 the root,
    // then the "weapon%02d" nodes in order, at most 20.
    static constexpr size_t max_weapon_points = 20;
    std::vector<uint32_t> weapon_points;
    // One of its emitters fired. Temporary: nothing happens yet; the muzzle effect and the shoot
    // animation come with the enemies.
    virtual void on_weapon_fired() {}
};
