#pragma once
// Render layers: named passes numbered in order of first use. An id is a bit number in the 32-bit
// layer masks of render objects and materials. "LIGHTINDEX" is always 0 and "SHADOWMAP" always 1.
#include <cstdint>

#include "Core/named_lookup.h"
#include "Json/stringhash.h"

namespace qor3d {

constexpr int32_t lightindex_layer = 0;
constexpr int32_t shadowmap_layer = 1;

// The id of the layer name, assigning the next one on first use.
int32_t layer_id(stringhash name);
// Names numbered so far.
uint32_t layer_count();
// Forgets every name but "LIGHTINDEX" and "SHADOWMAP"; for tests.
void clear_layer_ids();
// Moves whenever the ids are forgotten.
uint32_t layer_revision();
// A layer's id kept across frames: asked once, and again only after the ids were forgotten.
using layer_ref_t = named_lookup_t<int32_t, layer_id, layer_revision>;

} // namespace qor3d
