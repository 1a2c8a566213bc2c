// Compiled code translated for the OpenGL backend by our own translator: damaged code is refused with a
// reason, never read past its bytes; what is translated has a main function, at most 16 vertex inputs
// and samplers of registers 0 to 15, and stays within the platform's static limits and the compile
// bound (what GL may take to compile and an invocation may run is bounded). The decoder, the printer
// and the assembler agree on it: the printed instructions of code the translator takes assemble back
// to the same instructions.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Gpu/sm3_analyse.h"
#include "Platform/Gpu/sm3_assemble.h"
#include "Platform/Gpu/sm3_decode.h"
#include "Platform/Gpu/sm3_texel_copy.h"
#include "Platform/Gpu/sm3_print.h"
#include "Platform/Gpu/sm3_translate.h"
#include "fuzz_target.h"

namespace {

// The instructions encoded again, with what a text cannot say the same way made alike: a NaN's
// payload, a boolean's word other than 0 or 1.
std::vector<uint32_t> instruction_words(const platform::sm3::program_t& program) {
    using namespace platform::sm3;
    std::vector<uint32_t> out;
    for (instruction_t ins : program.instructions) {
        if (ins.opcode == op::def)
            for (uint32_t& v : ins.values) {
                float f;
                std::memcpy(&f, &v, 4);
                if (std::isnan(f))
                    v = 0x7FC00000u;
            }
        if (ins.opcode == op::defb)
            ins.values[0] = ins.values[0] != 0;
        encode(ins, out);
    }
    return out;
}

} // namespace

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
        translation.program.text.find('\0') != std::string::npos ||
        translation.program.attributes.size() > shader_program_max_attributes)
        __builtin_trap();
    for (const sm3_sampler_t& s : translation.samplers)
        if (s.reg >= 16 || s.name.empty())
            __builtin_trap();

    sm3::program_t program, again;
    if (!sm3::decode(bytes.data(), bytes.size(), program))
        __builtin_trap(); // translated, so decoded
    // A texel passed on unchanged is read through a sampler the translation binds.
    if (const int32_t copied = sm3::texel_copy_sampler(program); copied >= 0) {
        bool bound = false;
        for (const sm3_sampler_t& s : translation.samplers)
            bound |= s.reg == uint32_t(copied);
        if (program.vertex() || !bound)
            __builtin_trap();
    }
    sm3::analysis_t analysis;
    std::string why;
    if (!sm3::analyse(program, analysis, why) || analysis.slots > sm3::max_instruction_slots ||
        analysis.deepest_loop > sm3::max_loop_nesting || analysis.compile_units > sm3::max_compile_units ||
        (analysis.deepest_loop && translation.program.text.find("kd_exec < 65535") == std::string::npos))
        __builtin_trap();
    std::vector<uint8_t> reassembled;
    if (!sm3_assemble(sm3::print_program(program), reassembled) ||
        !sm3::decode(reassembled.data(), reassembled.size(), again) ||
        instruction_words(again) != instruction_words(program))
        __builtin_trap();
    return 0;
}
