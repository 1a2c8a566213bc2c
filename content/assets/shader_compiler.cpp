/*
 * Turns one HLSL entry point into GLSL 3.30 text by running two command-line tools, with the
 * caller's constant table deciding which registers the globals take. The source is first rewritten
 * with explicit registers, then glslang compiles it to SPIR-V. The module's words are scanned for
 * inputs and outputs, and some decorations are patched in place before spirv-cross translates the
 * result. The GLSL is then stripped of layouts and its names made uniform. Intermediate files and
 * the tools' log go to the work folder, and each step reads what the step before it wrote there.
 */
#include "shader_compiler.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include "Platform/Gpu/gpu_types.h"

extern char** environ;

namespace content {

namespace gpu = platform;

// Reads both tool paths from the environment. A variable that is set but empty counts as unset,
// and one missing path gives nullopt, so a returned value has two non-empty paths. Whether the
// files exist is not tested here; that shows when run_tool starts them.
std::optional<shader_tools_t> shader_tools_t::from_environment(const std::filesystem::path& work) {
    const char* glslang = std::getenv("KD_GLSLANG");
    const char* spirv_cross = std::getenv("KD_SPIRV_CROSS");
    if (!glslang || !*glslang || !spirv_cross || !*spirv_cross)
        return std::nullopt;
    return shader_tools_t{glslang, spirv_cross, work};
}

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error(path.string() + ": cannot be read");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The stream is tested once, after the flush: a failed open leaves it in a failed state that the
// write keeps, and the flush pushes out buffered bytes, so a full disk is noticed here too.
void write_file(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), std::streamsize(size));
    if (!file.flush())
        throw std::runtime_error(path.string() + ": cannot be written");
}

// Runs a tool without a shell, its output into `log`; its exit status, or -1 when it could not run.
int run_tool(const std::vector<std::string>& args, const std::filesystem::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in the order they were added, so descriptor 1 already points at the log when it
    // is copied to 2. Both streams then share one file and one offset, and error text lands in the
    // log for the exceptions that quote it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the spawn. posix_spawn takes
    // non-const pointers but does not change the text, hence the const_cast. The list must end
    // with a null pointer.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program. It
    // returns the error number itself rather than setting errno, and zero means the child was
    // started.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A tool ended by a signal has no exit status and is reported as -1, which callers treat like
    // any other nonzero result.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// ---- register placement

bool identifier_char(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// Registers a global of an HLSL type takes, row by row: 0 for a type that is no number.
uint32_t numeric_registers(const std::string& type) {
    // The type must be a base name followed by nothing, one digit, or ROWSxCOLUMNS, with sizes 1
    // to 4. float and float3 take one register, float3x4 takes three and float4x3 four, one per
    // row. That count holds because place_registers asks for row-major packing.
    for (const char* base : {"float", "half", "double", "uint", "int", "bool"}) {
        const size_t n = std::strlen(base);
        if (type.compare(0, n, base) != 0)
            continue;
        const std::string dims = type.substr(n);
        if (dims.empty() || (dims.size() == 1 && dims[0] >= '1' && dims[0] <= '4'))
            return 1;
        if (dims.size() == 3 && dims[0] >= '1' && dims[0] <= '4' && dims[1] == 'x' && dims[2] >= '1' && dims[2] <= '4')
            return uint32_t(dims[0] - '0');
        // The prefix fits but the remainder is no size, as in float5 or int_t, so it is some other
        // type.
        return 0;
    }
    return 0;
}

// Takes its argument by value because it lowers the case in place, so sampler2D and SAMPLER2D both
// match.
bool sampler_type(std::string type) {
    for (char& ch : type)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return type == "sampler" || type == "sampler1d" || type == "sampler2d" || type == "sampler3d" ||
           type == "samplercube";
}

// A top-level declaration "TYPE NAME;" or "TYPE NAME[N];", a comment after it allowed.
struct declaration_t {
    // The pieces of the original line, kept so that it can be put together again with a register
    // added. rest is the text behind the semicolon, and elements stays 1 when there are no
    // brackets.
    std::string indent, type, name, brackets, rest;
    uint32_t elements = 1;
};

// Scans the line once from left to right with a shared position i. "  float4 tint[3]; // x" gives
// indent of two spaces, type float4, name tint, brackets [3], elements 3 and rest " // x".
// Functions, qualified or initialised globals, comma lists and declarations that already carry a
// register fail a test and give nullopt, so the caller copies them unchanged.
std::optional<declaration_t> parse_declaration(const std::string& line) {
    declaration_t d;
    size_t i = 0;
    const auto spaces = [&] {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
    };
    const auto word = [&] {
        const size_t start = i;
        while (i < line.size() && identifier_char(line[i]))
            ++i;
        return line.substr(start, i - start);
    };
    spaces();
    d.indent = line.substr(0, i);
    d.type = word();
    const size_t after_type = i;
    spaces();
    // No space was passed after the type, so the line holds one word followed by punctuation.
    if (d.type.empty() || i == after_type)
        return std::nullopt;
    d.name = word();
    if (d.name.empty())
        return std::nullopt;
    spaces();
    if (i < line.size() && line[i] == '[') {
        const size_t close = line.find(']', i);
        if (close == std::string::npos)
            return std::nullopt;
        d.brackets = line.substr(i, close + 1 - i);
        const std::string count = line.substr(i + 1, close - i - 1);
        // The array size has to be a literal number; a named constant is refused since nothing
        // here could evaluate it.
        if (count.empty() || count.find_first_not_of(" 0123456789") != std::string::npos)
            return std::nullopt;
        d.elements = uint32_t(std::stoul(count));
        i = close + 1;
        spaces();
    }
    if (i >= line.size() || line[i] != ';')
        return std::nullopt;
    d.rest = line.substr(i + 1);
    return d;
}

// Exact, case-sensitive match; the pointer refers into the table and is valid as long as that is.
// Null means the name is not in it.
const gpu::shader_layout_constant_t* find_constant(const std::vector<gpu::shader_layout_constant_t>& table,
                                                    const std::string& name) {
    for (const gpu::shader_layout_constant_t& c : table)
        if (c.name == name)
            return &c;
    return nullptr;
}

} // namespace

std::string place_registers(const std::string& source, const std::vector<gpu::shader_layout_constant_t>& table) {
    // First registers past all those in the table. With a table entry at register 4 taking 4
    // registers, spare_c becomes 8, so a float4x4 the table lacks gets c8 and the next such global
    // c12. Starting past the end keeps unlisted globals from overlapping listed ones.
    uint32_t spare_c = 0, spare_s = 0;
    for (const gpu::shader_layout_constant_t& c : table) {
        const uint32_t end = uint32_t(c.register_index) + c.register_count;
        if (c.register_set == gpu::register_set::float4)
            spare_c = std::max(spare_c, end);
        else if (c.register_set == gpu::register_set::sampler)
            spare_s = std::max(spare_s, end);
        else
            throw std::runtime_error(c.name + ": only float constants and samplers reach the OpenGL program");
    }
    std::ostringstream out;
    // HLSL packs matrices by column unless told otherwise; with this line a register holds a row,
    // as numeric_registers counts them.
    out << "#pragma pack_matrix(row_major)\n";
    std::istringstream in(source);
    std::string line;
    int depth = 0;
    while (std::getline(in, line)) {
        // depth is the brace depth before this line, so members of structs and locals of functions
        // are not taken for globals.
        const std::optional<declaration_t> d = depth == 0 ? parse_declaration(line) : std::nullopt;
        if (d) {
            std::string reg;
            if (const gpu::shader_layout_constant_t* c = find_constant(table, d->name)) {
                const bool sampler = c->register_set == gpu::register_set::sampler;
                // A name listed as a sampler but declared as a number, or the reverse, would get a
                // register of the wrong kind, so it stops the build of this shader.
                if (sampler != sampler_type(d->type))
                    throw std::runtime_error(d->name + ": the table and the source disagree on its kind");
                reg.assign(1, sampler ? 's' : 'c').append(std::to_string(c->register_index));
            } else if (const uint32_t rows = numeric_registers(d->type)) {
                reg.assign(1, 'c').append(std::to_string(spare_c));
                spare_c += rows * d->elements;
            } else if (sampler_type(d->type)) {
                reg.assign(1, 's').append(std::to_string(spare_s));
                spare_s += d->elements;
            }
            // Types that are neither numeric nor samplers, such as a forward-declared struct,
            // leave reg empty and the line is copied as it stands.
            if (!reg.empty()) {
                out << d->indent << d->type << ' ' << d->name << d->brackets << " : register(" << reg << ");" << d->rest
                    << '\n';
                continue;
            }
        }
        out << line << '\n';
        for (char ch : line)
            depth += ch == '{' ? 1 : ch == '}' ? -1 : 0;
    }
    for (const gpu::shader_layout_constant_t& c : table)
        if (out.str().find(c.name + (c.register_set == gpu::register_set::sampler ? " : register(s" : " : register(c")) ==
            std::string::npos)
            throw std::runtime_error(c.name + ": the table names a constant the source does not declare at its top");
    return out.str();
}

namespace {

// ---- the compiled module's interface

constexpr uint32_t spirv_magic = 0x07230203;
constexpr uint32_t op_decorate = 71, op_variable = 59, op_decorate_string = 5632;
constexpr uint32_t decoration_builtin = 11, decoration_location = 30, decoration_user_semantic = 5635;
constexpr uint32_t storage_input = 1, storage_output = 3;
constexpr uint32_t builtin_position = 0, builtin_frag_depth = 22;

// A semantic split into name and number. name() writes the number out even when it is 0, so COLOR
// and COLOR0 become the same key and the same GLSL name.
struct semantic_t {
    std::string base; // upper case: POSITION, TEXCOORD, COLOR, ...
    uint32_t index = 0;
    std::string name() const { return base + std::to_string(index); }
};

// Splits trailing digits off the upper-cased text: "TexCoord3" gives TEXCOORD and 3, "color" gives
// COLOR and 0.
semantic_t parse_semantic(std::string text) {
    for (char& ch : text)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])))
        --digits;
    semantic_t s{text.substr(0, digits), 0};
    if (digits < text.size())
        s.index = uint32_t(std::stoul(text.substr(digits)));
    return s;
}

// The declaration usage of a semantic, or -1.
int usage_of(const std::string& base) {
    // The position in this list is the number stored in the program's attributes, and it follows
    // Direct3D 9's declaration usages: TEXCOORD gives 5, COLOR 10. Reordering or inserting names
    // would change the stored numbers.
    static const char* const usages[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",   "PSIZE",
                                         "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                         "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
    for (int i = 0; i < int(std::size(usages)); ++i)
        if (base == usages[i])
            return i;
    return -1;
}

// What the module says about one id. storage stays 0 for an id met in decorations but not declared
// as an input or output.
struct interface_variable_t {
    uint32_t storage = 0;
    bool has_location = false;
    uint32_t location = 0;
    size_t decoration_word = 0; // where the Location decoration's kind sits (its number follows)
    bool builtin = false;
    std::optional<semantic_t> semantic;
};

// SPIR-V packs a string four bytes to a word, lowest byte first, ended by a zero byte. end bounds
// the read to the instruction should that byte be absent.
std::string spirv_string(const std::vector<uint32_t>& words, size_t first, size_t end) {
    std::string s;
    for (size_t i = first; i < end; ++i)
        for (int b = 0; b < 4; ++b) {
            const char ch = char(words[i] >> (8 * b));
            if (!ch)
                return s;
            s += ch;
        }
    return s;
}

// Walks the instructions after the five-word header. Each begins with a word holding its length in
// the high half and its opcode in the low half. Decorations precede the variables they describe,
// so entries are created by id from either side and sorted out at the end. The result is keyed by
// id, not by location.
std::map<uint32_t, interface_variable_t> interface_of(const std::vector<uint32_t>& words) {
    if (words.size() < 5 || words[0] != spirv_magic)
        throw std::runtime_error("not a SPIR-V module");
    std::map<uint32_t, interface_variable_t> vars;
    for (size_t i = 5; i < words.size();) {
        const uint32_t opcode = words[i] & 0xFFFF, count = words[i] >> 16;
        // A zero length would keep the loop on the same word for ever, and a length past the end
        // would read outside the module.
        if (count == 0 || i + count > words.size())
            throw std::runtime_error("damaged SPIR-V module");
        if (opcode == op_variable && count >= 4 &&
            (words[i + 3] == storage_input || words[i + 3] == storage_output))
            vars[words[i + 2]].storage = words[i + 3];
        if (opcode == op_decorate && count >= 4 && words[i + 2] == decoration_location) {
            vars[words[i + 1]].has_location = true;
            vars[words[i + 1]].location = words[i + 3];
            vars[words[i + 1]].decoration_word = i + 2;
        }
        if (opcode == op_decorate && count >= 3 && words[i + 2] == decoration_builtin)
            vars[words[i + 1]].builtin = true;
        if (opcode == op_decorate_string && count >= 4 && words[i + 2] == decoration_user_semantic)
            vars[words[i + 1]].semantic = parse_semantic(spirv_string(words, i + 3, i + count));
        i += count;
    }
    // Drops ids that had a decoration but turned out not to be an input or output variable, such
    // as samplers.
    for (auto it = vars.begin(); it != vars.end();)
        it = it->second.storage == 0 ? vars.erase(it) : std::next(it);
    return vars;
}

// Copies the bytes in the machine's own order, which the magic number test in interface_of then
// checks; one to three bytes left over at the end are dropped.
std::vector<uint32_t> read_words(const std::filesystem::path& path) {
    const std::string bytes = read_file(path);
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Every whole-word `word` in `text` replaced by `with`.
std::string replace_word(const std::string& text, const std::string& word, const std::string& with) {
    // The search runs over the original text, so a replacement is not searched again. A match
    // inside a longer identifier is copied unchanged. word must not be empty, or the search would
    // not advance.
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(word, at)) != std::string::npos; at = found + word.size()) {
        const bool alone = (found == 0 || !identifier_char(text[found - 1])) &&
                           (found + word.size() == text.size() || !identifier_char(text[found + word.size()]));
        out.append(text, at, found - at);
        out += alone ? with : word;
    }
    return out + text.substr(at);
}

} // namespace

// There are two ways to fail: nullopt with a reason in why when the entry's inputs or outputs do
// not fit the program format, and an exception when a tool fails or its result disagrees with the
// table. why is left untouched on success.
std::optional<gpu::shader_program_t> compile_shader_program(const shader_tools_t& tools, const std::string& source,
                                                             const std::string& source_name, const std::string& entry,
                                                             bool vertex,
                                                             const std::vector<gpu::shader_layout_constant_t>& table,
                                                             std::string& why) {
    std::filesystem::create_directories(tools.work);
    // File names depend on the entry and the stage alone, so a later call with the same pair
    // overwrites them, and two such calls must not run at the same time in one work folder.
    const std::filesystem::path base = tools.work / (entry + (vertex ? ".vert" : ".frag"));
    const std::filesystem::path hlsl = base.string() + ".hlsl", spv = base.string() + ".spv",
                                glsl = base.string() + ".glsl", log = base.string() + ".log";
    const std::string placed = place_registers(source, table);
    write_file(hlsl, placed.data(), placed.size());

    const std::string what = source_name + " " + entry;
    // -fhlsl_functionality1 makes glslang record the HLSL semantics in the module, which
    // interface_of needs to tell the variables apart.
    if (run_tool({tools.glslang.string(), "-D", "-V", "--hlsl-dx9-compatible", "-fhlsl_functionality1", "-S",
                  vertex ? "vert" : "frag", "-e", entry, "-o", spv.string(), hlsl.string()},
                 log) != 0)
        throw std::runtime_error(what + " does not compile:\n" + read_file(log));

    // The platform's position output is the rasteriser's position; each other varying is named after its
    // semantic, and a colour output takes its semantic's index as its location.
    std::vector<uint32_t> words = read_words(spv);
    gpu::shader_program_t program;
    program.vertex = vertex;
    std::vector<std::string> renames;
    std::map<std::string, int> seen;
    for (auto& [id, v] : interface_of(words)) {
        if (v.builtin)
            continue;
        if (!v.semantic || !v.has_location) {
            why = "an input or output without a semantic";
            return std::nullopt;
        }
        const semantic_t& s = *v.semantic;
        const bool input = v.storage == storage_input;
        const int usage = usage_of(s.base);
        // Inputs and outputs are counted apart, so TEXCOORD0 may appear once on each side. A
        // second one on the same side would end up with the same name in the GLSL.
        if (++seen[(input ? "in " : "out ") + s.name()] > 1) {
            why = "two " + std::string(input ? "inputs" : "outputs") + " of semantic " + s.name();
            return std::nullopt;
        }
        if (vertex && input) {
            if (usage < 0 || s.index > 15 || v.location >= gpu::shader_program_max_attributes) {
                why = "the vertex input " + s.name();
                return std::nullopt;
            }
            program.attributes.push_back({uint8_t(v.location), uint8_t(usage), uint8_t(s.index)});
        } else if (vertex && s.base == "POSITION" && s.index == 0) {
            // The decoration's kind and its number are overwritten where they stand. A Location
            // and a BuiltIn decoration have the same length, so no other word of the module moves
            // and the remaining decoration_word values stay right.
            words[v.decoration_word] = decoration_builtin;
            words[v.decoration_word + 1] = builtin_position;
        } else if (!vertex && !input && s.base == "DEPTH" && s.index == 0) {
            words[v.decoration_word] = decoration_builtin;
            words[v.decoration_word + 1] = builtin_frag_depth;
        } else if (!vertex && !input) {
            if (s.base != "COLOR" || s.index > 3) {
                why = "the pixel output " + s.name();
                return std::nullopt;
            }
            // The renaming below selects by location, and spirv-cross reads the patched module, so
            // the option has to carry the new location: COLOR2 moves to location 2 and is named
            // kd_color2.
            words[v.decoration_word + 1] = s.index;
            renames.insert(renames.end(), {"--rename-interface-variable", "out", std::to_string(s.index),
                                           "kd_color" + std::to_string(s.index)});
        } else {
            // Left here are vertex outputs and pixel inputs. POSITION is refused for a pixel
            // input, and for a vertex output with an index other than 0, since index 0 was handled
            // above.
            if (usage < 0 || s.base == "POSITION" || s.base == "POSITIONT" || s.base == "DEPTH" || s.base == "PSIZE" ||
                s.base == "VPOS" || s.base == "VFACE") {
                why = "the varying " + s.name();
                return std::nullopt;
            }
            // The compiler numbers locations for each stage by itself, but both stages derive the
            // name from the semantic, as in kd_v_TEXCOORD3. GLSL 3.30 matches varyings between
            // stages by name, so the names must be built alike on both sides.
            renames.insert(renames.end(), {"--rename-interface-variable", input ? "in" : "out",
                                           std::to_string(v.location), "kd_v_" + s.name()});
        }
    }
    // The loop above ran in order of SPIR-V ids, so the attributes are put in order of location
    // here.
    std::sort(program.attributes.begin(), program.attributes.end(),
              [](const auto& a, const auto& b) { return a.location < b.location; });
    // Replaces glslang's module with the patched one; this has to happen before spirv-cross opens
    // the file.
    write_file(spv, words.data(), words.size() * 4);

    // --flatten-ubo turns the block of loose globals into one plain vec4 array, which is what lets
    // a register number serve as an index into it.
    std::vector<std::string> args = {tools.spirv_cross.string(), "--version", "330", "--no-es", "--flatten-ubo"};
    args.insert(args.end(), renames.begin(), renames.end());
    args.insert(args.end(), {"--output", glsl.string(), spv.string()});
    if (run_tool(args, log) != 0)
        throw std::runtime_error(what + ": spirv-cross failed:\n" + read_file(log));
    std::string text = read_file(glsl);

    // Plain GLSL 3.30: no binding layouts (the backend binds samplers by the table's registers), and the
    // registers as one array per stage.
    const std::string pack_guard = "#ifdef GL_ARB_shading_language_420pack\n"
                                   "#extension GL_ARB_shading_language_420pack : require\n#endif\n";
    if (const size_t at = text.find(pack_guard); at != std::string::npos)
        text.erase(at, pack_guard.size());
    std::istringstream lines(text);
    std::string plain, line;
    while (std::getline(lines, line)) {
        const std::string sampler_layout = "layout(binding = ";
        if (line.compare(0, sampler_layout.size(), sampler_layout) == 0) {
            // layout(binding = N) uniform TYPE NAME;
            const size_t close = line.find(") uniform ");
            const size_t name_at = line.rfind(' ');
            if (close == std::string::npos || name_at == std::string::npos || line.back() != ';')
                throw std::runtime_error(what + ": a binding the backend does not know: " + line);
            const std::string number = line.substr(sampler_layout.size(), close - sampler_layout.size());
            const std::string name = line.substr(name_at + 1, line.size() - name_at - 2);
            const gpu::shader_layout_constant_t* c = find_constant(table, name);
            // The GLSL's binding must equal the table's register. For "layout(binding = 2) uniform
            // sampler2D diffuse;" the table needs a sampler diffuse at register 2. A sampler that
            // is used but not in the table fails here too.
            if (!c || c->register_set != gpu::register_set::sampler || std::to_string(c->register_index) != number)
                throw std::runtime_error(what + ": sampler " + name + " is not where the table places it");
            // Skips the closing bracket and the space, which leaves "uniform sampler2D diffuse;".
            line = line.substr(close + 2);
        }
        plain += line + '\n';
    }
    // The array gets a different name in each stage because uniforms of one name are shared across
    // a linked OpenGL program, and the two stages' registers would otherwise become one array.
    text = replace_word(plain, "_Global", vertex ? "kd_vs_c" : "kd_ps_c");
    // Runs after the rewriting above, so what it finds was not handled: another binding, a uniform
    // block that was not flattened, or a uniform whose name still starts with an underscore.
    if (text.find("binding") != std::string::npos || text.find("layout(std140") != std::string::npos ||
        text.find("uniform _") != std::string::npos)
        throw std::runtime_error(what + ": the GLSL keeps a layout the backend does not bind:\n" + text);
    program.text = std::move(text);
    return program;
}

} // namespace content
