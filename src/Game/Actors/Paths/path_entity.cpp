/*
 * Publishes the path and its two space flags as named properties, and starts each new entity with
 * a two-key spline, ten units along x over one unit of time, with all rotations zero.
 */
#include "Game/Actors/Paths/path_entity.h"

#include "Core/property_types.h"
#include "Game/World/CameraTriggers/natural_spline_property.h"

KD_ENTITY_FACTORY(qor_path_t, entity_t, "Icons\\path.png") {
    add_natural_spline_property(this, "path", &qor_path_t::path);
    add_bool_property(this, "screen_relative", &qor_path_t::screen_relative);
    add_bool_property(this, "world_absolute_pathpoints", &qor_path_t::world_absolute_pathpoints);
}

qor_path_t::qor_path_t() {
    const float3 positions[2] = {{0, 0, 0}, {10, 0, 0}};
    const float3 rotations[2] = {};
    const float times[2] = {0, 1};
    path.set_keys(2, positions, rotations, times, false);
}
