#include "Game/Actors/Bullets/bullet.h"

#include "Game/Actors/Bullets/bullet_descriptor.h"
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
