#include "Render/resources.h"

// Temporary: the resource registries are not built yet, so entries are taken and dropped.
namespace qor3d {

void load_texture(stringhash&, binary_stream_t&, uint32_t) {}
void load_model(stringhash, binary_stream_t&, uint32_t) {}
void load_hlsl(stringhash&, binary_stream_t&) {}

} // namespace qor3d
