#pragma once
// kdr_bullet_descriptor_t: one kind of bullet, a child of the bullet controller. Temporary: only the
// flag that anchors its bullets to the world exists yet; sprite frames, sizes, damage and tracer
// parameters come with the bullet engine.
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kdr_bullet_descriptor_t : public entity_t {
    KD_ENTITY_CLASS(kdr_bullet_descriptor_t)
public:
    // Reflected.
    uint8_t _3d = 0; // bullets stay with the world point they were fired at
};
