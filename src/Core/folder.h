#pragma once
// folder_t: a plain grouping node of scene documents.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class folder_t : public entity_t {
    KD_ENTITY_CLASS(folder_t)
};
