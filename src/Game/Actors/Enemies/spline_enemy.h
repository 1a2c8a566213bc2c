#pragma once
// spline_enemy_t: an enemy that waits until the camera reaches it, then flies its own spline (positions
// and yaw, pitch, roll keys), in the camera's virtual 3D space or the world's, optionally hugging the
// ground below it or bobbing on the ocean. It is vulnerable only between two spline times; at the
// spline's end it escapes, optionally blowing up against nearby ships.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/World/CameraTriggers/natural_spline.h"

class spline_enemy_t : public kelodrav_enemy_t {
    KD_ENTITY_CLASS(spline_enemy_t)
public:
    enum : uint8_t { spline_waiting = 0, spline_flying = 1, spline_finishing = 4, spline_finished = 5 };

    // Five keys, a square with turns, until the document sets its own.
    spline_enemy_t();

    // The enemy's activation, its front rotors hidden, waiting at the spline's start; flying at once for
    // a spawn time of -1.
    void on_activated() override;
    void update() override;
    // The own model leaves rendering, then the enemy's deactivation.
    void on_deactivated() override;

    // Places the model and the entity from spline_pos and spline_rot.
    void apply_pose();

    // Reflected.
    natural_spline_t natural_spline;
    uint8_t constant_velocity = 0; // spline_speed is world units a second instead of spline time
    float screen_enter_time = 0.0f; // vulnerable strictly between these spline times
    float screen_leave_time = 0.0f;
    uint8_t robbannyal_fel_a_vegen = 0; // blow up at the spline's end
    float spline_speed = 1.0f;
    uint8_t camera_relative = 1;
    uint8_t move_on_ground = 0;
    // Accepted and kept; nothing reads them.
    color4f flash_color{0.5f, 0.5f, 0.5f, 1.0f};
    float rotor_speed = 6.2831853f;
    uint8_t leeshete = 1;
    float afterlife_gravity = 5.5f;
    float afterlife_linear_drag = 1.0f;
    float afterlife_angular_drag = 5.0f;
    float afterlife_span_min = 1.0f;
    float afterlife_span_max = 2.0f;

    // Run-time; only the stage update writes them.
    uint8_t spline_state = spline_waiting;
    float spline_time = 0.0f;
    bool pose_applied = false; // the pose was set this frame
    float3 spline_pos;         // virtual 3D when camera_relative, else world
    float3 spline_rot;         // degrees: yaw, pitch, roll
    float3 ground_up{0, 1, 0}; // smoothed ground normal
    float3 wobble_up{0, 1, 0}; // smoothed ocean normal: the up axis while bobbing

private:
    void fly();
    void sample_spline();
};
