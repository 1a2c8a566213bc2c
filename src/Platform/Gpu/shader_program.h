#pragma once
// The program a compiled shader carries for the OpenGL backend: GLSL 3.30 made from the shader's HLSL
// at content build time, in a comment block of the code tagged 'KDGL', beside the constant table. The
// platform's own code never reads the comment, so the code, its constant table and its inputs stay as
// they are; code without the block is code made without the compiler, whose token stream the backend
// translates instead (sm3_translate.h).
//
// The text keeps the platform's conventions (clip depth 0..1, y up, pixel centres on whole numbers);
// the backend converts them. By convention of the build that makes it:
// - a vertex shader writes gl_Position; its outputs and the pixel shader's inputs are named after their
//   semantics (kd_v_TEXCOORD0, kd_v_COLOR0, ...), so the two stages link as the platform pairs them;
// - the pixel shader's colour outputs are kd_color0 .. kd_color3;
// - the float constant registers are one array, kd_vs_c (vertex) or kd_ps_c (pixel), indexed by
//   register, so the constant table's placement holds;
// - samplers keep the constant table's names and are bound by its sampler registers;
// - the vertex inputs are listed here by attribute location with their declaration usage and index.
//
// Layout after the tag (little-endian 32-bit words unless said): version (1), stage (0 vertex, 1
// pixel), attribute count, then per attribute four bytes {location, usage, usage index, 0}, then the
// text's byte count and the text, padded with zeros to a whole word.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gpu/shader_bytecode.h"

namespace platform {

constexpr uint32_t shader_program_fourcc = 0x4C47444B; // 'KDGL', low byte first
constexpr uint32_t shader_program_version = 1;
constexpr uint32_t shader_program_max_attributes = 16;
constexpr uint32_t shader_program_max_text = 1u << 20;

struct shader_program_attribute_t {
    uint8_t location = 0;
    uint8_t usage = 0; // declaration usage: position 0, normal 3, texcoord 5, color 10, ...
    uint8_t usage_index = 0;
    bool operator==(const shader_program_attribute_t&) const = default;
};

struct shader_program_t {
    bool vertex = true;
    std::vector<shader_program_attribute_t> attributes; // vertex shaders only
    std::string text;
};

// The block's payload, the tag not included (shader_code_layout_t::program takes it).
std::vector<uint8_t> shader_program_write(const shader_program_t& program);

// Compiled code with the program's block added after its leading comments (the constant table), as
// the content build carries a program beside the code assembled for it. Empty when the code does not
// read whole, already carries a program, or the block is longer than a comment holds.
std::vector<uint8_t> shader_program_attach(const void* code, size_t size, const shader_program_t& program);

// found is false (and the call true) when the code holds no program. The stage must be the code's
// own, attribute locations below 16 and usages known, the text inside the block and free of NULs.
bool shader_program_read(const void* code, size_t size, shader_program_t& out, bool& found,
                         shader_read_error_t* error = nullptr);

} // namespace platform
