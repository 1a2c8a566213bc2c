#pragma once
// Package-entry loaders of render-state and sampler-state blocks, registered by file name.
#include "Core/stringhash.h"

class binary_stream_t;

namespace qor3d {

void load_renderstate_block(stringhash& name, binary_stream_t& stream);
void load_samplerstate_block(stringhash& name, binary_stream_t& stream);

} // namespace qor3d
