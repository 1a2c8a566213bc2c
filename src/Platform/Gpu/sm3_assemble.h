#pragma once
// Shader-model-3 assembly (vs_3_0 and ps_3_0) made into compiled code as the shader cache holds it: the
// version token, a constant table, the instructions and the end token. Content authors and tests make
// such code here without the platform's compiler, and the OpenGL backend translates it as it would the
// compiler's (sm3_translate.h).
//
// The text is the platform's assembly: one instruction a line, `//` comments, a predicate before an
// instruction ("(p0.x) mov r0, r1", "(!p0) add ..."), comparisons and modifiers after the name
// ("if_gt", "setp_le", "mul_sat_pp", "dcl_texcoord1 v2.xy", "dcl_cube s1"), relative addressing as
// "c4[a0.x]", "c[a0.x + 4]" and "c2[aL]", source modifiers "-r0", "r0_abs" and "!b0".
//
// The constant table is read from the comment block a compiler's listing begins with:
//   // Parameters:
//   //   row_major float4x4 worldMtx;
//   //   float4 lights[4];
//   //   sampler2D QOR_TEXTURE_DIFFUSE;
//   // Registers:
//   //   Name                Reg   Size
//   //   ------------------- ----- ----
//   //   worldMtx            c0       4
//   //   lights              c4       4
//   //   QOR_TEXTURE_DIFFUSE s0       1
// Each row of "Registers" is a constant (c float, i integer, b boolean, s sampler registers); its type
// comes from the "Parameters" line of the same name, else from its registers (float4 vectors, int4,
// bool, a 2D sampler).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct sm3_assembly_error_t {
    uint32_t line = 0; // from 1
    std::string reason;
};

bool sm3_assemble(std::string_view source, std::vector<uint8_t>& out, sm3_assembly_error_t* error = nullptr);

} // namespace platform
