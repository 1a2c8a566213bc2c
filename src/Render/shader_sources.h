#pragma once
// Shader source texts by file name (the entry's file name with its extension), kept until the process
// ends, and the include handler that would hand them to a shader compiler. Shaders arrive precompiled,
// so nothing compiles here; the shader cache names its files from the hash of a source's text.
#include <string>

#include "Json/stringhash.h"
#include "Platform/Gpu/shader_include.h"

class binary_stream_t;

namespace qor3d {

// Package-entry loader of "hlsl": the stream's remaining bytes as the text; the first text of a name wins.
void load_hlsl(stringhash& name, binary_stream_t& stream);
// The text under that file name, or null.
const std::string* find_shader_source(stringhash name);
// Forgets every text; for tests.
void clear_shader_sources();

// Opens a source by the hash of its file name; closing frees nothing (the registry owns the texts).
class include_handler_t final : public platform::shader_include_t {
public:
    platform::gpu_result open(uint32_t type, const char* file_name, const void* parent_data, const void** data,
                              uint32_t* bytes) override;
    platform::gpu_result close(const void* data) override;
};

extern include_handler_t myd3dxinclude;

} // namespace qor3d
