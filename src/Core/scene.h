#pragma once
// scene_t: the root of a loaded scene document. Activating it resets the global render settings
// (through the hook below) and re-arms every entity of its tree from activate_at_startup, so a scene
// can be activated again.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

// What a scene's activation asks of the layers above Core. The program sets both at start-up; unset,
// activation re-arms the tree and nothing else.
struct scene_activation_hooks_t {
    // Before the tree re-arms: the renderer resets the view's fog and bloom (the constants instead,
    // without an application).
    void (*reset_render_settings)() = nullptr;
    // Once the scene is active: the sound system brings the master group back to full volume.
    void (*activated)() = nullptr;
};
extern scene_activation_hooks_t scene_activation_hooks;

class scene_t : public entity_t {
    KD_ENTITY_CLASS(scene_t)
public:
    void activate(bool force) override;
    // The activated hook (the master channel group back to full volume).
    void on_activated() override;
    void deactivate() override;
};
