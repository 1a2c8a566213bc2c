// Compiled code for every shader entry point the materials name: each entry written as the platform's
// assembly (content/render/asm/ENTRY.asm) and assembled, into the file table's shader cache under the
// name the engine derives from the profile, the source text, the entry point and the variant. The
// tables below are each entry's interface as its HLSL declares it (the inputs it reads and its constant
// table): the assembly must declare the same, or the build stops. Beside the token stream the code
// carries the entry compiled from its HLSL for the OpenGL backend (shader_compiler.h), when the build
// found the compilers: one file, two sources of the same shader. Keep the tables and the assembly in
// step with the sources in content/render/code; editing a source's text renames its cache files by
// itself.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/shader_program.h"
#include "Platform/Gpu/sm3_assemble.h"
#include "Render/shader_cache.h"
#include "assets.h"
#include "shader_compiler.h"

namespace content {

namespace {

namespace gpu = platform;
namespace usage = gpu::gpu_declusage;

struct input_t {
    uint8_t usage, index;
};

struct entry_t {
    const char* source; // below content/render/code
    const char* name;
    bool vertex;
    std::vector<input_t> inputs;
    std::vector<gpu::shader_layout_constant_t> constants;
};

gpu::shader_layout_constant_t vector(const char* name, uint16_t reg, uint16_t count = 1) {
    gpu::shader_layout_constant_t c;
    c.name = name;
    c.register_index = reg;
    c.register_count = count;
    c.elements = count;
    return c;
}

// The engine writes a matrix row by row, one register a row, and the programs read it so.
gpu::shader_layout_constant_t matrix(const char* name, uint16_t reg) {
    gpu::shader_layout_constant_t c = vector(name, reg, 4);
    c.parameter_class = gpu::parameter_class::matrix_rows;
    c.rows = 4;
    c.elements = 1;
    return c;
}

gpu::shader_layout_constant_t sampler(const char* name, uint16_t reg) {
    gpu::shader_layout_constant_t c;
    c.name = name;
    c.register_set = gpu::register_set::sampler;
    c.register_index = reg;
    c.parameter_class = gpu::parameter_class::object;
    c.parameter_type = gpu::parameter_type::sampler2d;
    c.columns = 1;
    return c;
}

const std::vector<entry_t>& entries() {
    static const std::vector<entry_t> table = {
        // scene.hlsl: lit models, painted ones and their depth.
        {"scene.hlsl", "vs_scene", true, {{usage::position, 0}, {usage::normal, 0}, {usage::texcoord, 0}},
         {matrix("worldMtx", 0), matrix("viewProjMtx", 4)}},
        {"scene.hlsl", "ps_scene", false, {},
         {vector("light_color", 0), vector("ambient_color", 1), sampler("QOR_TEXTURE_DIFFUSE", 0)}},
        {"scene.hlsl", "ps_paint", false, {},
         {vector("light_color", 0), vector("ambient_color", 1), vector("paint_color", 2),
          sampler("QOR_TEXTURE_DIFFUSE", 0)}},
        {"scene.hlsl", "vs_depth", true, {{usage::position, 0}}, {matrix("worldMtx", 0), matrix("viewProjMtx", 4)}},
        {"scene.hlsl", "ps_depth", false, {}, {}},
        // ocean.hlsl: the sea, raised by the ocean's heights and shaded with its normals.
        {"ocean.hlsl", "vs_sea", true, {{usage::position, 0}},
         {matrix("worldMtx", 0), matrix("viewProjMtx", 4), vector("eye_pos", 8), vector("qor_ocean", 9),
          sampler("QOR_TEXTURE_OCEAN", 0)}},
        {"ocean.hlsl", "ps_sea", false, {},
         {vector("qor_ocean", 0), vector("qor_ocean_color", 1), vector("eye_pos", 2), vector("qor_fog_color", 3),
          vector("qor_fog_planes", 4), vector("light_color", 5), vector("ambient_color", 6),
          sampler("QOR_TEXTURE_OCEANNORMAL", 0)}},
        // particle.hlsl: camera-facing sprites.
        {"particle.hlsl", "vs_particle", true,
         {{usage::position, 0}, {usage::texcoord, 0}, {usage::texcoord, 1}, {usage::texcoord, 2}, {usage::color, 0}},
         {matrix("worldMtx", 0), matrix("viewProjMtx", 4), matrix("cameraMtx", 8)}},
        {"particle.hlsl", "ps_particle", false, {}, {vector("particle_color", 0), sampler("QOR_TEXTURE_DIFFUSE", 0)}},
        // bullet.hlsl: both bullet pools, flat and in 3D, from the bullet vertex.
        {"bullet.hlsl", "vs_bullet", true,
         {{usage::position, 0}, {usage::texcoord, 0}, {usage::texcoord, 1}, {usage::texcoord, 2}, {usage::color, 0}},
         {matrix("worldMtx", 0), matrix("viewProjMtx", 4)}},
        {"bullet.hlsl", "ps_bullet", false, {}, {vector("particle_color", 0), sampler("QOR_TEXTURE_DIFFUSE", 0)}},
        // gui.hlsl: textured and text quads in device coordinates.
        {"gui.hlsl", "vs_gui", true, {{usage::position, 0}, {usage::color, 0}, {usage::texcoord, 0}}, {}},
        {"gui.hlsl", "ps_gui", false, {}, {sampler("QOR_TEXTURE_DIFFUSE", 0)}},
        {"gui.hlsl", "ps_font", false, {}, {sampler("QOR_TEXTURE_DIFFUSE", 0)}},
        // frame.hlsl: the full-screen passes.
        {"frame.hlsl", "vs_fullscreen", true, {{usage::position, 0}, {usage::texcoord, 0}},
         {vector("fsquad_transform", 0), vector("fsquad_uv_transform", 1)}},
        {"frame.hlsl", "ps_depthtolinear", false, {},
         {vector("depth_to_linear", 0), sampler("QOR_TEXTURE_MSAADEPTH", 0)}},
        {"frame.hlsl", "ps_upscale", false, {}, {sampler("QOR_TEXTURE_HALFSOFT", 0)}},
        {"frame.hlsl", "ps_bloomcut", false, {},
         {vector("qor_constant_bloom", 0), sampler("QOR_TEXTURE_FRAMEBUFFER", 0)}},
        {"frame.hlsl", "ps_gaussian", false, {}, {vector("fsquad_uv_transform", 0), sampler("QOR_TEXTURE_BLOOM", 0)}},
        {"frame.hlsl", "ps_fsquad", false, {},
         {vector("qor_constant_post", 0), vector("qor_constant_postcolor", 1), vector("qor_constant_bloom", 2),
          vector("qor_constant_gamma", 3), sampler("QOR_TEXTURE_FRAMEBUFFER", 0), sampler("QOR_TEXTURE_BLOOM", 1)}},
    };
    return table;
}

std::string constant_text(const gpu::shader_layout_constant_t& c) {
    static const char* const sets[] = {"b", "i", "c", "s"};
    return c.name + " " + (c.register_set < 4 ? sets[c.register_set] : "?") + std::to_string(c.register_index) +
           " x" + std::to_string(c.register_count) + " (class " + std::to_string(c.parameter_class) + ", " +
           std::to_string(c.rows) + "x" + std::to_string(c.columns) + ", " + std::to_string(c.elements) + " elements)";
}

// The entry's assembly assembled; throws where it does not assemble or declares another interface
// than the entry's table (constants, samplers and vertex inputs), which the engine reflects.
std::vector<uint8_t> assembled_code(const stage_t& stage, const entry_t& e) {
    const std::string file = std::string("render/asm/") + e.name + ".asm";
    const std::string assembly = stage.read_source(file);
    std::vector<uint8_t> code;
    gpu::sm3_assembly_error_t error;
    if (!gpu::sm3_assemble(assembly, code, &error))
        throw std::runtime_error(file + ":" + std::to_string(error.line) + ": " + error.reason);
    gpu::shader_code_t walked;
    gpu::shader_code_read(code.data(), code.size(), walked);
    if (walked.vertex() != e.vertex)
        throw std::runtime_error(file + ": the assembly is of the other stage");

    gpu::shader_constant_table_data_t table;
    bool found = false;
    if (!gpu::shader_constant_table_read(code.data(), code.size(), table, found))
        throw std::runtime_error(file + ": its constant table does not read");
    std::vector<std::string> want, got;
    for (const gpu::shader_layout_constant_t& c : e.constants)
        want.push_back(constant_text(c));
    for (const gpu::shader_constant_info_t& c : table.constants) {
        gpu::shader_layout_constant_t as;
        as.name = c.name;
        as.register_set = c.register_set;
        as.register_index = c.register_index;
        as.register_count = c.register_count;
        as.parameter_class = c.parameter_class;
        as.rows = c.rows;
        as.columns = c.columns;
        as.elements = c.elements;
        got.push_back(constant_text(as));
    }
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    if (want != got) {
        std::string listed;
        for (const std::string& c : got)
            listed += "\n  " + c;
        for (const std::string& c : want)
            listed += "\n  wanted: " + c;
        throw std::runtime_error(file + ": its constant table is not the entry's:" + listed);
    }

    if (e.vertex) {
        std::vector<gpu::shader_semantic_t> inputs;
        gpu::shader_input_semantics_read(code.data(), code.size(), inputs);
        bool same = inputs.size() == e.inputs.size();
        for (size_t i = 0; same && i < inputs.size(); ++i)
            same = inputs[i].usage == e.inputs[i].usage && inputs[i].usage_index == e.inputs[i].index;
        if (!same)
            throw std::runtime_error(file + ": its vertex inputs are not the entry's (usage and index, in order)");
    }
    return code;
}

} // namespace

void make_shader_code(const stage_t& stage) {
    const std::optional<shader_tools_t> tools = shader_tools_t::from_environment(stage.root / "shader_work");
    if (!tools)
        std::fprintf(stderr, "content_assets: no shader compiler (glslangValidator and spirv-cross): the shaders "
                             "carry no program, and OpenGL draws them from their token streams alone\n");
    for (const entry_t& e : entries()) {
        const std::string source = stage.read_source(std::string("render/code/") + e.source);
        std::vector<uint8_t> code = assembled_code(stage, e);
        if (tools) {
            std::string why;
            if (const auto program = compile_shader_program(*tools, source, e.source, e.name, e.vertex, e.constants, why)) {
                code = gpu::shader_program_attach(code.data(), code.size(), *program);
                if (code.empty())
                    throw std::runtime_error(std::string(e.source) + " " + e.name + ": its program does not fit the code");
            } else {
                std::fprintf(stderr, "content_assets: %s %s: no program (%s)\n", e.source, e.name, why.c_str());
            }
        }
        // Every material names its shaders with one variant.
        const char* profile = e.vertex ? "vs_3_0" : "ps_3_0";
        stage.write(file_table, qor3d::shader_cache_file_name(profile, source.c_str(), e.name, 0), code);
    }
}

} // namespace content
