#include "Game/Actors/Bullets/bullet_action.h"

#include "Game/Actors/Bullets/bullet.h"

KD_ENTITY_FACTORY(kdr_bullet_action_t, entity_t, "Icons\\bullet_action.png") {}

void kdr_bullet_action_t::start(kdr_bullet_t&, float) const {}

bool kdr_bullet_action_t::step(kdr_bullet_t&, float) const { return false; }

// Records check their patterns lazily: the count tells them that something they run may have gone.
kdr_bullet_action_t::~kdr_bullet_action_t() { ++kdr_bullet_actions_deleted; }

void kdr_bullet_action_t::post_load() {
    entity_t::post_load();
    // The entity's post-load has already armed activation from the flag; both go, so that activating
    // the scene never activates an action.
    activate_at_startup = 0;
    flags &= ~entity_flag_pending;
}
