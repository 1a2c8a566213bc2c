#pragma once
// The GL program for a shader's compiled code, from one of two sources: the program the code carries
// (our content build's 'KDGL' block, shader_program.h), which wins unless the caller asks for the
// translation, else the code's own token stream translated (sm3_translate.h). Both come out alike: GLSL 3.30 in the platform's conventions, the
// vertex inputs by usage and index, the samplers by name and register.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gpu/shader_program.h"

namespace platform {

struct gl_shader_source_t {
    shader_program_t program;
    struct sampler_t {
        std::string name;
        uint32_t reg = 0, count = 1;
    };
    std::vector<sampler_t> samplers;
    bool translated = false;
    // Float registers whose `def` literal the backend places in the file it sends (translated code
    // that reads its constants relatively).
    struct literal_t {
        uint32_t reg = 0;
        float value[4] = {};
    };
    std::vector<literal_t> literals;
};

// False when neither source gives a program; `why` then ends a sentence that begins with the shader's
// name ("pixel shader ps_x" + why), as "its OpenGL program is damaged at byte 40 (...)". With
// `translated_only` the program the code carries is passed over: the token stream is translated
// whatever else the code holds.
bool gl_shader_source(const std::vector<uint32_t>& code, bool vertex, gl_shader_source_t& out, std::string& why,
                      bool translated_only = false);

} // namespace platform
