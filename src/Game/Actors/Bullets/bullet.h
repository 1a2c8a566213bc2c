#pragma once
// kdr_bullet_t: one bullet, enemy or player, a plain record kept by value in a pool. Temporary: the
// record and where a bullet lies exist; moving, the pattern actions and drawing come with the bullet
// engine. Angles are radians, 0 along +x and growing toward +y; positions are playfield units.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Core/entity.h"

class kdr_bullet_action_t;
class kdr_bullet_descriptor_t;
class kdr_bullet_system_t;
class kdr_tracer_t;
class kelodrav_camera_t;

// One frame of a bullet's action stack.
struct kdr_bullet_action_frame_t {
    int16_t repeat = 0;
    int16_t wait = 0;
    int16_t acceleration = 0;
    const kdr_bullet_action_t* child = nullptr;
};

// Records are copied by value (appending, removal by moving the last record in, rewind snapshots), so
// they own nothing: the descriptor, action, pool and tracer belong to the bullet controller that owns the
// pools, and the emitter that fired the bullet is held by id, since it can go while its bullets fly.
struct kdr_bullet_t {
    kdr_tracer_t* tracer = nullptr; // the ribbon that follows the bullet, or null
    entity_ref_t<entity_t> owner;   // the emitter whose pattern fired it
    float2 prev_pos;                // before the last step
    float2 pos;
    float direction = 0.0f;
    float speed = 0.0f; // playfield units per frame
    const kdr_bullet_action_t* action = nullptr;
    const kdr_bullet_descriptor_t* descriptor = nullptr;
    float anim_time = 0.0f;
    float damage = 0.0f;
    kdr_bullet_action_frame_t frames[5];
    kdr_bullet_system_t* pool = nullptr; // the pool the bullet's own fire actions append to
    float last_direction = 0.0f;
    float last_speed = 0.1f;
    int8_t hits_left = 0;
    uint8_t reflected = 0; // an enemy bullet turned into a player bullet
    int8_t depth = 0;
    uint8_t vanish = 0; // 0 alive, 1 dead, 2 to 30 fading out
    uint8_t speed_lerp_on = 0;
    uint8_t direction_lerp_on = 0;
    float3 anchor; // the world point an anchored bullet is bound to
    float speed_from = 0.0f, speed_to = 0.0f, speed_elapsed = 0.0f, speed_duration = 0.0f;
    float direction_from = 0.0f, direction_to = 0.0f, direction_elapsed = 0.0f, direction_duration = 0.0f;
    float3 prev_world, world;

    // Its descriptor's `_3d` flag: the bullet stays with a world point while the playfield scrolls.
    bool anchored() const;
    // Where the bullet is: pos, plus for an anchored bullet the x and y of its anchor in the camera's
    // current virtual 3D space (pos alone without a camera).
    float2 effective_position(const kelodrav_camera_t* camera) const {
        return descriptor ? anchored_position(camera) : pos;
    }

private:
    float2 anchored_position(const kelodrav_camera_t* camera) const;
};
