#pragma once
// Compiled code without a program of ours (the platform compiler's vs_3_0 / ps_3_0 token streams)
// translated to GLSL 3.30 core by our own translator, straight from the token stream: decoded
// (sm3_decode.h), analysed (sm3_analyse.h), then written an instruction at a time, each from its
// definition (sm3_glsl.h). The result has the record and conventions of the program our content build
// puts in the code (shader_program.h), so the backend draws both alike:
// - the float constant registers are kd_vs_c / kd_ps_c indexed by register, sized to the highest
//   register the code reads (the whole file when it addresses them relatively); `def` registers are
//   constants of the text and win over the file, as on the platform; read relatively, they are the
//   file's, into which the backend places the literals (`literals`) as a driver loads them;
// - integer and boolean registers are their `defi` / `defb` values, else the device's files as the API
//   sets them: kd_vs_i / kd_ps_i (ivec4) and kd_vs_b / kd_ps_b (bool), sixteen each;
// - an invocation stops its loops once it has run the instructions the platform guarantees
//   (sm3_analyse.h);
// - samplers are named after their registers (ps_s0, vs_s1) with the type their `dcl` gives;
// - the vertex inputs get locations in declaration order, with their usage and index;
// - the vertex outputs and pixel inputs are four-component kd_v_<usage><index> (TEXCOORD0, COLOR1,
//   NORMAL0, FOG0, ...), so the stages link by usage and index; a usage's components pass in order (the
//   first component an output declares reaches the first its input declares), so registers packed with
//   several usages, on either side, pair; colour outputs are kd_color0..3, declared where written;
// - vPos and vFace follow gl_conventions.h.
//
// The code is read within the bytes given. What the translator does not take is refused with the
// reason: other shader models, damage, blocks that do not nest, recursion, registers outside their
// files (sm3_analyse.h says what). The text is never cut.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gpu/shader_program.h"

namespace platform {

struct sm3_sampler_t {
    std::string name; // the uniform's name in the text
    uint32_t reg = 0;
    uint32_t type = 2; // declaration's texture type: 2 2D, 3 cube, 4 volume
};

// A usage that passes between the stages: a vertex shader's output, a pixel shader's input.
struct sm3_varying_t {
    uint32_t usage = 0, usage_index = 0;
    uint32_t reg = 0, mask = 0xF; // the register and components the code declares it in
};

// A float constant register a `def` sets, and its four values.
struct sm3_literal_t {
    uint32_t reg = 0;
    float value[4] = {};
};

struct sm3_translation_t {
    shader_program_t program;
    std::vector<sm3_sampler_t> samplers;
    std::vector<sm3_varying_t> varyings; // outputs (vertex) or inputs (pixel), in declaration order
    uint32_t colour_outputs = 0;         // a bit per oC register the pixel shader writes
    bool depth_output = false;           // it writes oDepth
    // The literals the backend places in the float constant file it sends: those of code that reads
    // its constants relatively (none else, as its text holds them).
    std::vector<sm3_literal_t> literals;
};

// False, with the reason, when the code is not shader model 3 or cannot be translated.
bool sm3_translate(const void* code, size_t size, sm3_translation_t& out, std::string& reason);

} // namespace platform
