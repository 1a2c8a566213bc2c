#pragma once
// kdr_path_mover_t moves its parent (an enemy or another model, usually) along a path entity once the
// main camera has passed a given path time: at a fixed rate of path time or at a constant world speed,
// turned by the path's rotation keys or along its direction, optionally trailing the path position by
// a distance, and switching to another path with a smooth blend. kdr_transarctica_t works the other
// way round: it paces the main camera's target speed so the camera keeps a chosen distance behind a
// path mover (a train the player follows).
//
// Their run-time fields change only inside the stage update (the rewind copies them on a worker while
// the main thread renders).
#include <cstdint>
#include <vector>

#include "Core/Math/matrix.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/Actors/Paths/path_entity.h"

class kdr_path_mover_t : public entity_t {
    KD_ENTITY_CLASS(kdr_path_mover_t)
public:
    // Path A is the container's first child when that is a path; then one update runs at once.
    void on_activated() override;
    // Nothing while there is no path A or the camera has not passed "spawn_time": advances both paths,
    // finishes or runs the blend, and places the parent (and its model's root node).
    void update() override;
    // "change path" ("path name", "path loop", "blend time"), "change speed" ("speed") and
    // "change pathpos" ("pathpos"); a message without what it needs changes nothing. Every message
    // then goes to the entity as well.
    int handle_message(const stringhash& message, message_params_t* params) override;

    // The pose the mover gives its parent now: yaw, pitch and roll (radians) and the position.
    void pose(float3& angles, float3& position) const;

    // Saved, in this order.
    float path_a_time = 0.0f;
    float path_b_time = 0.0f;
    entity_ref_t<qor_path_t> path_a; // the current path
    entity_ref_t<qor_path_t> path_b; // the path being blended in
    float blend_timer = 1.0f;
    uint8_t looped_a = 0;
    uint8_t looped_b = 0;
    float blend_duration = 1.0f;
    float working_velocity = 50.0f; // world units per second, "constant_velocity" until "change speed"

    entity_ref_t<entity_t> container; // where "change path" looks for paths

    // Reflected.
    float speed = 1.0f;          // path time per second of scaled stage time
    float spawn_time = 9999.0f;  // the camera's path time after which the mover runs
    uint8_t looped = 0;
    float offset_dist = 0.0f;    // world units behind the path position
    float start_pos = 0.0f;      // path time at activation
    uint8_t elore_ajjon = 0;     // turned along the path's direction instead of by its rotation keys
    uint8_t has_constant_velocity = 0;
    float constant_velocity = 50.0f;
    stringhash path_container;   // the entity whose first child is the path; 0 for the mover itself
};

class kdr_transarctica_t : public entity_t {
    KD_ENTITY_CLASS(kdr_transarctica_t)
public:
    // Inactive pacing; the mover is the stage's first entity named "path_mover" that is a path mover.
    void on_activated() override;
    // While pacing: one "accel" step of the camera's target speed toward keeping the chosen distance
    // behind the mover, within "max_velocity_diff" of the mover's "constant_velocity" (overshooting by
    // at most one step), whatever the frame time.
    void update() override;
    // "kovesd a vonatot" with "train index" (truncated; below 0 reads 0) chooses the distance and starts
    // the pacing from the camera's target speed at that moment; it goes no further. Without "train
    // index" the message goes to the entity, as every other does.
    int handle_message(const stringhash& message, message_params_t* params) override;

    // Saved, in this order.
    uint8_t active = 0;
    int32_t distance_index = 0;
    float speed_offset = 0.0f;
    float base_speed = 0.0f;

    entity_ref_t<kdr_path_mover_t> mover;

    // Reflected.
    std::vector<float> dist_list; // distances along the mover's path to keep behind it
    stringhash path_mover;
    float accel = 1.0f;           // change of the target speed per frame
    float max_velocity_diff = 30.0f;
};
