#pragma once
// Package-entry loaders of render-state and sampler-state blocks, registered by file name.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Core/stringhash.h"

class binary_stream_t;

namespace qorrender {

// The render keyword table that translates the names in state blocks: built by the device
// start-up, emptied by its shutdown.
void build_keyword_table();
void clear_keyword_table();
std::optional<int32_t> find_keyword(stringhash name);
size_t keyword_count();

} // namespace qorrender

namespace qor3d {

void load_renderstate_block(stringhash& name, binary_stream_t& stream);
void load_samplerstate_block(stringhash& name, binary_stream_t& stream);

} // namespace qor3d
