#pragma once
// A pixel shader that only passes a texture's texel on: its one output is the colour, written as one
// texture read returned it, with nothing done to it on the way. Over a texture whose texels are all
// zero such a shader draws zero wherever it runs, whatever its coordinates; a frame can leave out a
// draw that would only add that zero (gpu_zero_draw.h).
#include <cstdint>

#include "Platform/Gpu/sm3_decode.h"

namespace platform::sm3 {

// The sampler register whose texel the pixel shader writes to oC0 unchanged, as its only output; -1
// for any other program (a vertex shader, another output, a predicate, a modifier, a swizzle, a
// discard, flow control or arithmetic).
int32_t texel_copy_sampler(const program_t& program);

} // namespace platform::sm3
