#pragma once
// Shader pairs made ready while content loads. A backend may make objects for a vertex and pixel
// shader pair at the first draw that uses it (an OpenGL backend compiles and links a program there),
// which in play is a frame that pays for it. Every pair a material's passes can draw with (each
// distinct vertex variant with each distinct pixel variant, as the callers' variant indices may choose
// any) is handed to the device ahead of play instead.
#include <cstdint>

namespace qor3d {

// Makes ready the pairs of up to `max_materials` materials not done since they loaded (all of them by
// default); true when none is left. Without a device nothing is done, and nothing is left.
bool prepare_material_programs(uint32_t max_materials = UINT32_MAX);

} // namespace qor3d
