#pragma once
// Package-entry loader of materials, registered by file name.
#include "Core/stringhash.h"

class binary_stream_t;

namespace qor3d {

void load_material(stringhash& name, binary_stream_t& stream);

} // namespace qor3d
