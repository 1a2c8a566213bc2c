#pragma once
// kelodrav_enemy_t: the base of everything the player shoots down. Temporary: only what the colliders
// need of it exists yet, a model that records the damage it is given; hit points, death and the rest
// come with the enemies.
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

    float model_scale = 1.0f; // multiplies every hit and collision sphere radius
    std::vector<damage_call_t> damage_calls;

    // ---- Flags, weapons and shield glow, as the stage machinery drives them (least: the weapons are
    // counted, not started; the enemy's activation does only what the flags need)

    // Bits of enemy_flags, shared with the stage and the scripts.
    static constexpr uint16_t dead = 0x001;     // out of play: destroyed, escaped or deactivated
    static constexpr uint16_t inactive = 0x002; // stopped: no collision, not registered, turrets idle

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

    uint16_t enemy_flags = 0;
    float shield_glow = 0.0f; // the shield's glow, 1 when a shield was just hit, then fading
    int32_t weapon_starts = 0;
    int32_t weapon_stops = 0;
    bool weapons_running = false;
};
