#pragma once
// Decoded shader-model-3 instructions printed in the assembler's syntax (sm3_assemble.h): what the
// assembler reads back into the same tokens. Registers and forms the assembler has no syntax for
// (other shader models' modifiers and register kinds) are printed readably but not to be read back.
#include <string>

#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/sm3_decode.h"

namespace platform::sm3 {

// "mul_sat r0.xz, -v2_abs.yx, c[aL + 4]", "(!p0.x) texldb r1, r0, s3", "dcl_texcoord1 v2.xy".
std::string print_instruction(const instruction_t& ins, bool vertex);

// The register text of an operand ("c[a0.x + 4]", "oC1", "vPos"), without mask, swizzle or modifier.
std::string print_register(const operand_t& o, bool vertex);

// The version line and the instructions, one a line; with a table, its registers first as the
// listing's comment block the assembler reads its constant table from.
std::string print_program(const program_t& program, const shader_constant_table_data_t* table = nullptr);

} // namespace platform::sm3
