#pragma once
// A reference interpreter of vs_3_0 and ps_3_0 compiled code, written from the instruction set's
// definitions to check the OpenGL backend's translation against: it reads the token stream itself (its
// own numbers, nothing of the translator's reader, tables or analysis), checks that the program is one
// the platform takes, and runs one invocation of it, every number with the bound of sm3_value.h.
//
// What it runs: the temporary, input, constant (float, integer, boolean), address (a0), loop counter
// (aL), predicate (p0), sampler, output (o, oC, oDepth), vPos and vFace registers; source negation and
// absolute value, saturation, write masks, swizzles (every source read before the destination is
// written); def, defi, defb; every arithmetic, matrix, texture and derivative instruction; if, ifc, if on
// a predicate, else, loop and rep with their counts from integer registers, break, breakc, breakp, call
// and callnz at any depth, inside and outside loops; predicated instructions; relative addressing of
// constants by a0 and aL, of inputs and outputs by aL.
//
// A def, defi or defb register is its literal, read relatively too, whatever the API set; the others
// are the environment's files. A vertex shader's relative read outside the float constant file reads
// 0. An invocation runs at most 65,535 instructions: past them it is undefined. The platform's static
// limits are refused: loops and reps nested past 4 (through the calls made in them), calls past 4, if
// blocks past 24 (through calls), code of more than 512 instruction slots.
//
// A texture of several levels sampled at the nearest level is read at texldl's level, and at the
// level of detail of the coordinates' derivatives (texld, texldp; texldb's bias added; texldd's
// gradients) in texels, which the definitions fix to within one level (a device may scale by anything
// from the largest change along one texture axis to the sum of both axes'): either level's texel is
// taken, the value between them with a bound reaching both.
//
// What it leaves undefined (bound infinite): besides the numbers of sm3_value.h, a register read before
// any write, a pixel shader's address outside the register file, the scratch sources of sgn after it,
// a texture read of a sampler with no texture of its declared type, within sub-texel precision of a
// texel's edge (point sampling), of a cube's direction too close to call between two faces, of
// texldl's level of detail within its precision of a half between two levels, of an implicit level of
// detail that may choose from more than two levels, or of derivatives not affine over the triangle
// (or after a branch its neighbours may not take), or projected into a cube; and the whole invocation
// when a branch, a loop's exit, a discard or a write's place depends on an undefined or too-close
// value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "sm3_value.h"

namespace sm3_oracle {

using vec4_t = std::array<value_t, 4>;

struct operand_t {
    uint32_t type = 0, number = 0;
    uint32_t swizzle = 0xE4;  // a source's: two bits a component, x lowest
    uint32_t mask = 0xF;      // a destination's write mask
    uint32_t modifier = 0;    // a source's modifier, or a destination's (1 saturate, 2 partial, 4 centroid)
    bool relative = false;
    uint32_t relative_type = 0, relative_component = 0; // a0 (3) or aL (15), and a0's component
};

struct instruction_t {
    uint32_t opcode = 0, controls = 0;
    bool predicated = false;
    bool has_dest = false;
    operand_t dest, predicate;
    std::vector<operand_t> sources;
    std::array<uint32_t, 4> literal{}; // def, defi, defb values; dcl's usage token in [0]
    size_t offset = 0;                 // its token's byte offset in the code
    int jump = -1;                     // if/ifc: its else or endif; else: its endif; loop/rep: its end; ends: their start
};

struct declaration_t {
    uint32_t type = 0, number = 0, mask = 0xF;
    uint32_t usage = 0, index = 0; // inputs and outputs
    uint32_t texture_type = 0;     // samplers: 2 2D, 3 cube, 4 volume
    bool partial = false;          // declared _pp
};

struct program_t {
    bool vertex = true;
    std::vector<instruction_t> code;
    std::vector<declaration_t> inputs, outputs, samplers;
    bool declares_vpos = false, declares_vface = false;
    std::map<uint32_t, vec4_t> float_defs;
    std::map<uint32_t, std::array<int32_t, 4>> int_defs;
    std::map<uint32_t, bool> bool_defs;
    std::map<uint32_t, size_t> labels; // label number -> index of its instruction
    size_t main_end = 0;               // the first label, or the end
};

// Reads and checks the code; false with the reason when it is not a program the platform takes.
bool decode(std::span<const uint8_t> code, program_t& out, std::string& why);

// One image of a texture: four floats a texel, rows from the top.
struct image_t {
    uint32_t width = 0, height = 0;
    std::vector<float> texels;
};

// A texture as drawn: point sampling, a 2D texture's coordinates wrapped. A 2D texture's images are its
// levels, the largest first; a cube's are its six faces (+x, -x, +y, -y, +z, -z), of one level.
struct texture_t {
    uint32_t type = 2; // as a sampler declares it: 2 2D, 3 cube
    std::vector<image_t> images;
    // Sampled at the level nearest the level of detail (the mip filter point); else the first level alone.
    bool nearest_level = false;
};

struct environment_t {
    std::span<const std::array<float, 4>> constants; // the float constant file as the device holds it
    std::array<std::array<int32_t, 4>, 16> integers{}; // the integer and boolean files, as the API sets them
    std::array<bool, 16> booleans{};
    std::array<const texture_t*, 16> textures{};     // by sampler register
};

// One semantic of the varyings: its four components (undefined where its declaration or the code
// leaves them).
struct varying_t {
    uint32_t usage = 0, index = 0;
    vec4_t value;
};

struct vertex_result_t {
    bool undefined = false; // the whole invocation
    vec4_t position;        // the output declared position 0
    std::vector<varying_t> outputs;
};

// The vertex shader on one vertex: `input` gives the vertex's element of a usage and index (false when
// the vertex has none).
using vertex_input_t = std::function<bool(uint32_t usage, uint32_t index, std::array<float, 4>& out)>;
vertex_result_t run_vertex(const program_t& program, const environment_t& environment, const vertex_input_t& input);

struct pixel_input_t {
    // The interpolated varying of a usage and index, with its gradient.
    std::function<vec4_t(uint32_t usage, uint32_t index)> varying;
    uint32_t x = 0, y = 0; // vPos
    bool front = true;     // vFace
};

struct pixel_result_t {
    bool undefined = false; // the whole invocation
    bool killed = false;
    std::array<vec4_t, 4> color; // oC0..3 (undefined when not written)
    std::array<bool, 4> color_written{};
    value_t depth;
    bool depth_written = false;
};

pixel_result_t run_pixel(const program_t& program, const environment_t& environment, const pixel_input_t& input);

} // namespace sm3_oracle
