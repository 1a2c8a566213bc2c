#pragma once
// The interface a shader compiler calls to open the files a source includes. Nothing in the program
// compiles shaders; the renderer implements it so that a compiler could be given it.
#include <cstdint>

#include "Platform/Gpu/gpu_types.h"

namespace platform {

namespace include_type {
constexpr uint32_t local = 0;  // #include "name"
constexpr uint32_t system = 1; // #include <name>
} // namespace include_type

class shader_include_t {
public:
    // Reports the included text and its length for a file name; parent_data is the text that includes it.
    virtual gpu_result open(uint32_t type, const char* file_name, const void* parent_data, const void** data,
                            uint32_t* bytes) = 0;
    // Gives back what open reported.
    virtual gpu_result close(const void* data) = 0;

protected:
    ~shader_include_t() = default; // never deleted through the interface
};

} // namespace platform
