// The factories of the bullet tests' own classes.
#include "bullet_fixture.h"

KD_ENTITY_FACTORY(test_fire_action_t, kdr_bullet_action_t, nullptr) {}
KD_ENTITY_FACTORY(test_hold_action_t, kdr_bullet_action_t, nullptr) {}
KD_ENTITY_FACTORY(derived_descriptor_t, kdr_bullet_descriptor_t, nullptr) {}
