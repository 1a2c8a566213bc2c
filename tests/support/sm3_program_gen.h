#pragma once
// Random valid vs_3_0 / ps_3_0 program pairs, as assembly text (sm3_assemble.h), for the draw of
// sm3_draw.h: varyings between the stages (packed in shared registers or one a register, fog among
// them, some read by no pixel shader and one pixel-shader input written by no vertex shader), loops and
// reps with their counts in integer registers, if/else on booleans, comparisons and the predicate,
// breaks, subroutines called at any depth, inside loops and out, from subroutines whose labels come
// before or after theirs, some addressing by their caller's aL, predicated instructions, relative
// addressing by a0 and aL (of constants, with or without a constant table, and of inputs and outputs),
// every arithmetic instruction with any write mask it takes, sources read after a write to the same
// register (cmp into its own source), texture reads (of the draw's small textures, often at texel
// centres), dsx and dsy, texkill of any components, _sat, _pp and _centroid, vPos and vFace, constants
// from def, defi, defb and the constant file, the vertex shader's outputs and the pixel shader's colour
// targets (some bound and not written) and depth, with flat shading or not. Every program keeps the
// platform's rules (each instruction in its stage, a scalar source's replicate swizzle, one constant and
// one input register an instruction, no macro's destination among its sources, a loop's aL within the
// registers it addresses).
#include <cstdint>
#include <string>

namespace sm3_oracle {

struct program_pair_t {
    std::string vs, ps;
    uint32_t targets = 1; // colour targets the draw binds
    bool flat = false;    // the draw shades flat
};

program_pair_t generate_programs(uint64_t seed);

} // namespace sm3_oracle
