#pragma once
// kdr_trigger_t: the base of every stage trigger. A trigger fires once when the main camera's path time
// passes its own "path_time", or when player 0's ship flies through its plane ("player_triggered"), or
// when it is sent "trigger"; firing may wait for a delay of scaled stage time. On activation it checks
// that it belongs to the game mode being played and switches itself (and its children) off when not.
// Concrete triggers override fire.
//
// kdr_keyframe_trigger_t: a trigger that is also a keyframe; the stage lists the keyframes of each
// class by path time and, every frame, asks the one before the camera to apply the blend with the
// one after it.
#include <cstddef>
#include <cstdint>

#include "Core/Math/matrix.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

// "type": which game modes a trigger belongs to.
enum trigger_type_t : int32_t {
    trigger_type_story = 0,
    trigger_type_arcade = 1,
    trigger_type_both = 2,
    trigger_type_boss_attack_only = 3,
};
// "narration_type": the story route a story trigger belongs to.
enum trigger_narration_t : int32_t {
    trigger_narration_normal = 0,
    trigger_narration_alternative = 1,
    trigger_narration_both = 2,
};

// The mode filter: story triggers pass in story mode on their route ((route + 1) AND (narration + 1)
// not 0), arcade triggers outside story mode, "both" always, boss-attack-only ones during boss training.
bool trigger_mode_passes(int32_t type, int32_t narration_type, bool story, int32_t route, bool boss_training);
// The same for the run being played (the global game data's mode, route and boss).
bool trigger_mode_passes(int32_t type, int32_t narration_type);

// Whether the step from a to b crosses the plane z = 0 of the matrix's local space (rows X, Y, Z and
// translation, any lengths) strictly, within 20 local units of its origin in x and in y. A step that
// only touches the plane does not cross it.
bool crosses_trigger_plane(const float4x4& m, const float3& a, const float3& b);

// The stage's scaled frame time; 0 without a stage.
float stage_scaled_dt();

// What the rewind records of a trigger, one run in this order. It changes only inside the stage update
// (the tree's update and the messages sent from it), so a snapshot taken on a worker while the main
// thread renders reads a settled copy.
struct kdr_trigger_run_t {
    float countdown = 0.0f;    // seconds of scaled stage time until a pending fire
    uint8_t delay_pending = 0; // a fire waits for the countdown
    uint8_t fired = 0;         // fired, and does not fire again until re-armed
};
static_assert(offsetof(kdr_trigger_run_t, delay_pending) == 4 && offsetof(kdr_trigger_run_t, fired) == 5);

class kdr_trigger_t : public entity_t {
    KD_ENTITY_CLASS(kdr_trigger_t)
public:
    // Arms the trigger, or switches it off with its children when the mode filter fails.
    void on_activated() override;
    // A pending delay counts down, else the condition is tested.
    void update() override;
    // "trigger" (optional "delay", int or float) fires at once or arms the delay; every other message
    // goes to the entity's own handling.
    int handle_message(const stringhash& message, message_params_t* params) override;
    // The class's effect.
    virtual void fire() {}

    bool mode_passes() const { return trigger_mode_passes(type, narration_type); }
    // Camera mode: the camera's last step reached "path_time" (both ways, ends included). Player mode:
    // player 0's last step crossed the trigger's plane. False without a camera or a player 0.
    bool condition_holds();

    // Reflected.
    int32_t type = trigger_type_both;
    int32_t narration_type = trigger_narration_both;
    float path_time = -1.0f;
    uint8_t player_triggered = 0;
    uint8_t trigger_on_activate = 0;
    float delay = 0.0f; // seconds of scaled stage time

    kdr_trigger_run_t run;

protected:
    // After a delayed fire a trigger without children, and without a new delay, switches itself off,
    // unless its class keeps running after firing.
    bool deactivate_after_delayed_fire = true;
};

class kdr_keyframe_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_keyframe_trigger_t)
public:
    // Sets the effect to the blend of two keyframes of this class with weight t in [0, 1] (0 gives from).
    virtual void apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) {
        (void)from, (void)to, (void)t;
    }
};

// Where a path time falls among n >= 1 keyframe times sorted ascending: prev and next, the keyframes
// before and after it (the same one before the first, past the last and on an exact key of equal
// neighbours), and the smoothed weight of next, (3 - 2u) u^2 for the share u of the way between them.
struct keyframe_pick_t {
    int32_t prev = 0;
    int32_t next = 0;
    float weight = 0.0f;
};
keyframe_pick_t pick_keyframes(const float* times, int32_t n, float path_time);
