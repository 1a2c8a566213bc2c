/*
 * Defines the counting receiver's entity factory once, outside the shared header.
 */
#include "collision_fixture.h"

KD_ENTITY_FACTORY(message_counter_t, entity_t, nullptr) {}
