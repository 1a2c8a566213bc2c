#pragma once
// What a vs_3_0 / ps_3_0 instruction weighs.
// - On the platform, the instruction slots it takes of the code's 512: one for most, several for the
//   macros the platform expands (the matrices, nrm, pow, lit, sgn, sincos, crs, lrp), the flow control
//   that sets up or tests (loop, rep, if, calls, conditional breaks), the derivatives and the texture
//   reads with given levels or gradients; none for declarations, definitions and labels.
// - On GL, the units of compile time its translation costs llvmpipe (a unit about what a mad costs,
//   measured by bench_gl_shader_limits): its slots, more for what llvmpipe compiles slowly (pow, log,
//   texture reads, a cube's most of all; a predicate or a relative address on top).
#include <cstdint>

#include "Platform/Gpu/sm3_decode.h"

namespace platform::sm3 {

uint32_t instruction_slots(const instruction_t& ins);

// `sampler_type`: the texture type the read's sampler is declared with (0 when not known).
uint32_t compile_units(const instruction_t& ins, uint32_t sampler_type);

} // namespace platform::sm3
