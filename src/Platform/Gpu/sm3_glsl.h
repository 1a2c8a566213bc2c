#pragma once
// The GLSL 3.30 of an analysed vs_3_0 / ps_3_0 program, in the conventions sm3_translate.h states: one
// handler per instruction, each written from the instruction's definition. Every instruction reads all
// its sources before it writes (one GLSL statement computes the value, a second writes it where a
// predicate or a relative address needs one). Registers start at 0; what the definitions leave to the
// device (reads outside a register file) reads 0.
#include "Platform/Gpu/sm3_analyse.h"
#include "Platform/Gpu/sm3_translate.h"

namespace platform::sm3 {

void write_glsl(const program_t& program, const analysis_t& analysis, sm3_translation_t& out);

} // namespace platform::sm3
