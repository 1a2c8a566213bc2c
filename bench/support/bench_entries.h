#pragma once
// Render entries the benchmarks load from text, files they write into their working folder, and the
// material of the GUI quads (texture elements, texts, the text box and menus draw with it).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/material.h"
#include "Render/shader_cache.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"

inline void load_entry(const char* name, const char* text, void (*loader)(stringhash&, binary_stream_t&)) {
    binary_stream_t stream;
    stream.open_memory(text, uint32_t(std::strlen(text)));
    stringhash h(name);
    loader(h, stream);
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A shader whose vertex variant takes position, colour and texture coordinates and whose pixel variant
// samples QOR_TEXTURE_DIFFUSE, a block without culling, and each named material drawing the OPAQUE
// layer with them. Needs a device with the render resources.
inline void load_gui_materials(std::initializer_list<const char*> materials) {
    static const char* const source = "float4 main() : COLOR { return 1; } // bench gui";
    load_entry("bench_gui.hlsl", source, qor3d::load_hlsl);
    platform::shader_code_layout_t vs;
    vs.inputs = {{platform::gpu_declusage::position, 0, 0},
                 {platform::gpu_declusage::color, 0, 1},
                 {platform::gpu_declusage::texcoord, 0, 2}};
    write_file(qor3d::shader_cache_file_name("vs_3_0", source, "vs_gui", 0), platform::shader_code_write(vs));
    platform::shader_code_layout_t ps;
    ps.vertex = false;
    ps.constants.push_back({"QOR_TEXTURE_DIFFUSE", platform::register_set::sampler, 0, 1,
                            platform::parameter_class::object, platform::parameter_type::sampler2d, 1, 1, 1, {}});
    write_file(qor3d::shader_cache_file_name("ps_3_0", source, "ps_gui", 0), platform::shader_code_write(ps));
    load_entry("bench_gui.rsb", R"({"RS_CULLMODE": "CULL_NONE"})", qor3d::load_renderstate_block);
    for (const char* material : materials)
        load_entry(material, R"({"OPAQUE": {"RENDERSTATEBLOCK": "bench_gui.rsb",
                                            "VERTEXSHADER": ["bench_gui.hlsl", "vs_gui"],
                                            "PIXELSHADER": ["bench_gui.hlsl", "ps_gui"]}})",
                   qor3d::load_material);
}
