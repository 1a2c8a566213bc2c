#pragma once
// Shader-model-3 instructions as records: the one decoder of vs_3_0 / ps_3_0 token streams that the
// reader (shader_bytecode.h), the assembler (sm3_assemble.h), the printer (sm3_print.h) and the
// translator (sm3_translate.h) share, and its inverse, the encoder. An instruction is its number and
// controls (a comparison, texld's project or bias), an optional predicate, its destination and its
// sources, each a register with its mask or swizzle, modifiers and relative address; `def`, `defi` and
// `defb` keep their literal words, `dcl` its usage or texture type. The instruction forms (names,
// destinations, sources) are one table for all of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gpu/sm3_tokens.h"

namespace platform::sm3 {

struct form_t {
    const char* name;
    uint32_t opcode;
    uint8_t dests, sources;
};

// The form of an instruction number, or null when shader model 3 has none of that number. dcl, def,
// defi and defb are listed with their register as the destination; their other words are read apart.
const form_t* form_of(uint32_t opcode);
// The forms by name, for the assembler ("texld" and its controls "texldp" and "texldb" are one form).
const form_t* form_named(const std::string& name);

// A register as an instruction names it.
struct operand_t {
    uint32_t type = 0, number = 0;
    bool relative = false;
    uint32_t address_type = 0;      // reg::address (a0) or reg::loop (aL)
    uint32_t address_component = 0; // a0's component
    uint32_t mask = 0xF;            // a destination's write mask
    uint32_t modifiers = 0;         // a destination's dstmod bits, a source's srcmod value
    uint32_t shift = 0;             // a destination's result shift (none in shader model 3)
    uint32_t swizzle = identity_swizzle;
    // The component of the source that its position c (0 x .. 3 w) reads.
    uint32_t component(uint32_t c) const { return (swizzle >> (2 * c)) & 3; }
};

struct instruction_t {
    uint32_t opcode = 0;
    uint32_t controls = 0;
    bool predicated = false;
    size_t token = 0; // token index of the instruction in the stream
    bool has_dest = false;
    operand_t dest;
    operand_t predicate;
    uint32_t source_count = 0;
    operand_t sources[4];
    // def: four float bits; defi: four integers; defb: one boolean.
    uint32_t values[4] = {};
    // dcl: the usage and its index (inputs and outputs), or the texture type (samplers).
    uint32_t usage = 0, usage_index = 0, texture_type = 0;
};

struct program_t {
    uint32_t version = 0;
    bool vertex() const { return (version >> 16) == 0xFFFE; }
    uint32_t major() const { return (version >> 8) & 0xFF; }
    uint32_t minor() const { return version & 0xFF; }
    std::vector<instruction_t> instructions; // comments left out
};

struct decode_error_t {
    size_t offset = 0; // byte offset of the instruction at fault
    std::string reason;
};

// One instruction of shader model 2 or 3 from its token and its `length` parameter tokens (the walk
// of shader_bytecode.h has found that they lie inside the stream). False with the reason when its
// parameters are not those of its form.
bool decode_instruction(const uint32_t* tokens, uint32_t length, instruction_t& out, std::string& reason);

// The whole stream: walked from its version token to its end token, then every instruction decoded.
bool decode(const void* data, size_t size, program_t& out, decode_error_t* error = nullptr);

// The instruction's tokens, appended to `out`: the inverse of decode_instruction.
void encode(const instruction_t& ins, std::vector<uint32_t>& out);

// Instructions without a destination parameter (flow control, calls, labels).
bool has_destination(uint32_t opcode);

} // namespace platform::sm3
