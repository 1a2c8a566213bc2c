#pragma once
// The main camera. It rides its "path" at a constant world speed and makes, every frame, the engine's
// view matrix, the "virtual3d" space in which one unit is one playfield unit on the focus plane, and
// the perspective projection between the world or virtual3d space and the 21 x 9 playfield that every
// actor converts through. Four blended channels (speed, vertical and horizontal playfield size, game
// speed) follow camera triggers with a cosine ease; a shake turns the view for a while. One camera is
// current at a time.
#include <cmath>
#include <cstdint>

#include "Core/Math/matrix.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/World/CameraTriggers/natural_spline.h"
#include "Render/game_link.h"

class camera_trigger_t;

// The playfield: 21 by 9 units around the vanishing point.
constexpr float playfield_half_width = 10.5f;
constexpr float playfield_half_height = 4.5f;
constexpr float playfield_aspect = 2.3333333f; // 21 / 9

// The blended channels, in the order of their blend arrays.
enum camera_channel_t : int { camera_speed = 0, camera_vertical_size = 1, camera_horizontal_size = 2, camera_game_speed = 3 };

// What the rewind snapshots record of the camera, one run in this order. It changes only inside the
// stage update, so a snapshot taken on a worker while the main thread renders reads a settled copy.
struct camera_path_state_t {
    float previous_path_time = 0.0f;
    float path_time = 0.0f; // the camera's place along its track, the parameter of "path"
    float speed = 0.0f;     // world units per second
    float vertical_size_multiplier = 1.0f;
    float horizontal_size_multiplier = 1.0f;
    // Per channel: the blend's duration, time into it, target and start value.
    float blend_duration[4] = {};
    float blend_timer[4] = {};
    float blend_target[4] = {};
    float blend_start[4] = {};
    float3 path_offset;     // x along the horizontal forward direction, y up, z sideways
    float3 rotation_offset; // yaw, pitch, roll in radians, added to the "camera_keys" rotation
};
static_assert(sizeof(camera_path_state_t) == 108);

// The camera holds the virtual screen the renderer's screen-space particles follow (virtual3d_to_world_matrix
// V and world_to_virtual3d_matrix W, the inverse of V) as its base, and publishes it while it is current.
class kelodrav_camera_t : public entity_t, public virtual_screen_t {
    KD_ENTITY_CLASS(kelodrav_camera_t)
public:
    // Becomes the current camera when there is none.
    kelodrav_camera_t();
    // Copies every property and run-time value.
    kelodrav_camera_t(const kelodrav_camera_t& other);
    // No longer the current camera.
    ~kelodrav_camera_t() override;

    // Becomes the current camera and starts its track from path time 0 at the speed "vel".
    void on_activated() override;
    void update() override;
    // "path offset" ("x", "y", "z") and "path rotoffset" ("yaw", "pitch", "roll"), each only with all
    // three parameters; then the entity's own handling.
    int handle_message(const stringhash& message, message_params_t* params) override;

    // Conversions: V and W the virtual3d-to-world matrix and its inverse (row vectors, p' = p x M).
    float3 virtual3d_to_world(const float3& v) const;
    float3 world_to_virtual3d(const float3& p) const;
    // The perspective divide about the vanishing point; the view position lies at v.z = -F.
    float2 virtual3d_to_playfield(const float3& v) const;
    float2 world_to_playfield(const float3& p) const;
    // The point on the focus plane.
    float3 playfield_to_world(const float2& q) const;
    // A world size at p in playfield units, from the engine's view matrix as it is at the call; 0 where
    // that is not a finite number (p at the eye's depth).
    float world_size_to_playfield(const float3& p, float size) const;
    // |x - vx| < 10.5 and |y - vy| < 4.5 m around the vanishing point, m = 1 when strict, else 1.2.
    // Inline: the bullet pools ask it for every bullet.
    bool is_playfield_point_visible(const float2& q, bool strict) const {
        const float m = strict ? 1.0f : 1.2f;
        return std::fabs(q.x - vanishing_point.x) < playfield_half_width &&
               std::fabs(q.y - vanishing_point.y) < m * playfield_half_height;
    }
    bool is_world_point_visible(const float3& p, bool strict) const;
    bool is_virtual3d_point_visible(const float3& v) const; // never strict
    // Bit 0: outside horizontally; bit 1: outside the strict vertical range.
    uint32_t world_point_outside_flags(const float3& p) const;

    // Unless the stage is rewinding: the shake takes these values and at least this much time.
    void start_default_shake();
    void start_shake(float duration, float amplitude, float frequency);
    // Every channel whose new value is above -9998 blends from where it is to it over the trigger's time.
    void apply_camera_trigger(const camera_trigger_t& trigger);
    // Rebuilds the lens, the axes, V, W and the view (panned and shaken) from the path time.
    void update_view();
    // Sets V and W (its general inverse) together, as a fixed mapping.
    void set_virtual3d_to_world(const float4x4& v);

    // The shake's yaw and pitch for its current time left; false (and no angles) when it is not
    // shaking the view: no time left or shake disabled.
    bool shake_angles(float& yaw, float& pitch) const;
    float channel(int c) const;

    // Reflected.
    natural_spline_t path;        // the track; the eye point is its position plus the world offset
    natural_spline_t camera_keys; // position.x: camera distance; rotation: yaw, pitch, roll in degrees
    natural_spline_t player_keys; // the ships' orientation along the track
    float fov = 1.0471976f;       // vertical, radians (60 degrees)
    float vel = 100.0f;
    float stereo_eye_separation = 0.8f;
    float stereo_focus_distance = 40.0f;
    float shake_freq = 30.0f;
    float shake_amp = 0.02f;
    float shake_time = 1.0f; // also the normaliser of the shake's decay
    float3 default_offset;

    camera_path_state_t state;
    float game_speed = 1.0f; // the stage's time-scale source

    float3 path_point;            // "path" at the path time
    float3 world_offset;          // the path offset turned into world axes
    float camera_distance = 0.0f; // eye point to view position
    float2 vanishing_offset;      // pan that follows player 0, in camera distances
    float2 vanishing_point;       // vanishing_offset x F, playfield units
    float tan_half_fov = 0.0f;
    float focal_factor = 0.0f;
    float focus_distance = 0.0f; // F: the view position's distance from the focus plane, virtual3d units
    float virtual3d_scale = 0.0f; // world units per virtual3d unit
    // The horizontal frame of the path; a tangent without a horizontal part keeps the previous one.
    float3 forward{1, 0, 0}, up{0, 1, 0}, side{0, 0, 1};
    float4x4 path_frame = float4x4::identity_matrix(); // rows forward, up, side, unpanned view position
    float4x4 view = float4x4::identity_matrix();       // as handed to the engine

    float shake_amplitude = 0.0f;
    float shake_frequency = 0.0f;
    float shake_time_left = 0.0f;
    bool shake_enabled = true; // the player's camera-shake setting

private:
    float& channel_value(int c);
    void blend_step();
    void update_lens();
    // The shake's angles for its current time left: within [-amplitude x u, 0], u the share of "shake_time"
    // left (1 when "shake_time" is not above 0).
    void shake_rotation(float& yaw, float& pitch) const;
};

// The current camera; null when there is none.
extern kelodrav_camera_t* current_camera;

// Makes the camera (or none) the current one, and its virtual screen the one the renderer follows.
void set_current_camera(kelodrav_camera_t* camera);
