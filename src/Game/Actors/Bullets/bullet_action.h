#pragma once
// kdr_bullet_action_t: the base of the actions that bullet patterns are written with, trees of entities
// in a scene document. A tree holds no run state: everything a running pattern changes lives in the
// record it runs on (its action stack, interpolations, last direction and speed), so one tree drives any
// number of bullets at once. Actions run only through start and step, never through activation.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

struct kdr_bullet_t;

class kdr_bullet_action_t : public entity_t {
    KD_ENTITY_CLASS(kdr_bullet_action_t)
public:
    // Begins the action on the record; `arg` is what the caller passes down (the time scale of the
    // pattern's start). The base does nothing.
    virtual void start(kdr_bullet_t& record, float arg) const;
    // One step of dt frames on the record; true while the action still blocks. The base never blocks.
    virtual bool step(kdr_bullet_t& record, float dt) const;

    // The entity's post-load, then the action is kept out of scene activation for good.
    void post_load() override;
    // Counted in kdr_bullet_actions_deleted, so that the records running it let it go.
    ~kdr_bullet_action_t() override;
};
