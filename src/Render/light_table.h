#pragma once
// The frame's point-light table: four arrays that the frame supplies for one frame and that the point
// lights fill while the LIGHTINDEX layer is drawn. The render queue then picks up to eight of them for
// every lit item.
#include <cstdint>

#include "Core/Math/vector.h"

namespace qor3d {

// More lights than this never enter the table.
constexpr uint32_t light_table_capacity = 255;

// Points the table at the frame's arrays (each of light_table_capacity entries) and empties it.
void begin_light_gather(float4* colours, float4* positions, int32_t* layers, uint32_t* count);
// Appends a light: position xyz with the radius squared in w, its colour and its light layer. False, and
// nothing appended, when no gather is set or the table is full.
bool append_light(const float4& position, const float4& colour, int32_t layer);

} // namespace qor3d
