// Compiled code translated for the OpenGL backend (MojoShader behind our own reading and rewriting):
// damaged code is refused with a reason, never read past its bytes; what is translated has a main
// function, at most 16 vertex inputs and samplers of registers 0 to 15.
#include <string>
#include <vector>

#include "Platform/Gpu/sm3_translate.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    // Exactly the bytes given, on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    sm3_translation_t translation;
    std::string reason;
    if (!sm3_translate(bytes.data(), bytes.size(), translation, reason)) {
        if (reason.empty())
            __builtin_trap(); // a refusal names its reason
        return 0;
    }
    if (translation.program.text.find("void main()") == std::string::npos ||
        translation.program.attributes.size() > shader_program_max_attributes)
        __builtin_trap();
    for (const sm3_sampler_t& s : translation.samplers)
        if (s.reg >= 16 || s.name.empty())
            __builtin_trap();
    return 0;
}
