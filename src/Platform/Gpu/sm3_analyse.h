#pragma once
// What a decoded vs_3_0 / ps_3_0 program uses, found in one pass before anything is written for it, and
// what it does that the translator refuses: the registers it reads and writes, its inputs and outputs
// with their usages and masks (several usages may share one register, each in its own components), its
// samplers and their types, its constants (the highest register read directly, and whether any is read
// through a relative address), its literal registers (def, defi, defb), and its functions: main and a
// subroutine per label, their bodies, the calls between them. Refused: other shader models, registers
// outside their files or of the wrong kind for their place, modifiers shader model 3 has not, blocks that
// do not nest (if, else and endif, loop and rep with their ends; a break outside a loop of its own
// function), ret inside a block, a label inside a block, a call to a label no code defines, a subroutine
// that calls itself at any depth (GLSL has no recursion; the platform refuses it too), code past the
// platform's static limits (below), calls that come to more slots written out than GL compiles in time,
// more outputs than GL carries, an instruction after main's ret that no label starts, and the
// instructions a stage lacks.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gpu/sm3_decode.h"

namespace platform::sm3 {

// Register files of the two stages.
constexpr uint32_t temp_registers = 32, output_registers = 12, colour_outputs = 4, int_registers = 16,
                   bool_registers = 16, labels = 2048, vertex_inputs = 16, pixel_inputs = 10,
                   vertex_samplers = 4, pixel_samplers = 16;
// What GL carries between the stages, at least, besides the position: 15 four-component varyings.
constexpr uint32_t max_varyings = 15;
// The platform's static limits of vs_3_0 and ps_3_0 code: loops and reps nested (through the calls
// made inside them), calls nested, if blocks nested (through calls too), and the instruction slots of
// the code (macros take several, sm3_slots.h). An invocation runs at most the instructions the platform
// guarantees; past them its loops stop turning.
constexpr uint32_t max_loop_nesting = 4, max_call_nesting = 4, max_if_nesting = 24, max_instruction_slots = 512,
                   max_executed_instructions = 65535;
// GL compiles every call written out where it stands (Mesa inlines each one): the compile units
// (sm3_slots.h) a function comes to that way are bounded by what llvmpipe compiles and draws first in
// well under a second (bench_gl_shader_limits). Code without calls can reach it too (more than 139
// cube reads, 192 pows), though the platform takes it.
constexpr uint32_t max_compile_units = 1536;

// An input or output register's declared usage: the components of the mask carry the usage's, in
// order (a register may hold several usages, each in its own components).
struct declaration_t {
    uint32_t reg = 0;
    uint32_t mask = 0xF;
    uint32_t usage = 0, usage_index = 0;
    bool centroid = false;
};

struct function_t {
    bool main = false;
    uint32_t label = 0;
    size_t first = 0, end = 0; // the body's instructions: [first, end)
};

struct analysis_t {
    bool vertex = true;
    uint32_t temps = 0;               // a bit per temporary register named
    uint32_t constants_end = 0;       // one past the highest float constant read directly
    bool constants_relative = false;  // a float constant read through a relative address
    bool inputs_relative = false, outputs_relative = false;
    bool address = false, loop_counter = false, predicate = false;
    uint32_t int_registers_read = 0, bool_registers_read = 0;       // a bit per register
    uint32_t int_registers_defined = 0, bool_registers_defined = 0; // by defi and defb: a bit per register
    bool position = false, face = false; // vPos, vFace
    uint32_t colour_outputs_written = 0; // a bit per oC register
    bool depth_written = false;
    std::vector<declaration_t> inputs, outputs;
    std::array<uint32_t, pixel_samplers> sampler_types{}; // 0: not declared
    // Literal registers: float constants (register, four float bits), integers, booleans.
    struct float_literal_t {
        uint32_t reg = 0;
        uint32_t bits[4] = {};
    };
    std::vector<float_literal_t> float_literals;
    std::array<std::array<int32_t, 4>, int_registers> int_literals{};
    std::array<bool, bool_registers> bool_literals{};
    std::vector<function_t> functions; // main first, then the subroutines in code order
    uint32_t deepest_loop = 0;        // loops and reps nested inside one another, through calls, at most
    uint32_t slots = 0;               // instruction slots of the code
    uint64_t compile_units = 0;       // main's, its calls written out
};

// False with the reason (naming the instruction's byte offset) when the program is refused.
bool analyse(const program_t& program, analysis_t& out, std::string& reason);

// The float constant register's literal, or null when no def sets it.
const analysis_t::float_literal_t* float_literal(const analysis_t& a, uint32_t reg);

} // namespace platform::sm3
