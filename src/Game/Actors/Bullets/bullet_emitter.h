#pragma once
// kdr_bullet_emitter_t: runs a bullet pattern from a point on its owner, an enemy's weapon point or a gun
// of the player ship, which switch it on and off. The pattern runs on the emitter's own record, placed
// at the mount every frame; its fire actions put bullets into the stage's enemy pool, or the player pool
// for a player emitter. The pattern starts `time` seconds of stage time after activation, and the
// emitter switches itself off once the pattern ends.
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/Actors/Bullets/bullet.h"

class kdr_bullet_action_t;
class kelodrav_enemy_t;

class kdr_bullet_emitter_t : public entity_t {
    KD_ENTITY_CLASS(kdr_bullet_emitter_t)
public:
    // The pattern (a first child that is a container, else the stage's action named `bullet_pattern`),
    // bound to the record with the emitter as owner and the stage's pool of its side; the start is
    // scheduled `time` seconds of stage time from now.
    void on_activated() override;
    // Places the record at the mount, starts the pattern when its time has come and steps it (dt 1 for a
    // player emitter, the stage's world time scale otherwise); deactivates once the pattern has ended.
    void update() override;
    // Activates now, when the parent is active (used by enemies).
    void start();
    void stop();

    // The nearest enemy above the emitter, or null.
    kelodrav_enemy_t* owning_enemy() const;

    // The source the pattern fires from. Its pool is bound afresh from the stage's controller every
    // frame, and its action is dropped when the pattern, or a part of it that runs, has gone.
    kdr_bullet_t record;
    float start_time = 0.0f; // stage time at which the pattern starts
    int32_t run_state = 0;   // 0 waiting, 1 running, other values stopped
    // Written by the ship right after it switches the gun on: its aim direction. At exactly 0 the
    // direction snaps to the nearest quarter turn (the ship turns the gun's node itself).
    float aim_angle = 0.0f;

    // Reflected.
    float time = 0.0f;        // seconds of stage time from activation to the pattern's start
    int32_t weapon_index = 0; // the enemy's weapon point to fire from; 0 (or below) the emitter itself
    stringhash bullet_pattern = name_hash("PUNCI 1");
    uint8_t player_emitter = 0;
    int32_t player_index = 0; // kept and copied; the bullets do not read it

private:
    // The record's pool of the emitter's side, from the stage's controller (null without one).
    void bind_pool();
    // pos, prev_pos and direction from the mount.
    void place_record();
};
