#pragma once
// scene_t: the root of a loaded scene document.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class scene_t : public entity_t {
    KD_ENTITY_CLASS(scene_t)
};
