#include "Render/material.h"

// Temporary: materials are not built yet, so entries are taken and dropped.
namespace qor3d {

void load_material(stringhash&, binary_stream_t&) {}

// Temporary: nothing is registered yet.
void clear_materials() {}

} // namespace qor3d
