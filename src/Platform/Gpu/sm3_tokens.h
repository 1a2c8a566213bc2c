#pragma once
// The numbers of shader-model-3 token streams that the assembler writes and the translator rewrites:
// instruction numbers, register types, the fields of instruction and parameter tokens.
#include <cstdint>

namespace platform::sm3 {

// Instructions.
namespace op {
constexpr uint32_t nop = 0, mov = 1, add = 2, sub = 3, mad = 4, mul = 5, rcp = 6, rsq = 7, dp3 = 8, dp4 = 9,
                   min = 10, max = 11, slt = 12, sge = 13, exp = 14, log = 15, lit = 16, dst = 17, lrp = 18,
                   frc = 19, m4x4 = 20, m4x3 = 21, m3x4 = 22, m3x3 = 23, m3x2 = 24, call = 25, callnz = 26,
                   loop = 27, ret = 28, endloop = 29, label = 30, dcl = 31, pow = 32, crs = 33, sgn = 34, abs = 35,
                   nrm = 36, sincos = 37, rep = 38, endrep = 39, if_ = 40, ifc = 41, else_ = 42, endif = 43,
                   break_ = 44, breakc = 45, mova = 46, defb = 47, defi = 48, texkill = 65, texld = 66, expp = 78,
                   logp = 79, def = 81, cmp = 88, dp2add = 90, dsx = 91, dsy = 92, texldd = 93, setp = 94,
                   texldl = 95, breakp = 96, comment = 0xFFFE, end = 0xFFFF;
}

// Register types.
namespace reg {
constexpr uint32_t temp = 0, input = 1, constant = 2, address = 3, output = 6, const_int = 7, color_out = 8,
                   depth_out = 9, sampler = 10, const_bool = 14, loop = 15, misc = 17, label = 18, predicate = 19;
}

// Source modifiers (bits 24-27 of a source token).
namespace srcmod {
constexpr uint32_t none = 0, negate = 1, abs = 11, abs_negate = 12, not_ = 13;
}

// Destination modifiers (bits 20-23 of a destination token).
namespace dstmod {
constexpr uint32_t saturate = 1, partial_precision = 2, centroid = 4;
}

// Comparisons (bits 16-23 of ifc, breakc and setp), and texld's controls.
namespace cmp {
constexpr uint32_t gt = 1, eq = 2, ge = 3, lt = 4, ne = 5, le = 6;
}
constexpr uint32_t texld_project = 1, texld_bias = 2;

// Texture types of a sampler declaration (bits 27-30 of its first token).
namespace texture_type {
constexpr uint32_t two_d = 2, cube = 3, volume = 4;
}

constexpr uint32_t predicated_bit = 1u << 28;
constexpr uint32_t relative_bit = 1u << 13;
constexpr uint32_t identity_swizzle = 0xE4;

inline uint32_t opcode_of(uint32_t token) { return token & 0xFFFF; }
inline uint32_t controls_of(uint32_t token) { return (token >> 16) & 0xFF; }
inline uint32_t length_of(uint32_t token) { return (token >> 24) & 0xF; }
inline uint32_t register_type(uint32_t param) { return ((param >> 28) & 7) | ((param >> 8) & 0x18); }
inline uint32_t register_number(uint32_t param) { return param & 0x7FF; }
inline uint32_t register_bits(uint32_t type) { return (type & 7) << 28 | ((type >> 3) & 3) << 11; }
inline uint32_t write_mask(uint32_t dest) { return (dest >> 16) & 0xF; }
inline uint32_t swizzle_of(uint32_t source) { return (source >> 16) & 0xFF; }
inline uint32_t source_modifier(uint32_t source) { return (source >> 24) & 0xF; }

} // namespace platform::sm3
