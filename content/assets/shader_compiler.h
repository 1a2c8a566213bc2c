#pragma once
// The content's shaders compiled for the OpenGL backend: one entry point of an HLSL source, in the
// platform's third shader model, through Debian's glslangValidator (HLSL to SPIR-V, DX9-compatible)
// and spirv-cross (SPIR-V to GLSL 3.30), into the program a compiled shader carries
// (Platform/Gpu/shader_program.h).
//
// The constant table the content declares for the entry stays the authority: the build places each
// constant and sampler at the table's register before compiling (the other globals of the source at
// registers past the entry's), compiles matrices row by row (the engine writes a matrix's rows into
// consecutive registers), and checks that the output reads the constants and samplers where the table
// says. A source that does not compile, or output that breaks the conventions, stops the build.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/shader_program.h"

namespace content {

struct shader_tools_t {
    std::filesystem::path glslang;     // glslangValidator
    std::filesystem::path spirv_cross; // spirv-cross
    std::filesystem::path work;        // a folder for the intermediate files

    // From KD_GLSLANG and KD_SPIRV_CROSS (the build finds them); nullopt when either is unset or empty.
    static std::optional<shader_tools_t> from_environment(const std::filesystem::path& work);
};

// The program of one entry point. No value, with the reason in `why`, when the entry uses what the
// backend cannot draw (a semantic it does not map); throws when the compile fails.
std::optional<platform::shader_program_t> compile_shader_program(
    const shader_tools_t& tools, const std::string& source, const std::string& source_name, const std::string& entry,
    bool vertex, const std::vector<platform::shader_layout_constant_t>& table, std::string& why);

// The text glslangValidator compiles: the source with the row-by-row matrix rule and each top-level
// constant and sampler placed at its register (exposed for tests).
std::string place_registers(const std::string& source, const std::vector<platform::shader_layout_constant_t>& table);

} // namespace content
