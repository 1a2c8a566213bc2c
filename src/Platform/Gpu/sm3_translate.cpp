#include "Platform/Gpu/sm3_translate.h"

#include <mojoshader.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "Platform/Gpu/gl_conventions.h"
#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/sm3_tokens.h"

namespace platform {
namespace {

using namespace sm3;

const char* const usage_names[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE",
                                   "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                   "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};

bool fail(std::string& reason, std::string why) {
    reason = std::move(why);
    return false;
}

// Instructions without a destination parameter.
bool has_destination(uint32_t opcode) {
    switch (opcode) {
    case op::nop:
    case op::call:
    case op::callnz:
    case op::loop:
    case op::ret:
    case op::endloop:
    case op::label:
    case op::rep:
    case op::endrep:
    case op::if_:
    case op::ifc:
    case op::else_:
    case op::endif:
    case op::break_:
    case op::breakc:
    case op::breakp:
        return false;
    default:
        return true;
    }
}

// A source or destination with its relative-address token, if any.
struct operand_t {
    uint32_t token = 0;
    bool relative = false;
    uint32_t address = 0;
};

void put(std::vector<uint32_t>& out, const operand_t& o) {
    out.push_back(o.token);
    if (o.relative)
        out.push_back(o.address);
}

uint32_t temp_token(uint32_t number) { return 0x80000000u | register_bits(reg::temp) | number; }
uint32_t temp_dest(uint32_t number, uint32_t mask) { return temp_token(number) | mask << 16; }
// A loop or rep runs at most 255 rounds, as the platform clamps an integer register's count; a count
// from the code cannot hold the draw longer.
std::string rounds(const std::string& count) { return "clamp(" + count + ", 0, 255)"; }

// A temporary register's one component, replicated, as a source.
uint32_t temp_component(uint32_t number, uint32_t component, uint32_t modifier = srcmod::none) {
    return temp_token(number) | (component * 0x55u) << 16 | modifier << 24;
}

// MojoShader keeps the predicate register as one boolean, so the code is given none: p0 becomes a
// temporary register holding 1 or 0 in each component. setp compares into it with slt and sge; an
// `if`, breakp or callnz on a predicate component compares that component with its negation (equal
// only when 0); a predicated instruction runs unpredicated into a second temporary register, whose
// components are moved into the destination under `if` blocks on their predicate components
// (component-wise instructions on a0 or p0 run once a component inside their block instead, texkill
// inside the block of its first component).
struct lowering_t {
    const std::vector<uint32_t>& in;
    std::vector<uint32_t>& out;
    std::string& reason;
    uint32_t p = 0, scratch = 0, value = 0; // the temporary registers

    void open(uint32_t component, bool negated) {
        out.push_back(op::ifc | (negated ? cmp::eq : cmp::ne) << 16 | 2u << 24);
        out.push_back(temp_component(p, component));
        out.push_back(temp_component(p, component, srcmod::negate));
    }
    void close() { out.push_back(op::endif); }

    // Operands from the instruction's parameters, in order.
    bool operands(const uint32_t* params, uint32_t length, std::vector<operand_t>& list) {
        for (uint32_t k = 0; k < length; ++k) {
            operand_t o{params[k]};
            if (o.token & relative_bit) {
                if (k + 1 >= length)
                    return fail(reason, "a relative address cut short");
                o.relative = true;
                o.address = params[++k];
            }
            list.push_back(o);
        }
        return true;
    }

    // setp's comparison of a and b into a destination of the temporary kind.
    void compare(uint32_t comparison, uint32_t dest, const operand_t& a, const operand_t& b) {
        const auto emit = [&](uint32_t opcode, uint32_t d, const operand_t& x, const operand_t& y) {
            out.push_back(opcode | uint32_t(3 + x.relative + y.relative) << 24);
            out.push_back(d);
            put(out, x);
            put(out, y);
        };
        const uint32_t mask = write_mask(dest);
        switch (comparison) {
        case cmp::gt:
            emit(op::slt, dest, b, a);
            break;
        case cmp::lt:
            emit(op::slt, dest, a, b);
            break;
        case cmp::ge:
            emit(op::sge, dest, a, b);
            break;
        case cmp::le:
            emit(op::sge, dest, b, a);
            break;
        case cmp::eq: // a >= b and b >= a
        case cmp::ne: // a < b or b < a, never both
        default: {
            const bool eq = comparison == cmp::eq;
            emit(eq ? op::sge : op::slt, dest, a, b);
            emit(eq ? op::sge : op::slt, temp_dest(scratch, mask), b, a);
            out.push_back((eq ? op::mul : op::add) | 3u << 24);
            out.push_back(dest);
            out.push_back((dest & ~0x00FF0000u) | identity_swizzle << 16);
            out.push_back(temp_token(scratch) | identity_swizzle << 16);
            break;
        }
        }
    }

    bool instruction(const shader_code_t::instruction_t& ins) {
        const uint32_t token = in[ins.token];
        const uint32_t* params = in.data() + ins.token + 1;
        std::vector<operand_t> list;
        if (!operands(params, ins.length, list))
            return false;
        const bool predicated = token & predicated_bit;
        const auto is_predicate = [](const operand_t& o) { return register_type(o.token) == reg::predicate; };
        const auto negated = [](const operand_t& o) { return source_modifier(o.token) == srcmod::not_; };
        const auto first = [](const operand_t& o) { return swizzle_of(o.token) & 3; };

        // Flow control on a predicate.
        if (!predicated && (ins.opcode == op::if_ || ins.opcode == op::breakp) && list.size() == 1 &&
            is_predicate(list[0])) {
            if (ins.opcode == op::if_) {
                open(first(list[0]), negated(list[0]));
            } else {
                out.push_back(op::breakc | (negated(list[0]) ? cmp::eq : cmp::ne) << 16 | 2u << 24);
                out.push_back(temp_component(p, first(list[0])));
                out.push_back(temp_component(p, first(list[0]), srcmod::negate));
            }
            return true;
        }
        if (!predicated && ins.opcode == op::callnz && list.size() == 2 && is_predicate(list[1])) {
            open(first(list[1]), negated(list[1]));
            out.push_back(op::call | 1u << 24);
            put(out, list[0]);
            close();
            return true;
        }
        const bool writes_predicate = ins.opcode == op::setp && !list.empty() && is_predicate(list[0]);
        // nrm scales all four components by the length of three; MojoShader's whole-vector normalize
        // takes four, so a nrm that writes w is spelled out.
        const bool spelled_nrm = ins.opcode == op::nrm && list.size() == 2 && (write_mask(list[0].token) & 8);
        // texkill tests the components its mask names, w too; MojoShader's tests x, y and z.
        const bool spelled_texkill = ins.opcode == op::texkill && !list.empty() && write_mask(list[0].token) != 0x7;
        if (!predicated && !writes_predicate && !spelled_nrm && !spelled_texkill) {
            out.insert(out.end(), in.begin() + ptrdiff_t(ins.token), in.begin() + ptrdiff_t(ins.token + 1 + ins.length));
            return true;
        }
        if (!has_destination(ins.opcode))
            return fail(reason, "a predicated instruction without a destination (instruction " +
                                    std::to_string(ins.opcode) + ")");
        const size_t sources_at = predicated ? 2 : 1;
        if (list.size() < sources_at || (predicated && !is_predicate(list[1])))
            return fail(reason, "a predicated instruction without its predicate");
        const operand_t dest = list[0];
        const std::vector<operand_t> sources(list.begin() + ptrdiff_t(sources_at), list.end());
        const uint32_t mask = write_mask(dest.token);
        const uint32_t controls = token & 0x00FF0000u;
        // The instruction unpredicated, writing `to`.
        const auto body = [&](const operand_t& to) {
            if (writes_predicate) {
                if (sources.size() != 2)
                    return fail(reason, "setp without its two sources");
                compare(controls >> 16, to.token, sources[0], sources[1]);
                return true;
            }
            if (spelled_texkill) {
                // The named components into the scratch register's x, y and z (the last repeated), tested;
                // w, when named as the fourth, tested again on its own.
                uint32_t named[4], count = 0;
                for (uint32_t c = 0; c < 4; ++c)
                    if (write_mask(to.token) >> c & 1)
                        named[count++] = c;
                const auto test = [&](uint32_t a, uint32_t b, uint32_t c) {
                    out.push_back(op::mov | uint32_t(2 + to.relative) << 24);
                    out.push_back(temp_dest(scratch, 0xF));
                    out.push_back((to.token & ~0x00FF0000u & ~0x0F000000u) | (a | b << 2 | c << 4 | c << 6) << 16);
                    if (to.relative)
                        out.push_back(to.address);
                    out.push_back(op::texkill | 1u << 24);
                    out.push_back(temp_dest(scratch, 0xF));
                };
                if (count == 0)
                    return true;
                test(named[0], named[std::min(1u, count - 1)], named[std::min(2u, count - 1)]);
                if (count == 4)
                    test(3, 3, 3);
                return true;
            }
            if (spelled_nrm && sources.size() == 1) {
                const operand_t& v = sources[0];
                out.push_back(op::dp3 | uint32_t(3 + 2 * v.relative) << 24);
                out.push_back(temp_dest(scratch, 1));
                put(out, v);
                put(out, v);
                out.push_back(op::rsq | 2u << 24);
                out.push_back(temp_dest(scratch, 1));
                out.push_back(temp_component(scratch, 0));
                out.push_back(op::mul | uint32_t(3 + to.relative + v.relative) << 24);
                put(out, to);
                put(out, v);
                out.push_back(temp_component(scratch, 0));
                return true;
            }
            size_t length = 1 + to.relative;
            for (const operand_t& s : sources)
                length += 1 + s.relative;
            out.push_back(ins.opcode | controls | uint32_t(length) << 24);
            put(out, to);
            for (const operand_t& s : sources)
                put(out, s);
            return true;
        };
        const operand_t p_dest{temp_dest(p, 0) | (dest.token & 0x000F0000u)};
        if (!predicated)
            return body(writes_predicate ? p_dest : dest);

        const operand_t& predicate = list[1];
        const auto component = [&](uint32_t c) { return (swizzle_of(predicate.token) >> (2 * c)) & 3; };
        const uint32_t type = register_type(dest.token);
        if (ins.opcode == op::texkill) {
            open(component(0), negated(predicate));
            if (!body(dest))
                return false;
            close();
            return true;
        }
        if (type == reg::address) {
            for (uint32_t c = 0; c < 4; ++c)
                if (mask >> c & 1) {
                    open(component(c), negated(predicate));
                    operand_t one = dest;
                    one.token = (dest.token & ~0x000F0000u) | (1u << c) << 16;
                    if (!body(one))
                        return false;
                    close();
                }
            return true;
        }
        if (!body({temp_dest(value, mask) | (writes_predicate ? 0 : dest.token & 0x00F00000u)}))
            return false;
        // One block for the components the same predicate component guards.
        for (uint32_t pc = 0; pc < 4; ++pc) {
            uint32_t part = 0;
            for (uint32_t c = 0; c < 4; ++c)
                if ((mask >> c & 1) && component(c) == pc)
                    part |= 1u << c;
            if (!part)
                continue;
            open(pc, negated(predicate));
            // The value is saturated already; the move keeps the destination's precision.
            operand_t to = writes_predicate ? p_dest : dest;
            to.token = (to.token & ~0x001F0000u & ~(dstmod::saturate << 20)) | part << 16;
            out.push_back(op::mov | uint32_t(2 + to.relative) << 24);
            put(out, to);
            out.push_back(temp_token(value) | identity_swizzle << 16);
            close();
        }
        return true;
    }
};

// MojoShader assumes well-formed flow control (it stops the process on a subroutine inside a block, for
// one), so the blocks are checked first: if, else and endif, loop and rep with their ends, breaks
// inside a loop, ret at the top level only, where a subroutine's label must follow.
// Its GLSL writer checks a few operands its reader lets through as well: relative addresses through
// a0 or aL alone, no result shift, loop's aL and its integer register, a sampler register to sample.
bool check_operands(const std::vector<uint32_t>& in, const shader_code_t::instruction_t& ins, const std::string& at,
                    std::string& reason) {
    if (ins.opcode == op::def || ins.opcode == op::defi || ins.opcode == op::defb || ins.opcode == op::dcl ||
        ins.opcode == op::comment)
        return true;
    std::vector<uint32_t> registers; // the parameters without their relative addresses
    for (uint32_t k = 0; k < ins.length; ++k) {
        const uint32_t t = in[ins.token + 1 + k];
        registers.push_back(t);
        if (k == 0 && has_destination(ins.opcode) && (t >> 24 & 0xF) != 0)
            return fail(reason, "a result shift, which shader model 3 has not" + at);
        if (!(t & relative_bit))
            continue;
        if (++k >= ins.length)
            return fail(reason, "a relative address cut short" + at);
        const uint32_t address = in[ins.token + 1 + k];
        if ((register_type(address) != reg::address && register_type(address) != reg::loop) ||
            register_number(address) != 0)
            return fail(reason, "a relative address through a register other than a0 or aL" + at);
    }
    if (ins.opcode == op::loop &&
        (registers.size() != 2 || register_type(registers[0]) != reg::loop || register_number(registers[0]) != 0 ||
         register_type(registers[1]) != reg::const_int))
        return fail(reason, "a loop not on aL and an integer register" + at);
    if ((in[ins.token] & predicated_bit) && has_destination(ins.opcode) && registers.size() >= 2)
        registers.erase(registers.begin() + 1); // the predicate
    const bool samples = ins.opcode == op::texld || ins.opcode == op::texldl || ins.opcode == op::texldd;
    if (samples && (registers.size() < 3 || register_type(registers[2]) != reg::sampler))
        return fail(reason, "a texture instruction without a sampler register" + at);
    return true;
}

bool check_blocks(const std::vector<uint32_t>& in, const shader_code_t& walked, std::string& reason) {
    std::vector<uint32_t> open; // op::if_ (an else seen: op::else_), op::loop, op::rep
    bool top_ended = false;     // a ret at the top level: main or a subroutine is done
    for (const shader_code_t::instruction_t& ins : walked.instructions) {
        const std::string at = " (instruction at byte " + std::to_string(ins.token * 4) + ")";
        if (!check_operands(in, ins, at, reason))
            return false;
        if (top_ended && ins.opcode != op::label && ins.opcode != op::ret)
            return fail(reason, "an instruction after ret outside a subroutine" + at);
        switch (ins.opcode) {
        case op::if_:
        case op::ifc:
            open.push_back(op::if_);
            break;
        case op::else_:
            if (open.empty() || open.back() != op::if_)
                return fail(reason, "else without its if" + at);
            open.back() = op::else_;
            break;
        case op::endif:
            if (open.empty() || (open.back() != op::if_ && open.back() != op::else_))
                return fail(reason, "endif without its if" + at);
            open.pop_back();
            break;
        case op::loop:
        case op::rep:
            open.push_back(ins.opcode);
            break;
        case op::endloop:
        case op::endrep:
            if (open.empty() || open.back() != (ins.opcode == op::endloop ? op::loop : op::rep))
                return fail(reason, std::string(ins.opcode == op::endloop ? "endloop" : "endrep") + " without its start" + at);
            open.pop_back();
            break;
        case op::break_:
        case op::breakc:
        case op::breakp:
            if (std::none_of(open.begin(), open.end(), [](uint32_t b) { return b == op::loop || b == op::rep; }))
                return fail(reason, "break outside a loop" + at);
            break;
        case op::ret:
            if (!open.empty())
                return fail(reason, "ret inside a block" + at);
            top_ended = true;
            break;
        case op::label:
            if (!open.empty() || !top_ended)
                return fail(reason, "a subroutine's label inside the code before it" + at);
            top_ended = false;
            break;
        default:
            break;
        }
        if (open.size() > 64)
            return fail(reason, "blocks nested deeper than 64" + at);
    }
    if (!open.empty())
        return fail(reason, "a block without its end");
    return true;
}

bool lower(const std::vector<uint32_t>& in, const shader_code_t& walked, std::vector<uint32_t>& out,
           std::string& reason) {
    if (!check_blocks(in, walked, reason))
        return false;
    uint32_t used = 0;
    bool predicates = false, nrm = false;
    for (const shader_code_t::instruction_t& ins : walked.instructions) {
        if (ins.opcode == op::def || ins.opcode == op::defi || ins.opcode == op::defb || ins.opcode == op::dcl)
            continue;
        nrm = nrm || (ins.opcode == op::nrm && ins.length >= 1 && (write_mask(in[ins.token + 1]) & 8)) ||
              (ins.opcode == op::texkill && ins.length >= 1 && write_mask(in[ins.token + 1]) != 0x7);
        for (uint32_t k = 0; k < ins.length; ++k) {
            const uint32_t t = in[ins.token + 1 + k];
            if (!(t & 0x80000000u))
                continue;
            predicates = predicates || register_type(t) == reg::predicate;
            if (register_type(t) == reg::temp && register_number(t) < 32)
                used |= 1u << register_number(t);
        }
    }
    lowering_t l{in, out, reason};
    const uint32_t needed = predicates ? 3 : nrm ? 1 : 0;
    if (needed) {
        uint32_t spare[3] = {}, found = 0;
        for (int r = 31; r >= 0 && found < needed; --r)
            if (!(used >> r & 1))
                spare[found++] = uint32_t(r);
        if (found < needed)
            return fail(reason, "predicates, a nrm of four components or a texkill of w in code that leaves too "
                                "few temporary registers free");
        l.scratch = spare[0];
        l.p = spare[1];
        l.value = spare[2];
    }
    for (const shader_code_t::instruction_t& ins : walked.instructions)
        if (!l.instruction(ins))
            return false;
    return true;
}

bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Every identifier of the text passed through `rename`.
template <class F>
std::string rename_identifiers(const std::string& text, F rename) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '_') {
            size_t j = i;
            while (j < text.size() && is_identifier_char(text[j]))
                ++j;
            const std::string word = text.substr(i, j - i);
            out += rename(word);
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            size_t j = i; // a number with its suffix or exponent is not an identifier
            while (j < text.size() && (is_identifier_char(text[j]) || text[j] == '.'))
                ++j;
            out.append(text, i, j - i);
            i = j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : s.substr(first);
}

// "#define NAME VALUE" split.
bool define_line(const std::string& line, std::string& name, std::string& value) {
    if (!starts_with(line, "#define "))
        return false;
    const size_t space = line.find(' ', 8);
    if (space == std::string::npos)
        return false;
    name = line.substr(8, space - 8);
    value = line.substr(space + 1);
    return true;
}

// The register number after a prefix ("vs_c12" after "vs_c"), or -1.
int register_after(const std::string& name, const std::string& prefix) {
    if (!starts_with(name, prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 4)
        return -1;
    int n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

struct text_rewrite_t {
    bool vertex = true;
    std::string stage;                         // "vs" or "ps"
    std::map<std::string, std::string> names; // identifier renames
    std::map<std::string, shader_program_attribute_t> attribute_of;
    std::vector<shader_program_attribute_t> attributes;
    uint32_t float_registers = 0;
    std::set<std::string> declared;

    std::string varying(uint32_t usage, uint32_t index) const {
        return "kd_v_" + std::string(usage < 14 ? usage_names[usage] : "UNKNOWN") + std::to_string(index);
    }

    // A declaration for a compatibility built-in the 1.20 text reads or writes, and the name it becomes.
    bool builtin(const std::string& value, std::string& declaration, std::string& becomes) const {
        const char* direction = vertex ? "out" : "in";
        const auto plain = [&](const std::string& name, const char* type) {
            becomes = name;
            declaration = std::string(direction) + " " + type + " " + name + ";";
        };
        if (starts_with(value, "gl_TexCoord[") && value.back() == ']') {
            const int n = register_after(value.substr(0, value.size() - 1), "gl_TexCoord[");
            if (n < 0 || n > 15)
                return false;
            plain(varying(5, uint32_t(n)), "vec4");
            return true;
        }
        if (value == "gl_FrontColor" || value == "gl_Color") {
            plain(varying(10, 0), "vec4");
            return true;
        }
        if (value == "gl_FrontSecondaryColor" || value == "gl_SecondaryColor") {
            plain(varying(10, 1), "vec4");
            return true;
        }
        if (value == "gl_FogFragCoord") {
            // The fog register is one component of a vector, as the pixel shader's input declares it.
            plain(varying(11, 0), "vec4");
            becomes += ".x";
            return true;
        }
        if (!vertex && (value == "gl_FragColor" || (starts_with(value, "gl_FragData[") && value.back() == ']'))) {
            const int n = value == "gl_FragColor" ? 0 : register_after(value.substr(0, value.size() - 1), "gl_FragData[");
            if (n < 0 || n > 3)
                return false;
            becomes = "kd_color" + std::to_string(n);
            declaration = "layout(location = " + std::to_string(n) + ") out vec4 " + becomes + ";";
            return true;
        }
        return false;
    }

    bool line(const std::string& line, std::string& out, std::string& reason) {
        std::string name, value;
        if (starts_with(line, "#version")) {
            out += "#version 330\n";
            if (float_registers)
                out += "uniform vec4 kd_" + stage + "_c[" + std::to_string(float_registers) + "];\n";
            return true;
        }
        if (starts_with(line, "#extension") || line == "uniform vec2 vposFlip;" ||
            (starts_with(line, "uniform ") && line.find("_uniforms_") != std::string::npos))
            return true;
        if (starts_with(line, "vec4 " + stage + "_vPos =")) {
            out += "#define " + stage + "_vPos " + gl_vpos_glsl + "\n";
            return true;
        }
        if (starts_with(line, "float " + stage + "_vFace =")) {
            out += "#define " + stage + "_vFace " + gl_vface_glsl + "\n";
            return true;
        }
        if (define_line(line, name, value)) {
            int n;
            if (value.find("_uniforms_vec4[") != std::string::npos && (n = register_after(name, stage + "_c")) >= 0) {
                out += "#define " + name + " kd_" + stage + "_c[" + std::to_string(n) + "]\n";
                return true;
            }
            if (value.find("_uniforms_ivec4[") != std::string::npos && register_after(name, stage + "_i") >= 0) {
                out += "#define " + name + " ivec4(0)\n";
                return true;
            }
            if (value.find("_uniforms_bool[") != std::string::npos && register_after(name, stage + "_b") >= 0) {
                out += "#define " + name + " false\n";
                return true;
            }
            if ((n = register_after(name, "ARRAYBASE_")) >= 0) {
                out += "#define " + name + " " + std::to_string(n) + "\n";
                return true;
            }
            std::string declaration, becomes;
            if (builtin(value, declaration, becomes)) {
                if (declared.insert(becomes.substr(0, becomes.find('.'))).second)
                    out += declaration + "\n";
                out += "#define " + name + " " + becomes + "\n";
                return true;
            }
        }
        if (starts_with(line, "attribute ")) {
            const size_t space = line.rfind(' ');
            const std::string attribute = line.substr(space + 1, line.size() - space - 2);
            const auto found = attribute_of.find(attribute);
            if (!vertex || found == attribute_of.end() || line.back() != ';')
                return fail(reason, "an input MojoShader did not list: " + line);
            shader_program_attribute_t a = found->second;
            a.location = uint8_t(attributes.size());
            if (attributes.size() == shader_program_max_attributes)
                return fail(reason, "more than 16 vertex inputs");
            attributes.push_back(a);
            out += "layout(location = " + std::to_string(a.location) + ") in " + line.substr(10) + "\n";
            return true;
        }
        if (starts_with(line, "varying ")) {
            // "varying vec4 io_U_I;": a register of a usage that has no built-in.
            const size_t space = line.rfind(' ');
            const std::string io = line.substr(space + 1, line.size() - space - 2);
            unsigned usage = 0, index = 0;
            char tail = 0;
            if (std::sscanf(io.c_str(), "io_%u_%u%c", &usage, &index, &tail) != 2 || usage > 13 || index > 15)
                return fail(reason, "a varying MojoShader named otherwise: " + line);
            const std::string becomes = varying(usage, index);
            names[io] = becomes;
            if (declared.insert(becomes).second)
                out += std::string(vertex ? "out " : "in ") + line.substr(8, space - 8) + " " + becomes + ";\n";
            return true;
        }
        // A loop runs its count of rounds (the 1.20 text ends it at start + count, whatever the step).
        if (starts_with(trimmed(line), "for (int aL = ")) {
            const std::string head = trimmed(line);
            const size_t semi = head.find(';'), plus = head.find("aL += ");
            const std::string start_value = head.substr(14, semi - 14);
            if (semi == std::string::npos || plus == std::string::npos || start_value.size() < 3 ||
                start_value.compare(start_value.size() - 2, 2, ".y") != 0)
                return fail(reason, "a loop MojoShader wrote otherwise: " + head);
            const std::string counter = start_value.substr(0, start_value.size() - 2);
            const std::string step = head.substr(plus + 6, head.find(')', plus) - plus - 6);
            out += line.substr(0, line.find("for")) + "for (int aL = " + start_value + ", aL_round = 0; aL_round < " +
                   rounds(counter + ".x") + "; aL += " + step + ", aL_round++) {\n";
            return true;
        }
        // "for (int repN = 0; repN < i.x; repN++) {": a rep's count is capped as a loop's is.
        if (starts_with(trimmed(line), "for (int rep")) {
            const std::string head = trimmed(line);
            const size_t less = head.find(" < "), semi = head.find(';', less == std::string::npos ? 0 : less);
            if (less == std::string::npos || semi == std::string::npos)
                return fail(reason, "a rep MojoShader wrote otherwise: " + head);
            out += line.substr(0, line.find("for")) + head.substr(0, less + 3) +
                   rounds(head.substr(less + 3, semi - less - 3)) + head.substr(semi) + "\n";
            return true;
        }
        // A subroutine's name carries a component where it is defined and called ("void ps_l1.x()").
        std::string fixed = line;
        const std::string label = stage + "_l";
        for (size_t at = fixed.find(label); at != std::string::npos; at = fixed.find(label, at + 1)) {
            if (at > 0 && is_identifier_char(fixed[at - 1]))
                continue;
            size_t end = at + label.size();
            while (end < fixed.size() && std::isdigit(static_cast<unsigned char>(fixed[end])))
                ++end;
            size_t paren = end;
            if (end < fixed.size() && fixed[end] == '.')
                while (paren < fixed.size() && fixed[paren] != '(' && (fixed[paren] == '.' || std::isalpha(static_cast<unsigned char>(fixed[paren]))))
                    ++paren;
            if (paren > end && paren < fixed.size() && fixed[paren] == '(')
                fixed.erase(end, paren - end);
        }
        out += fixed + "\n";
        return true;
    }
};

// GLSL 1.20 sampling functions and their 3.30 names.
const std::map<std::string, std::string>& sampling_renames() {
    static const std::map<std::string, std::string> renames = {
        {"texture2D", "texture"},
        {"texture2DProj", "textureProj"},
        {"texture2DLod", "textureLod"},
        {"texture2DProjLod", "textureProjLod"},
        {"texture2DGrad", "textureGrad"},
        {"texture2DGradARB", "textureGrad"},
        {"texture2DProjGrad", "textureProjGrad"},
        {"texture2DProjGradARB", "textureProjGrad"},
        {"texture2DLodARB", "textureLod"},
        {"texture3D", "texture"},
        {"texture3DProj", "textureProj"},
        {"texture3DLod", "textureLod"},
        {"texture3DProjLod", "textureProjLod"},
        {"texture3DGrad", "textureGrad"},
        {"texture3DGradARB", "textureGrad"},
        {"texture3DProjGrad", "textureProjGrad"},
        {"textureCube", "texture"},
        {"textureCubeLod", "textureLod"},
        {"textureCubeLodARB", "textureLod"},
        {"textureCubeGrad", "textureGrad"},
        {"textureCubeGradARB", "textureGrad"},
    };
    return renames;
}

// What a core context lacks; the rewritten text must name none of it.
const std::set<std::string>& compatibility_names() {
    static const std::set<std::string> names = {
        "attribute",     "varying",        "gl_TexCoord",      "gl_FrontColor", "gl_FrontSecondaryColor",
        "gl_Color",      "gl_SecondaryColor", "gl_FogFragCoord", "gl_FragColor", "gl_FragData",
        "vposFlip",      "gl_ModelViewProjectionMatrix",       "ftransform",    "shadow2D",
        "shadow2DProj",  "gl_BackColor",   "gl_BackSecondaryColor"};
    return names;
}

struct parse_data_deleter_t {
    void operator()(const MOJOSHADER_parseData* d) const { MOJOSHADER_freeParseData(d); }
};

} // namespace

bool sm3_translate(const void* code, size_t size, sm3_translation_t& out, std::string& reason) {
    out = {};
    shader_code_t walked;
    shader_read_error_t error;
    if (!shader_code_read(code, size, walked, &error))
        return fail(reason, "damaged at byte " + std::to_string(error.offset) + " (" + error.reason + ")");
    if (walked.major() != 3 || walked.minor() != 0)
        return fail(reason, "shader model " + std::to_string(walked.major()) + "." + std::to_string(walked.minor()) +
                                ": only vs_3_0 and ps_3_0 code is translated");
    shader_constant_table_data_t table;
    bool has_table = false;
    if (!shader_constant_table_read(code, size, table, has_table, &error))
        return fail(reason, "its constant table is damaged at byte " + std::to_string(error.offset) + " (" +
                                error.reason + ")");
    std::vector<uint32_t> in(walked.tokens);
    std::memcpy(in.data(), code, walked.tokens * 4);

    // The stream MojoShader reads: the version, the table written again from what was read, the
    // instructions (predication rewritten), the end.
    std::vector<uint32_t> stream{walked.version};
    if (has_table) {
        shader_code_layout_t layout;
        layout.vertex = walked.vertex();
        layout.creator = table.creator;
        for (const shader_constant_info_t& c : table.constants) {
            shader_layout_constant_t k;
            k.name = c.name;
            k.register_set = c.register_set;
            k.register_index = c.register_index;
            k.register_count = c.register_count;
            k.parameter_class = c.parameter_class == parameter_class::struct_ ? parameter_class::vector : c.parameter_class;
            k.parameter_type = c.parameter_type;
            k.rows = c.rows;
            k.columns = c.columns;
            k.elements = c.elements;
            layout.constants.push_back(std::move(k));
        }
        const std::vector<uint8_t> block = shader_constant_table_block(layout);
        if (1 + block.size() / 4 > 0x7FFF)
            return fail(reason, "its constant table is longer than a comment holds");
        stream.push_back(op::comment | uint32_t(1 + block.size() / 4) << 16);
        stream.push_back(shader_ctab_fourcc);
        const size_t at = stream.size();
        stream.resize(at + block.size() / 4);
        std::memcpy(stream.data() + at, block.data(), block.size());
    }
    if (!lower(in, walked, stream, reason))
        return false;
    stream.push_back(shader_end_token);

    const bool vertex = walked.vertex();
    // MojoShader goes on writing GLSL after an error and can then stop the process on one of its own
    // checks, so the code is first read without writing anything (the pass-through profile), and
    // translated only when that finds nothing wrong.
    using parsed_t = std::unique_ptr<const MOJOSHADER_parseData, parse_data_deleter_t>;
    const auto parse = [&](const char* profile) {
        return parsed_t(MOJOSHADER_parse(profile, "main", reinterpret_cast<const unsigned char*>(stream.data()),
                                         unsigned(stream.size() * 4), nullptr, 0, nullptr, 0, nullptr, nullptr,
                                         nullptr));
    };
    const auto refused = [&](const parsed_t& p) {
        if (p && p->error_count == 0 && p->output)
            return false;
        std::string why = "MojoShader refuses it";
        if (p && p->error_count > 0 && p->errors[0].error) {
            why = p->errors[0].error;
            // Its positions are in the stream given to it; say which instruction that was.
            if (p->errors[0].error_position >= 0)
                why += " (at byte " + std::to_string(p->errors[0].error_position) + " of the rewritten stream)";
        }
        reason = why;
        return true;
    };
    if (refused(parse(MOJOSHADER_PROFILE_BYTECODE)))
        return false;
    const parsed_t parsed = parse(MOJOSHADER_PROFILE_GLSL120);
    if (refused(parsed))
        return false;

    text_rewrite_t rewrite;
    rewrite.vertex = vertex;
    rewrite.stage = vertex ? "vs" : "ps";
    bool relative = false;
    for (int i = 0; i < parsed->uniform_count; ++i) {
        const MOJOSHADER_uniform& u = parsed->uniforms[i];
        if (u.type != MOJOSHADER_UNIFORM_FLOAT || u.index < 0)
            continue;
        relative = relative || u.array_count > 0;
        rewrite.float_registers = std::max(rewrite.float_registers, uint32_t(u.index + std::max(u.array_count, 1)));
    }
    const uint32_t file = vertex ? gpu_vertex_shader_float_registers : gpu_pixel_shader_float_registers;
    if (relative || rewrite.float_registers > file)
        rewrite.float_registers = file;
    rewrite.names[rewrite.stage + "_uniforms_vec4"] = "kd_" + rewrite.stage + "_c";
    for (int i = 0; i < parsed->attribute_count; ++i) {
        const MOJOSHADER_attribute& a = parsed->attributes[i];
        if (!a.name || a.usage < 0 || a.usage > 13 || a.index < 0 || a.index > 15)
            continue;
        rewrite.attribute_of[a.name] = {0, uint8_t(a.usage), uint8_t(a.index)};
    }
    for (int i = 0; i < parsed->sampler_count; ++i) {
        const MOJOSHADER_sampler& s = parsed->samplers[i];
        if (!s.name || s.index < 0 || s.index >= int(shader_max_samplers))
            return fail(reason, "a sampler register out of range");
        const uint32_t type = s.type == MOJOSHADER_SAMPLER_CUBE     ? texture_type::cube
                              : s.type == MOJOSHADER_SAMPLER_VOLUME ? texture_type::volume
                                                                    : texture_type::two_d;
        out.samplers.push_back({s.name, uint32_t(s.index), type});
    }

    // Line by line: declarations for the core context, then the renames over the whole text.
    const std::string source(parsed->output, size_t(parsed->output_len));
    std::string text;
    size_t start = 0;
    int skipping = 0; // inside the 1.20 text's block of sampling extensions
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        const std::string line = source.substr(start, end - start);
        start = end + 1;
        if (skipping) {
            skipping += starts_with(line, "#if") ? 1 : starts_with(line, "#endif") ? -1 : 0;
            continue;
        }
        if (starts_with(line, "#if GL_ARB_shader_texture_lod")) {
            skipping = 1;
            continue;
        }
        if (!rewrite.line(line, text, reason))
            return false;
    }
    // The platform's log takes the magnitude; GLSL's log2 of a negative number is undefined.
    rewrite.names["log2"] = "kd_log2";
    const std::map<std::string, std::string>& sampling = sampling_renames();
    std::string lacking;
    text = rename_identifiers(text, [&](const std::string& word) -> std::string {
        if (const auto r = rewrite.names.find(word); r != rewrite.names.end())
            return r->second;
        if (const auto r = sampling.find(word); r != sampling.end())
            return r->second;
        if (compatibility_names().count(word) && lacking.empty())
            lacking = word;
        return word;
    });
    if (!lacking.empty())
        return fail(reason, "its translation reads " + lacking + ", which the core context lacks");
    if (const size_t version_end = text.find('\n'); version_end != std::string::npos)
        text.insert(version_end + 1, "float kd_log2(float x) { return log2(abs(x)); }\n"
                                     "vec2 kd_log2(vec2 x) { return log2(abs(x)); }\n"
                                     "vec3 kd_log2(vec3 x) { return log2(abs(x)); }\n"
                                     "vec4 kd_log2(vec4 x) { return log2(abs(x)); }\n");
    if (text.find("void main()") == std::string::npos)
        return fail(reason, "its translation has no main function");
    out.program.vertex = vertex;
    out.program.attributes = std::move(rewrite.attributes);
    out.program.text = std::move(text);
    return true;
}

} // namespace platform
