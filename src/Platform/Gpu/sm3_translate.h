#pragma once
// Compiled code without a program of ours (the platform compiler's vs_3_0 / ps_3_0 token streams)
// translated to GLSL 3.30 core with Debian's MojoShader, into the same record and conventions as the
// program our content build puts in the code (shader_program.h), so the backend draws both alike:
// - the float constant registers are kd_vs_c / kd_ps_c indexed by register, sized to the highest
//   register the code reads (the whole file when it addresses them relatively); `def` registers are
//   constants of the text and win over the file, as on the platform;
// - integer and boolean registers are their `defi` / `defb` values, else zero: the engine never sets
//   them (it places float constants and samplers only), so the device's file holds zeros;
// - samplers are named after their registers (ps_s0, vs_s1) with the type their `dcl` gives;
// - the vertex inputs get locations in declaration order, with their usage and index;
// - the vertex outputs and pixel inputs are kd_v_<usage><index> (TEXCOORD0, COLOR1, NORMAL0, ...), so
//   the stages link by usage and index; colour outputs are kd_color0..3;
// - vPos and vFace follow gl_conventions.h.
// What MojoShader gets wrong is rewritten in the token stream first, with free temporary registers:
// predicates (it keeps p0 as one boolean), a nrm that writes w, a texkill of w; in its text, loops
// whose step is not 1 and log of a negative number.
//
// The code is read within the bytes given: it must walk from its version token to its end token, its
// constant table must read whole, its flow-control blocks must nest and its relative addresses go
// through a0 or aL; MojoShader is given only what those checks passed (the version, the table written
// again, the instructions), and reads it once without writing GLSL before it translates, since it stops
// the process on some damage while writing. Anything else is refused with the reason.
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

struct sm3_translation_t {
    shader_program_t program;
    std::vector<sm3_sampler_t> samplers;
};

// False, with the reason, when the code is not shader model 3 or cannot be translated.
bool sm3_translate(const void* code, size_t size, sm3_translation_t& out, std::string& reason);

} // namespace platform
