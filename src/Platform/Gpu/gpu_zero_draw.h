#pragma once
// Whether a draw would change nothing: the device's pixel shader passes on the texel of a texture
// known to hold zero in every texel (sm3_texel_copy.h), and its states add that zero to the targets
// with their own weight one and write no depth or stencil. A frame leaves such a draw out: drawn, it
// would cost a pass over the target and change no pixel.
#include "Platform/Gpu/gpu_device.h"

namespace platform {

// `zero`: a texture whose every texel is stored as zero. False when anything could make the draw change
// a target: a format that reads a channel it lacks as 1, a border colour read, a blend that does not
// keep the target, a target the shader does not write, depth or stencil written, an sRGB write.
bool draw_changes_nothing_over(const gpu_device_state_t& state, const gpu_base_texture_t* zero);

} // namespace platform
