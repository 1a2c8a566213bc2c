/*
 * Fills a gl_shader_source_t from compiled shader code, trying the embedded program first and the
 * token stream second. Each path sets the program and the samplers; only translation adds literals
 * and sets the translated flag. Every failure returns false with a reason in why.
 */
#include "Platform/Gpu/gl_shader_source.h"

#include <algorithm>

#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/sm3_translate.h"

namespace platform {

bool gl_shader_source(const std::vector<uint32_t>& code, bool vertex, gl_shader_source_t& out, std::string& why,
                      bool translated_only) {
    out = {};
    const void* bytes = code.data();
    const size_t size = code.size() * 4;
    bool found = false;
    shader_read_error_t error;
    // A damaged embedded program is an error in itself and does not fall back to translation.
    if (!shader_program_read(bytes, size, out.program, found, &error)) {
        why = ": its OpenGL program is damaged at byte " + std::to_string(error.offset) + " (" + error.reason + ")";
        return false;
    }
    if (found && !translated_only) {
        // Samplers by the constant table's names and registers, as the program keeps them.
        shader_constant_table_data_t table;
        bool has_table = false;
        // Without a readable constant table the sampler list stays empty and the program is still
        // accepted. A register count of 0 is raised to 1, so each sampler covers at least one
        // register.
        if (shader_constant_table_read(bytes, size, table, has_table))
            for (const shader_constant_info_t& c : table.constants)
                if (c.register_set == register_set::sampler)
                    out.samplers.push_back({c.name, c.register_index, std::max<uint32_t>(c.register_count, 1)});
        return true;
    }
    sm3_translation_t translation;
    std::string reason;
    // The message's first half tells a program passed over on request from one that is absent.
    const char* no_program = found ? " is drawn from its token stream alone" : " has no OpenGL program";
    if (!sm3_translate(bytes, size, translation, reason)) {
        why = no_program + std::string(" and its code is not translated (") + reason + ")";
        return false;
    }
    // The stage comes from the translation's result, so it can be checked only now.
    if (translation.program.vertex != vertex) {
        why = no_program + std::string(" and its code is of the other stage");
        return false;
    }
    out.program = std::move(translation.program);
    for (const sm3_sampler_t& s : translation.samplers)
        out.samplers.push_back({s.name, s.reg, 1});
    for (const sm3_literal_t& l : translation.literals)
        out.literals.push_back({l.reg, {l.value[0], l.value[1], l.value[2], l.value[3]}});
    out.translated = true;
    return true;
}

} // namespace platform
