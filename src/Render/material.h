#pragma once
// Package-entry loader of materials, registered by file name.
#include "Core/stringhash.h"

class binary_stream_t;

namespace qor3d {

void load_material(stringhash& name, binary_stream_t& stream);
// Empties the material registry (the render resources' shutdown).
void clear_materials();

} // namespace qor3d
