#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Platform/Gpu/gl_conventions.h"
#include "Platform/Gpu/gl_shader_source.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/shader_program.h"
#include "Platform/Gpu/sm3_assemble.h"
#include "Platform/Gpu/sm3_decode.h"
#include "Platform/Gpu/sm3_print.h"
#include "Platform/Gpu/sm3_translate.h"
#include "Platform/System/shown_text.h"
#include "commands.h"
#include "file_io.h"

namespace {

const char* register_set_name(uint16_t set) {
    static const char* const names[] = {"bool", "int4", "float4", "sampler"};
    return set < 4 ? names[set] : "unknown";
}

const char* usage_name(uint32_t usage) {
    static const char* const names[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                        "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                        "color",    "fog",         "depth",        "sample"};
    return usage < 14 ? names[usage] : "unknown";
}

// Names, program texts and the words a mistake quotes come from the file: shown as script errors show
// a word (control bytes, quotes and backslashes as \xNN), whole, so that a crafted file puts no escape
// sequence on the terminal.
std::string shown(std::string_view text) { return platform::shown_text(text, text.size()); }

// A program's text line by line: its line feeds stay, every other byte as shown() shows it.
void print_program_text(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::printf("%s\n", shown(text.substr(at, end - at)).c_str());
        at = end + 1;
    }
}

// GLSL as a compiler reads it, but for what a terminal would act on: line feeds and tabs as they are, every
// other control byte (ESC among them, and the C1 controls as UTF-8 writes them), DEL and a byte of no
// UTF-8 character as \xNN.
std::string terminal_safe(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
                escape(c);
            else
                out += char(c);
            ++i;
            continue;
        }
        // A whole UTF-8 character of two to four bytes, not a C1 control (U+0080 to U+009F).
        const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool whole = length > 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (whole && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            whole = false;
        if (!whole) {
            escape(c);
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

int damaged(const std::string& path, const platform::shader_read_error_t& error) {
    return kdtool_fail("shader: " + path + ": damaged at byte " + std::to_string(error.offset) + ": " + error.reason);
}

// Shader-model-3 assembly to code as the cache holds it; code the OpenGL backend would not translate
// is refused, so an author learns it here rather than from a blank screen.
int shader_asm(const kdtool_args& args) {
    if (args.size() != 3)
        return kdtool_fail("shader asm: give FILE.asm OUT.psc");
    std::string text, why;
    if (!kdtool_read_file(args[1], text, &why))
        return kdtool_fail("shader asm: " + args[1] + ": " + why);
    std::vector<uint8_t> code;
    platform::sm3_assembly_error_t error;
    if (!platform::sm3_assemble(text, code, &error))
        return kdtool_fail("shader asm: " + args[1] + ":" + std::to_string(error.line) + ": " + shown(error.reason));
    platform::sm3_translation_t translation;
    if (!platform::sm3_translate(code.data(), code.size(), translation, why))
        return kdtool_fail("shader asm: " + args[1] + ": assembled, but OpenGL would not draw it: " + shown(why));
    if (!kdtool_write_file(args[2], std::string(code.begin(), code.end()), &why))
        return kdtool_fail("shader asm: " + args[2] + ": " + why);
    return 0;
}

// The GLSL the OpenGL backend compiles for the code: the program it carries, else its translation.
int shader_glsl(const kdtool_args& args) {
    if (args.size() != 2)
        return kdtool_fail("shader glsl: give IN.psc");
    std::string bytes, why;
    if (!kdtool_read_file(args[1], bytes, &why))
        return kdtool_fail("shader glsl: " + args[1] + ": " + why);
    platform::shader_code_t code;
    platform::shader_read_error_t error;
    if (!platform::shader_code_read(bytes.data(), bytes.size(), code, &error))
        return damaged(args[1], error);
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    platform::gl_shader_source_t source;
    if (!platform::gl_shader_source(words, code.vertex(), source, why))
        return kdtool_fail("shader glsl: " + args[1] + shown(why));
    // As the backend gives it to GL: with the platform's conventions around its main function. What
    // is said of it is in comments, so the whole output compiles.
    const std::string text = code.vertex() ? platform::gl_adapt_vertex_shader(source.program.text)
                                           : platform::gl_adapt_pixel_shader(source.program.text);
    if (text.empty())
        return kdtool_fail("shader glsl: " + args[1] + ": its OpenGL program has no main function");
    std::printf("// %s\n", source.translated ? "translated from the token stream" : "carried by the code");
    for (const platform::shader_program_attribute_t& a : source.program.attributes)
        std::printf("//   location %u  %s %u\n", a.location, usage_name(a.usage), a.usage_index);
    for (const platform::gl_shader_source_t::sampler_t& s : source.samplers)
        std::printf("//   sampler %s  register %u\n", shown(s.name).c_str(), s.reg);
    std::fputs(terminal_safe(text).c_str(), stdout);
    return 0;
}

} // namespace

int cmd_shader(const kdtool_args& args) {
    if (!args.empty() && args[0] == "asm")
        return shader_asm(args);
    if (!args.empty() && args[0] == "glsl")
        return shader_glsl(args);
    if (args.size() != 1)
        return kdtool_fail("shader: give IN.psc, asm FILE.asm OUT.psc, or glsl IN.psc");
    std::string bytes, why;
    if (!kdtool_read_file(args[0], bytes, &why))
        return kdtool_fail("shader: " + args[0] + ": " + why);
    platform::shader_read_error_t error;
    platform::shader_constant_table_data_t table;
    bool found = false;
    if (!platform::shader_constant_table_read(bytes.data(), bytes.size(), table, found, &error))
        return damaged(args[0], error);
    std::vector<platform::shader_semantic_t> inputs;
    if (!platform::shader_input_semantics_read(bytes.data(), bytes.size(), inputs, &error))
        return damaged(args[0], error);
    platform::shader_program_t program;
    bool has_program = false;
    if (!platform::shader_program_read(bytes.data(), bytes.size(), program, has_program, &error))
        return damaged(args[0], error);
    platform::shader_code_t code;
    platform::shader_code_read(bytes.data(), bytes.size(), code);

    std::printf("version %s_%u_%u\n", code.vertex() ? "vs" : "ps", code.major(), code.minor());
    if (!found) {
        std::printf("constants: none (no constant table)\n");
    } else {
        std::printf("constants %zu\n", table.constants.size());
        for (const platform::shader_constant_info_t& c : table.constants)
            std::printf("  %s  %s  index %u  count %u  size %u  default %s\n", shown(c.name).c_str(),
                        register_set_name(c.register_set), c.register_index, c.register_count, c.bytes,
                        c.has_default ? "yes" : "no");
    }
    std::printf("inputs %zu\n", inputs.size());
    for (const platform::shader_semantic_t& s : inputs)
        std::printf("  %s %u\n", usage_name(s.usage), s.usage_index);
    if (!has_program) {
        std::printf("program: none (made without the shader compiler)\n");
        // Its instructions as the assembler writes them (shader_asm reads them back).
        platform::sm3::program_t decoded;
        platform::sm3::decode_error_t decode_error;
        if (!platform::sm3::decode(bytes.data(), bytes.size(), decoded, &decode_error)) {
            std::printf("instructions: not read (%s)\n", shown(decode_error.reason).c_str());
            return 0;
        }
        std::printf("instructions %zu\n", decoded.instructions.size());
        const std::string listing = platform::sm3::print_program(decoded);
        for (size_t at = listing.find('\n') + 1; at < listing.size();) {
            const size_t end = listing.find('\n', at);
            std::printf("  %s\n", listing.substr(at, end - at).c_str());
            at = end + 1;
        }
        return 0;
    }
    std::printf("program %zu bytes, attributes %zu\n", program.text.size(), program.attributes.size());
    for (const platform::shader_program_attribute_t& a : program.attributes)
        std::printf("  location %u  %s %u\n", a.location, usage_name(a.usage), a.usage_index);
    print_program_text(program.text);
    return 0;
}
