#pragma once
// scene_t: the root of a loaded scene document. Activating it resets the global render settings
// and re-arms every entity of its tree from activate_at_startup, so a scene can be activated again.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class scene_t : public entity_t {
    KD_ENTITY_CLASS(scene_t)
public:
    void activate(bool force) override;
    // Brings the master channel group back to full volume.
    void on_activated() override;
    void deactivate() override;
};
