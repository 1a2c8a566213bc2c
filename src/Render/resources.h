#pragma once
// Package-entry loaders of the render resources: textures and models by name and lifetime level,
// shader sources by file name.
#include <cstdint>

#include "Core/stringhash.h"

class binary_stream_t;

namespace qor3d {

void load_texture(stringhash& name, binary_stream_t& stream, uint32_t level);
void load_model(stringhash name, binary_stream_t& stream, uint32_t level);
void load_hlsl(stringhash& name, binary_stream_t& stream);

} // namespace qor3d
