#pragma once
// kdr_bullet_t: one bullet, enemy or player, a plain record kept by value in a pool. Angles are radians,
// 0 along +x and growing toward +y; positions are playfield units; "per frame" means per step of dt 1.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Core/Math/vector.h"
#include "Core/entity.h"

class kdr_bullet_action_t;
class kdr_bullet_descriptor_t;
class kdr_bullet_system_t;
class kdr_tracer_t;
class kelodrav_camera_t;

// An action a frame runs, as a pointer with the action's id beside it: the rewind's snapshots keep the
// id, which a rebuilt clone's action takes back, so the record finds the action again without reading
// the pointer (the action may have been deleted since).
struct kdr_action_link_t {
    kdr_action_link_t() = default;
    kdr_action_link_t(const kdr_bullet_action_t* action) { *this = action; }
    kdr_action_link_t& operator=(const kdr_bullet_action_t* action);
    operator const kdr_bullet_action_t*() const { return ptr; }
    const kdr_bullet_action_t* operator->() const { return ptr; }

    const kdr_bullet_action_t* ptr = nullptr;
    uint32_t id = 0;
};

// One frame of a bullet's action stack: a container runs in the frame at its depth, a leaf uses the
// counters of the frame of the container that runs it.
struct kdr_bullet_action_frame_t {
    int16_t repeat = 0;       // rounds left of a container
    int16_t wait = 0;         // thirds of a frame left of a wait
    int16_t acceleration = 0; // steps left of an acceleration
    uint8_t pending = 0;      // the child is chosen but not started yet: the step that resumes starts it
    kdr_action_link_t child;  // the container's current child
};

// The pattern a record runs. Actions are entities of a document, and a tree, or a part of one, can be
// deleted while records still run it; so the record holds the pattern's root by id beside the pointer,
// and before it runs the pattern again after any action was deleted it checks the root in the id map
// and each part it runs by its place under the root (kdr_bullet_t::live_action). Plain bytes, so the
// records stay trivially copyable.
struct kdr_held_action_t {
    kdr_held_action_t() = default;
    // As a pointer: records take and compare their actions as pointers.
    kdr_held_action_t(const kdr_bullet_action_t* action) { *this = action; }
    kdr_held_action_t& operator=(const kdr_bullet_action_t* action);
    operator const kdr_bullet_action_t*() const { return ptr; }
    const kdr_bullet_action_t* operator->() const { return ptr; }

    // The id first: a record keeps it on its first line, which the rewind's save reads, and the
    // pointer, which a restore finds again by the id, on its second.
    uint32_t id = 0;
    uint32_t checked = 0; // the count of deleted actions when the pointers were last known good
    const kdr_bullet_action_t* ptr = nullptr;
};

// The bullet actions deleted so far; a record checks its pattern again whenever the count has moved.
inline uint32_t kdr_bullet_actions_deleted = 0;

// Records are copied by value (appending, removal by moving the last record in, the rewind's copies of
// the pools on a worker while the frame draws), so they own nothing and stay trivially copyable: the
// descriptor, pool and tracer are borrowed from the bullet controller that owns the pools, while the
// pattern and the emitter that fired the bullet are held by id, since either can go while its bullets
// fly. Only the stage update writes records; drawing reads them.
struct alignas(64) kdr_bullet_t {
    // Members are ordered by use: what every pass reads of every bullet (the step, the checks after
    // it, the draw) fills the record's first two cache lines (records start on a line); what the
    // rewind's save reads of a bullet that runs no pattern and has no ribbon is the first line alone.
    // The pool, the pattern's state, the anchor and the interpolations, which most bullets never
    // touch, come after them.

    // ---- The run the rewind copies as one block, the first line: prev_pos through the action's id
    // and check (saved_run_begin, saved_run_size below). The action's pointer, on the second line,
    // is not saved: a restore finds the action again by its id.
    float2 prev_pos; // before the last step
    float2 pos;
    float direction = 0.0f;
    float speed = 0.0f; // playfield units per frame
    const kdr_bullet_descriptor_t* descriptor = nullptr;
    float anim_time = 0.0f;       // sprite frames, 0 <= anim_time < tile count
    float damage = 0.0f;          // the descriptor's damage when fired
    entity_ref_t<entity_t> owner; // the emitter whose pattern fired it, copied to what it fires
    int8_t hits_left = 0;  // hits a player bullet takes before it dies (the descriptor's hp)
    uint8_t reflected = 0; // an enemy bullet turned into a player bullet
    int8_t depth = 0;      // the innermost running action frame, 0 when idle
    uint8_t vanish = 0;    // 0 alive, 1 dead (the next pass removes it), 2 to 30 fading out
    uint8_t speed_lerp_on = 0;
    uint8_t direction_lerp_on = 0;
    uint8_t traced = 0; // 1 while tracer is set (set_tracer): the save reads the tracer's line only then
    kdr_held_action_t action; // normally a container; null once the pattern ends
    // ---- End of the run, within the action: its pointer begins the second line.

    kdr_tracer_t* tracer = nullptr; // the ribbon that follows the bullet, or null; taken lazily
    // The double cosine and sine of turned_to, kept true to it by whoever writes them: most bullets
    // keep their direction, and the step then reuses the pair instead of computing it again.
    float turned_to = 0.0f;
    double turn_cos = 1.0, turn_sin = 0.0;
    float3 prev_world, world; // of the effective previous and current positions, made by every pass

    kdr_bullet_system_t* pool = nullptr; // where this record's fire actions append: the pool holding it
    // Of the last bullet this record fired: read and written by its pattern's actions alone, so a
    // record of a pool, which takes its one pattern when fired, needs them only while it runs; a
    // record outside the pools (an emitter's) keeps them for the next pattern bound to it.
    float last_direction = 0.0f;
    float last_speed = 0.1f;
    kdr_bullet_action_frame_t frames[5];
    float3 anchor; // the world point an anchored bullet is bound to (saved with a `_3d` descriptor)
    // Saved each while its interpolation runs.
    float speed_from = 0.0f, speed_to = 0.0f, speed_elapsed = 0.0f, speed_duration = 0.0f;
    float direction_from = 0.0f, direction_to = 0.0f, direction_elapsed = 0.0f, direction_duration = 0.0f;

    // No tracer, owner, action or descriptor, anim_time, depth and vanish 0, both interpolations off,
    // not reflected, last direction 0 and last speed 0.1; the other fields stay as they are.
    void init();
    // One step of dt frames: the action, the fade, the interpolations, the move, the tracer's point.
    void step(float dt);
    // The ribbon, or none, with the flag beside it.
    void set_tracer(kdr_tracer_t* t) {
        tracer = t;
        traced = t ? 1 : 0;
    }
    // Makes the action the record's pattern from its start (which the caller makes): the stack empty.
    void bind_action(const kdr_bullet_action_t* a);
    // The action, or null once it ends; null too, and dropped with the stack, when the pattern's root
    // or a part it runs has been deleted.
    const kdr_bullet_action_t* live_action() {
        if (action.ptr && action.checked != kdr_bullet_actions_deleted)
            check_action();
        return action.ptr;
    }

    // Its descriptor's `_3d` flag: the bullet stays with a world point while the playfield scrolls.
    bool anchored() const;
    // Where the bullet is: pos, plus for an anchored bullet the x and y of its anchor in the camera's
    // current virtual 3D space (pos alone without a camera).
    float2 effective_position(const kelodrav_camera_t* camera) const {
        return descriptor ? anchored_position(camera) : pos;
    }
    // The offset an anchored bullet's anchor adds to pos (0 for other bullets or without a camera).
    float2 anchor_offset(const kelodrav_camera_t* camera) const;

private:
    float2 anchored_position(const kelodrav_camera_t* camera) const;
    void check_action();
};

static_assert(std::is_trivially_copyable_v<kdr_bullet_t>, "pools and snapshots copy records as bytes");
static_assert(std::is_standard_layout_v<kdr_bullet_t>, "the saved run is addressed by member offsets");

// The contiguous run of members the rewind copies with one block copy: the first line, through the
// action's id and check.
inline constexpr size_t kdr_bullet_saved_run_begin = offsetof(kdr_bullet_t, prev_pos);
inline constexpr size_t kdr_bullet_saved_run_size =
    offsetof(kdr_bullet_t, action) + offsetof(kdr_held_action_t, ptr) - kdr_bullet_saved_run_begin;
static_assert(offsetof(kdr_held_action_t, id) < offsetof(kdr_held_action_t, ptr) &&
                  offsetof(kdr_held_action_t, checked) < offsetof(kdr_held_action_t, ptr),
              "the run takes the action's id and check, and leaves its pointer");
static_assert(kdr_bullet_saved_run_begin + kdr_bullet_saved_run_size <= 64,
              "the saved run is the first line: the save of a bullet without pattern or ribbon reads no other");
static_assert(offsetof(kdr_bullet_t, tracer) >= kdr_bullet_saved_run_begin + kdr_bullet_saved_run_size &&
                  offsetof(kdr_bullet_t, last_direction) >= kdr_bullet_saved_run_begin + kdr_bullet_saved_run_size,
              "the ribbon and the pattern's state are saved apart, as the run's flag and action id say");
static_assert(offsetof(kdr_bullet_t, world) + sizeof(float3) <= 128, "the pass's members fill two lines");
