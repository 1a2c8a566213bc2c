#pragma once
// A render target: a surface and, for most targets, a texture to read it back. Temporary: only the
// size is kept until the device creates surfaces.
#include <cstdint>

namespace qorrender {

struct render_target_t {
    int32_t width = 0;
    int32_t height = 0;

    void release() { width = height = 0; }
};

} // namespace qorrender
