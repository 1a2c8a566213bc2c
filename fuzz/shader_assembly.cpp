// Shader-model-3 assembly (kdtool shader asm): any text is assembled or refused with its line and
// reason; what assembles is code the platform's readers walk whole, constant table included.
#include <string_view>

#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/sm3_assemble.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    std::vector<uint8_t> code;
    sm3_assembly_error_t error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!sm3_assemble(text, code, &error)) {
        if (error.reason.empty() || error.line == 0)
            __builtin_trap();
        return 0;
    }
    shader_code_t walked;
    shader_constant_table_data_t table;
    bool found = false;
    if (!shader_code_read(code.data(), code.size(), walked) || walked.major() != 3 ||
        !shader_constant_table_read(code.data(), code.size(), table, found) || !found)
        __builtin_trap();
    return 0;
}
