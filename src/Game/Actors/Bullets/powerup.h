#pragma once
// kdr_powerup_t: the pick-up entity. Temporary: only its drop weight exists yet, which the drop decision
// reads of the stage's power-up prototypes; drifting, bouncing and collection come with the pick-up.
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kdr_powerup_t : public entity_t {
    KD_ENTITY_CLASS(kdr_powerup_t)
public:
    int32_t chance = 100; // weight among the drops of its kind when it serves as a drop prototype
};
