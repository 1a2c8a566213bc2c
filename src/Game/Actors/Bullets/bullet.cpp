#include "Game/Actors/Bullets/bullet.h"

#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

bool kdr_bullet_t::anchored() const { return descriptor && descriptor->_3d; }

float2 kdr_bullet_t::anchored_position(const kelodrav_camera_t* camera) const {
    if (!anchored() || !camera)
        return pos;
    const float3 v = camera->world_to_virtual3d(anchor);
    return {pos.x + v.x, pos.y + v.y};
}
