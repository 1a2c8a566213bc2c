#include "Render/state_blocks.h"

// Temporary: state blocks are not built yet, so entries are taken and dropped.
namespace qor3d {

void load_renderstate_block(stringhash&, binary_stream_t&) {}
void load_samplerstate_block(stringhash&, binary_stream_t&) {}

} // namespace qor3d
