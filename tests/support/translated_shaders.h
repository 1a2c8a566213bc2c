#pragma once
// The default content's GUI, lit-model and bullet shaders written again as the platform's assembly
// (content/render/asm), assembled and put in a package under the shader cache's names for them:
// an engine that loads the package before its file table draws those shaders from their translated
// token streams instead of the programs the content build compiled. Tests and benchmarks share it.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/package_entry.h"
#include "Platform/Gpu/sm3_assemble.h"
#include "Render/shader_cache.h"

struct translated_shader_t {
    const char* source; // below content/render/code
    const char* entry;  // its assembly is content/render/asm/ENTRY.asm
    bool vertex;
    std::string cache_name;
    std::vector<uint8_t> code;
};

// Every entry assembled, with its cache name; false with the reason when a file is missing or an
// assembly does not assemble.
inline bool translated_shaders(const std::string& source_dir, std::vector<translated_shader_t>& out,
                               std::string& error) {
    out = {{"gui.hlsl", "vs_gui", true, {}, {}},       {"gui.hlsl", "ps_gui", false, {}, {}},
           {"gui.hlsl", "ps_font", false, {}, {}},     {"scene.hlsl", "vs_scene", true, {}, {}},
           {"scene.hlsl", "ps_scene", false, {}, {}},  {"scene.hlsl", "ps_paint", false, {}, {}},
           {"bullet.hlsl", "vs_bullet", true, {}, {}}, {"bullet.hlsl", "ps_bullet", false, {}, {}}};
    const auto read = [&](const std::string& path, std::string& text) {
        std::ifstream file(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof())
            error = path + ": cannot be read";
        return error.empty() && !text.empty();
    };
    for (translated_shader_t& s : out) {
        std::string source, assembly;
        if (!read(source_dir + "/content/render/code/" + s.source, source) ||
            !read(source_dir + "/content/render/asm/" + s.entry + ".asm", assembly)) {
            if (error.empty())
                error = std::string(s.entry) + ": its source or assembly is missing";
            return false;
        }
        platform::sm3_assembly_error_t why;
        if (!platform::sm3_assemble(assembly, s.code, &why)) {
            error = std::string(s.entry) + ".asm:" + std::to_string(why.line) + ": " + why.reason;
            return false;
        }
        s.cache_name = qor3d::shader_cache_file_name(s.vertex ? "vs_3_0" : "ps_3_0", source.c_str(), s.entry, 0);
    }
    return true;
}

// The package of those cache files, written at `path`.
inline bool write_translated_shader_package(const std::string& source_dir, const std::string& path,
                                            std::vector<translated_shader_t>& shaders, std::string& error) {
    if (!translated_shaders(source_dir, shaders, error))
        return false;
    std::vector<uint8_t> package;
    for (const translated_shader_t& s : shaders)
        if (!package_entry_write(package, s.cache_name, s.code.data(), s.code.size())) {
            error = s.cache_name + ": does not fit a package entry";
            return false;
        }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
    if (!file.good()) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}
