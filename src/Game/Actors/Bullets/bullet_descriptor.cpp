#include "Game/Actors/Bullets/bullet_descriptor.h"

#include "Core/property_types.h"

KD_ENTITY_FACTORY(kdr_bullet_descriptor_t, entity_t, nullptr) {
    add_bool_property(this, "_3d", &kdr_bullet_descriptor_t::_3d);
}
