/*
 * Runs decoding, analysis and GLSL writing in that order, each on what the step before filled in,
 * and stops at the first that fails.
 */
#include "Platform/Gpu/sm3_translate.h"

#include "Platform/Gpu/sm3_analyse.h"
#include "Platform/Gpu/sm3_decode.h"
#include "Platform/Gpu/sm3_glsl.h"

namespace platform {

bool sm3_translate(const void* code, size_t size, sm3_translation_t& out, std::string& reason) {
    // Cleared first, so a refused call leaves no earlier result.
    out = {};
    sm3::program_t program;
    sm3::decode_error_t error;
    if (!sm3::decode(code, size, program, &error)) {
        reason = "damaged at byte " + std::to_string(error.offset) + " (" + error.reason + ")";
        return false;
    }
    sm3::analysis_t analysis;
    if (!sm3::analyse(program, analysis, reason))
        return false;
    sm3::write_glsl(program, analysis, out);
    return true;
}

} // namespace platform
