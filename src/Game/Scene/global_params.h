#pragma once
// kdr_global_params_t: per-stage parameters for the game code, placed in a stage document; the last one
// activated is the current one. It is held by id, so parameters whose stage tree is gone read as none.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kdr_global_params_t : public entity_t {
    KD_ENTITY_CLASS(kdr_global_params_t)
public:
    // Becomes the current stage parameters.
    void on_activated() override;

    // Reflected.
    float player2_coop_scale = 2.0f; // uniform scale of the second ship in co-op
};

// The last activated parameters while they exist; null before any, or once they are gone.
kdr_global_params_t* current_global_params();
