#pragma once
// Render layers: named passes numbered in order of first use. An id is a bit number in the 32-bit
// layer masks of render objects and materials. "LIGHTINDEX" is always 0 and "SHADOWMAP" always 1.
#include <cstdint>

#include "Json/stringhash.h"

namespace qor3d {

// The id of the layer name, assigning the next one on first use.
int32_t layer_id(stringhash name);
// Names numbered so far.
uint32_t layer_count();
// Forgets every name but "LIGHTINDEX" and "SHADOWMAP"; for tests.
void clear_layer_ids();

} // namespace qor3d
