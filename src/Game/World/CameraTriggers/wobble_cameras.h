#pragma once
// The wobble cameras give the view a living, hand-held feel. While active, each puts a random rotation
// into its own local matrix, hands its world matrix (the parent's transform turned by it) to the engine
// as the view, and replays the main camera's shake on it unless the main camera is its parent (whose
// world matrix already carries the shake). Entities update in tree order, so the later one's view wins.
//
// kdr_handycam_t drifts through random yaw, pitch and roll targets on Catmull-Rom curves, calm while
// play is active and livelier in cut-scenes, blending between the two. kdr_game_camera_t is a damped
// spring on yaw and pitch kicked at random intervals; a message changes its parameters.
#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

// Angles in radians; speeds in new random targets per second.
struct handycam_params_t {
    float yaw_range = 0.034906585f; // 2 degrees
    float pitch_range = 0.034906585f;
    float roll_range = 0.034906585f;
    float yaw_speed = 1.0f;
    float pitch_speed = 1.0f;
    float roll_speed = 1.0f;
};

// What the rewind snapshots record, one run in this order: per axis (yaw, pitch, roll) the four
// samples of its curve (s-1, s0, s1, s2); the phase of each axis; the speeds and ranges in use.
struct handycam_state_t {
    float samples[3][4] = {};
    float phase[3] = {};
    float speed[3] = {};
    float range[3] = {};
};
static_assert(sizeof(handycam_state_t) == 84);

class kdr_handycam_t : public entity_t {
    KD_ENTITY_CLASS(kdr_handycam_t)
public:
    void on_activated() override;
    void update() override;

    // Reflected.
    handycam_params_t ingame;   // while play is active
    handycam_params_t cutscene; // otherwise
    uint8_t smooth = 0;         // each new sample is averaged with the one before it
    float blend_time = 1.0f;    // seconds to blend between the two sets; 0 or less: at once

    handycam_state_t state;

private:
    float draw(float range, float before) const;
};

struct game_camera_params_t {
    float pull_back_force = 1.0f; // spring constant toward 0
    float speed_damp = 0.0f;      // applied to the angular velocities every step
    float force_damp = 1.0f;      // applied to the kick forces every step
    float2 instability{0, 0};     // range of one kick
    float2 jostling_frequency{1000, 1000}; // range of the time between kicks, seconds
};

// What the rewind snapshots record, one run in this order.
struct game_camera_state_t {
    float yaw = 0.0f, pitch = 0.0f;
    float yaw_force = 0.0f, pitch_force = 0.0f;
    float yaw_velocity = 0.0f, pitch_velocity = 0.0f;
    float time_to_kick = 0.0f;
};
static_assert(sizeof(game_camera_state_t) == 28);

class kdr_game_camera_t : public entity_t {
    KD_ENTITY_CLASS(kdr_game_camera_t)
public:
    void on_activated() override;
    void update() override;
    // "change_handycam_params": "original" given as a bool resets the working parameters to the
    // properties when true and changes nothing when false; otherwise each of "pull_back_force",
    // "speed_damp", "force_damp", "instability" and "jostling_frequency" that is given replaces its
    // working value. Then the entity's own handling.
    int handle_message(const stringhash& message, message_params_t* params) override;

    game_camera_params_t handycam_params; // reflected, as loaded
    game_camera_params_t params;          // in use
    game_camera_state_t state;
};

// Rebuilds the entity's world matrix with the rotation in its local matrix (the translation stays), hands
// it to the engine as the view and replays the current camera's shake on that view unless the current
// camera is the entity's parent.
void wobble_camera_set_view(entity_t& e, const float4x4& rotation);
