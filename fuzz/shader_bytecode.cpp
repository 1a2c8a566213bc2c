// Compiled shader code: the token walk, the constant table and the input semantics; every constant's
// description and default bytes are read, as the shader cache reads them; and the OpenGL program
// block, as the drawing backend reads it.
#include <cstring>

#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/shader_program.h"
#include "Platform/Gpu/shader_reflection.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    shader_code_t walked;
    const bool code_ok = shader_code_read(data, size, walked);
    if (code_ok && walked.tokens * 4 > size)
        __builtin_trap(); // the walk claimed tokens beyond the bytes

    shader_constant_table_t* table = nullptr;
    if (gpu_succeeded(get_shader_constant_table(data, size, &table))) {
        if (!code_ok)
            __builtin_trap(); // a table from code the walk refuses
        shader_constant_table_desc_t desc;
        table->get_desc(&desc);
        volatile uint32_t sum = uint32_t(std::strlen(desc.creator));
        for (uint32_t j = 0; j < desc.constants; ++j) {
            shader_constant_desc_t d;
            if (gpu_failed(table->get_constant_desc(table->get_constant(nullptr, j), &d, nullptr)))
                __builtin_trap();
            sum = sum + uint32_t(std::strlen(d.name)) + d.register_index + d.register_count;
            const auto* bytes = static_cast<const uint8_t*>(d.default_value);
            for (uint32_t b = 0; bytes && b < d.bytes; ++b)
                sum = sum + bytes[b];
        }
        table->release();
    }

    shader_semantic_t semantics[shader_max_input_semantics];
    uint32_t count = shader_max_input_semantics;
    if (gpu_succeeded(get_shader_input_semantics(data, size, semantics, &count))) {
        if (count > shader_max_input_semantics)
            __builtin_trap();
        for (uint32_t i = 0; i < count; ++i)
            if (semantics[i].usage > 13 || semantics[i].usage_index > 15)
                __builtin_trap();
    }

    shader_program_t program;
    bool found = false;
    if (shader_program_read(data, size, program, found) && found) {
        if (!code_ok || program.text.size() > size || program.attributes.size() > shader_program_max_attributes)
            __builtin_trap(); // a program from code the walk refuses, or more than the block holds
        for (const shader_program_attribute_t& a : program.attributes)
            if (a.location >= shader_program_max_attributes || a.usage > 13 || a.usage_index > 15)
                __builtin_trap();
    }
    return 0;
}
