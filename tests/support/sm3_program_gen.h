#pragma once
// Random valid vs_3_0 / ps_3_0 program pairs, as assembly text (sm3_assemble.h), for the draw of
// sm3_draw.h: varyings between the stages (packed in shared registers or one a register), loops and
// reps with their counts in integer registers, if/else on booleans, comparisons and the predicate,
// breaks, subroutines called at any depth, predicated instructions, relative addressing by a0 and aL,
// texture reads (of the draw's small textures, often at texel centres), dsx and dsy, texkill, constants
// from def, defi, defb and the constant file, the vertex shader's outputs and the pixel shader's colour
// targets and depth. Every program keeps the platform's rules (each instruction in its stage, a scalar
// source's replicate swizzle, one constant and one input register an instruction, no macro's destination
// among its sources, a loop's aL within the constants it addresses).
//
// Shapes that a translator of the day draws wrong are made only when asked, so the rest can be checked
// until they are mended.
#include <cstdint>
#include <string>

namespace sm3_oracle {

enum shape_t : uint32_t {
    crs_partial_mask = 1u << 0,               // crs writing one or two components
    long_relative = 1u << 1,                  // a relative source with rcp, rsq, nrm, a matrix, _sat, modifiers
                                              // or a second relative source
    subroutine_in_and_out_of_loops = 1u << 2, // one subroutine called inside a loop and outside
    nrm_partial_mask = 1u << 3,               // nrm writing some of x, y, z without w
    cmp_dest_is_source = 1u << 4,
    predicated_nrm_w = 1u << 5,
    texkill_partial_mask = 1u << 6,
    second_ret = 1u << 7,         // ret, ret, label
    fog_varying = 1u << 8,        // a varying of usage fog
    unwritten_input = 1u << 9,    // a pixel-shader input no vertex-shader output writes
    flat_shading = 1u << 10,      // the draw shades flat
    unwritten_target = 1u << 11,  // a bound colour target the pixel shader does not write
    packed_varyings = 1u << 12,   // two varyings in one register
    relative_without_table = 1u << 13, // relative addressing in code without a constant table
    centroid_input = 1u << 14,         // a pixel-shader input declared _centroid
    later_subroutine_call = 1u << 15,  // a subroutine calling one whose label comes after its own
    lit_dst_partial_mask = 1u << 16,   // lit or dst writing fewer than four components
    vface_vector = 1u << 17,           // vFace read into more than a comparison's one component
    subroutine_loop_counter = 1u << 18, // a subroutine addressing by its caller's aL
    call_in_subroutine_loop = 1u << 19, // a call inside a loop of a subroutine
    relative_io = 1u << 20,             // inputs read and outputs written at aL
};
constexpr uint32_t every_shape = (1u << 21) - 1;

// Names of the shapes, for messages ("crs_partial_mask", ...); the bits of a comma-separated list.
std::string shape_names(uint32_t shapes);
bool parse_shapes(const std::string& names, uint32_t& out);

struct program_pair_t {
    std::string vs, ps;
    uint32_t targets = 1; // colour targets the draw binds
    bool flat = false;    // the draw shades flat
};

program_pair_t generate_programs(uint64_t seed, uint32_t shapes);

// The shapes a pair shows (of any origin: a shrunk case keeps to the shapes it was made with).
uint32_t shapes_in(const program_pair_t& pair);

} // namespace sm3_oracle
