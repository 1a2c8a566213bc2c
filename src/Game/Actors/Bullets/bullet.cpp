#include "Game/Actors/Bullets/bullet.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

void kdr_bullet_t::init() {
    tracer = nullptr;
    owner = {};
    action = nullptr;
    descriptor = nullptr;
    anim_time = 0.0f;
    depth = 0;
    vanish = 0;
    speed_lerp_on = 0;
    direction_lerp_on = 0;
    reflected = 0;
    last_direction = 0.0f;
    last_speed = 0.1f;
}

namespace {

// One interpolation step; false once it has reached its target, which it then holds exactly.
bool interpolate(float& value, float from, float to, float& elapsed, float duration, float dt) {
    elapsed += dt;
    if (duration > elapsed) {
        value = from + (to - from) * (elapsed / duration);
        return true;
    }
    value = to;
    return false;
}

} // namespace

void kdr_bullet_t::step(float dt) {
    if (action && !action->step(*this, dt))
        action = nullptr;
    if (vanish > 1)
        --vanish;
    if (speed_lerp_on)
        speed_lerp_on = interpolate(speed, speed_from, speed_to, speed_elapsed, speed_duration, dt);
    if (direction_lerp_on)
        direction_lerp_on =
            interpolate(direction, direction_from, direction_to, direction_elapsed, direction_duration, dt);
    prev_pos = pos;
    // Compared by bits: -0 and +0 have sines of different signs, and a NaN is recomputed (as NaN).
    if (std::bit_cast<uint32_t>(direction) != std::bit_cast<uint32_t>(turned_to)) {
        turned_to = direction;
        turn_cos = std::cos(double(direction));
        turn_sin = std::sin(double(direction));
    }
    // The sum is taken in double, as the double sine and cosine give it.
    pos.x = float(double(pos.x) + turn_cos * speed * dt);
    pos.y = float(double(pos.y) + turn_sin * speed * dt);
    if (tracer)
        tracer->add_point({pos.x, pos.y, 0.0f});
}

bool kdr_bullet_t::anchored() const { return descriptor && descriptor->_3d; }

float2 kdr_bullet_t::anchor_offset(const kelodrav_camera_t* camera) const {
    if (!anchored() || !camera)
        return {0.0f, 0.0f};
    const float3 v = camera->world_to_virtual3d(anchor);
    return {v.x, v.y};
}

float2 kdr_bullet_t::anchored_position(const kelodrav_camera_t* camera) const {
    const float2 o = anchor_offset(camera);
    return {pos.x + o.x, pos.y + o.y};
}
