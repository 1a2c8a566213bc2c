/*
 * Registers derived_cannon_t on top of kdr_cannon_t, so test documents can create it.
 */
#include "machinery_stage.h"

KD_ENTITY_FACTORY(derived_cannon_t, kdr_cannon_t, nullptr) {}
