/*
 * Turns shader token streams into instruction records and records back into tokens. decode has
 * shader_code_read find the version and the place and length of every instruction, then hands each
 * one to decode_instruction, which looks its number up in the table of forms and lets take consume
 * the parameters in stream order: destination, predicate, sources. encode writes the same order
 * back through put and fills in the head token last, once the length is known; it goes by the
 * record's has_dest, predicated and source_count, not by the table.
 */
#include "Platform/Gpu/sm3_decode.h"

#include <cstring>

#include "Platform/Gpu/shader_bytecode.h"

namespace platform::sm3 {
namespace {

// Each row gives name, number, destinations and sources. Rows may stand in any order: form_index
// files them by number and form_named searches by name. A source count above 4 would overrun
// instruction_t::sources.
const form_t forms[] = {
    {"nop", op::nop, 0, 0},         {"mov", op::mov, 1, 1},         {"add", op::add, 1, 2},
    {"sub", op::sub, 1, 2},         {"mad", op::mad, 1, 3},         {"mul", op::mul, 1, 2},
    {"rcp", op::rcp, 1, 1},         {"rsq", op::rsq, 1, 1},         {"dp3", op::dp3, 1, 2},
    {"dp4", op::dp4, 1, 2},         {"min", op::min, 1, 2},         {"max", op::max, 1, 2},
    {"slt", op::slt, 1, 2},         {"sge", op::sge, 1, 2},         {"exp", op::exp, 1, 1},
    {"log", op::log, 1, 1},         {"lit", op::lit, 1, 1},         {"dst", op::dst, 1, 2},
    {"lrp", op::lrp, 1, 3},         {"frc", op::frc, 1, 1},         {"m4x4", op::m4x4, 1, 2},
    {"m4x3", op::m4x3, 1, 2},       {"m3x4", op::m3x4, 1, 2},       {"m3x3", op::m3x3, 1, 2},
    {"m3x2", op::m3x2, 1, 2},       {"call", op::call, 0, 1},       {"callnz", op::callnz, 0, 2},
    {"loop", op::loop, 0, 2},       {"ret", op::ret, 0, 0},         {"endloop", op::endloop, 0, 0},
    {"label", op::label, 0, 1},     {"dcl", op::dcl, 1, 0},         {"pow", op::pow, 1, 2},
    {"crs", op::crs, 1, 2},         {"sgn", op::sgn, 1, 3},         {"abs", op::abs, 1, 1},
    {"nrm", op::nrm, 1, 1},         {"sincos", op::sincos, 1, 1},   {"rep", op::rep, 0, 1},
    {"endrep", op::endrep, 0, 0},   {"if", op::if_, 0, 1},          {"ifc", op::ifc, 0, 2},
    {"else", op::else_, 0, 0},      {"endif", op::endif, 0, 0},     {"break", op::break_, 0, 0},
    {"breakc", op::breakc, 0, 2},   {"mova", op::mova, 1, 1},       {"defb", op::defb, 1, 0},
    {"defi", op::defi, 1, 0},       {"texkill", op::texkill, 1, 0}, {"texld", op::texld, 1, 2},
    {"expp", op::expp, 1, 1},       {"logp", op::logp, 1, 1},       {"def", op::def, 1, 0},
    {"cmp", op::cmp, 1, 3},         {"dp2add", op::dp2add, 1, 3},   {"dsx", op::dsx, 1, 1},
    {"dsy", op::dsy, 1, 1},         {"texldd", op::texldd, 1, 4},   {"setp", op::setp, 1, 2},
    {"texldl", op::texldl, 1, 2},   {"breakp", op::breakp, 0, 1},
};

// Forms by number: shader model 3's numbers run to 96.
struct form_index_t {
    // Sized by breakp, so a row with a higher number would be stored past the end. Numbers without
    // a row stay null, which is how form_of reports an instruction that does not exist.
    const form_t* by_opcode[op::breakp + 1] = {};
    form_index_t() {
        for (const form_t& f : forms)
            by_opcode[f.opcode] = &f;
    }
};

const form_index_t& form_index() {
    // Built on the first call; C++ makes the initialisation of a local static happen once even
    // when threads race to it.
    static const form_index_t index;
    return index;
}

// Returns false so that a caller can set the reason and leave in one statement.
bool fail(std::string& reason, std::string why) {
    reason = std::move(why);
    return false;
}

// A parameter token and its relative address, from `at`; false when the tokens run out.
bool take(const uint32_t* tokens, uint32_t length, uint32_t& at, bool destination, operand_t& out,
          std::string& reason) {
    if (at >= length)
        return fail(reason, "fewer parameters than its form takes");
    const uint32_t t = tokens[at++];
    if (!(t & 0x80000000u))
        return fail(reason, "a parameter token without its top bit");
    out = {};
    out.type = register_type(t);
    out.number = register_number(t);
    if (destination) {
        out.mask = write_mask(t);
        // Bits 20 to 23 and 24 to 27 mean modifiers and shift for a destination; in a source the
        // swizzle and modifier occupy bits 16 to 27 instead. The caller must therefore say which
        // kind it expects, as the token itself does not.
        out.modifiers = (t >> 20) & 0xF;
        out.shift = (t >> 24) & 0xF;
    } else {
        out.swizzle = swizzle_of(t);
        out.modifiers = source_modifier(t);
    }
    // A relative operand takes two tokens, so `at` may advance by two. The component is the
    // address token's first swizzle position: a swizzle of 0xAA gives 0xAA & 3 = 2, that is a0.z.
    if (t & relative_bit) {
        if (at >= length)
            return fail(reason, "a relative address cut short");
        const uint32_t a = tokens[at++];
        if (!(a & 0x80000000u))
            return fail(reason, "a relative address token without its top bit");
        out.relative = true;
        out.address_type = register_type(a);
        out.address_component = swizzle_of(a) & 3;
    }
    return true;
}

uint32_t parameter_token(const operand_t& o, bool destination) {
    // The number is cut to 11 bits, so a register above 2047 would come out as another one. The
    // address register is not in this token; put adds it as a second.
    uint32_t t = 0x80000000u | register_bits(o.type) | (o.number & 0x7FF) | (o.relative ? relative_bit : 0);
    if (destination)
        t |= (o.mask & 0xF) << 16 | (o.modifiers & 0xF) << 20 | (o.shift & 0xF) << 24;
    else
        t |= (o.swizzle & 0xFF) << 16 | (o.modifiers & 0xF) << 24;
    return t;
}

void put(std::vector<uint32_t>& out, const operand_t& o, bool destination) {
    out.push_back(parameter_token(o, destination));
    // Multiplying by 0x55 repeats the component in all four swizzle positions: z is 2, and 2 *
    // 0x55 = 0xAA, which take reads back as 2. For aL the swizzle bits are left 0.
    if (o.relative)
        out.push_back(0x80000000u | register_bits(o.address_type) |
                      (o.address_type == reg::address ? (o.address_component & 3) * 0x55u : 0u) << 16);
}

} // namespace

const form_t* form_of(uint32_t opcode) {
    return opcode <= op::breakp ? form_index().by_opcode[opcode] : nullptr;
}

const form_t* form_named(const std::string& name) {
    for (const form_t& f : forms)
        if (name == f.name)
            return &f;
    return nullptr;
}

bool has_destination(uint32_t opcode) {
    const form_t* f = form_of(opcode);
    return f && f->dests > 0;
}

bool decode_instruction(const uint32_t* tokens, uint32_t length, instruction_t& out, std::string& reason) {
    out = {};
    const uint32_t token = tokens[0];
    out.opcode = opcode_of(token);
    out.controls = controls_of(token);
    out.predicated = (token & predicated_bit) != 0;
    const form_t* form = form_of(out.opcode);
    if (!form)
        return fail(reason, "instruction " + std::to_string(out.opcode) + ", which shader model 3 has not");
    const uint32_t* p = tokens + 1;
    uint32_t at = 0;
    switch (out.opcode) {
    case op::dcl:
        // The usage word comes before the register, so take starts at index 1. Both readings of
        // the word, usage and texture type, are stored; the declared register's type tells which
        // one counts.
        if (length != 2 || !(p[0] & 0x80000000u))
            return fail(reason, "a declaration of other than its two words");
        out.usage = p[0] & 0x1F;
        out.usage_index = (p[0] >> 16) & 0xF;
        out.texture_type = (p[0] >> 27) & 0xF;
        at = 1;
        out.has_dest = true;
        if (!take(p, length, at, true, out.dest, reason))
            return false;
        if (out.dest.relative)
            return fail(reason, "a declaration of a relative register");
        return true;
    case op::def:
    case op::defi:
    case op::defb: {
        const uint32_t words = out.opcode == op::defb ? 1 : 4;
        out.has_dest = true;
        // The length is tested first, so the copy below stays inside the parameters. A relative
        // register is refused because take would have swallowed the first literal as its address
        // token.
        if (length != 1 + words || !take(p, length, at, true, out.dest, reason) || out.dest.relative)
            return fail(reason, std::string(form->name) + " of other than a register and its " +
                                    (words == 1 ? "value" : "four values"));
        // The literals are copied as raw bits and not sent through take, since they need no top
        // bit: the float 1.0 is 0x3F800000.
        std::memcpy(out.values, p + 1, words * 4);
        return true;
    }
    default:
        break;
    }
    out.has_dest = form->dests > 0;
    if (out.has_dest && !take(p, length, at, true, out.dest, reason))
        return false;
    // The predicate stands between the destination and the sources; reading it anywhere else would
    // shift every later operand by one.
    if (out.predicated) {
        if (!take(p, length, at, false, out.predicate, reason))
            return false;
        if (out.predicate.relative)
            return fail(reason, "a predicate with a relative address");
    }
    out.source_count = form->sources;
    for (uint32_t s = 0; s < form->sources; ++s)
        if (!take(p, length, at, false, out.sources[s], reason))
            return false;
    // take catches too few tokens, this catches too many: an add with four plain parameters uses
    // three and is refused.
    if (at != length)
        return fail(reason, std::string(form->name) + " with more parameters than its form takes");
    return true;
}

// On failure `out` holds whatever was decoded so far, so it is of use just when the result is
// true.
bool decode(const void* data, size_t size, program_t& out, decode_error_t* error) {
    out = {};
    const auto failed = [&](size_t offset, std::string why) {
        if (error) {
            error->offset = offset;
            error->reason = std::move(why);
        }
        return false;
    };
    shader_code_t walked;
    shader_read_error_t walk_error;
    if (!shader_code_read(data, size, walked, &walk_error))
        return failed(walk_error.offset, walk_error.reason);
    out.version = walked.version;
    if (walked.major() < 2)
        return failed(0, "shader model " + std::to_string(walked.major()) + " code, whose instructions are not decoded");
    // Copied into whole words first, so `data` may have any alignment.
    std::vector<uint32_t> tokens(walked.tokens);
    std::memcpy(tokens.data(), data, walked.tokens * 4);
    out.instructions.resize(walked.instructions.size());
    std::string reason;
    for (size_t i = 0; i < walked.instructions.size(); ++i) {
        const shader_code_t::instruction_t& w = walked.instructions[i];
        if (!decode_instruction(tokens.data() + w.token, w.length, out.instructions[i], reason))
            return failed(w.token * 4, reason);
        out.instructions[i].token = w.token;
    }
    return true;
}

void encode(const instruction_t& ins, std::vector<uint32_t>& out) {
    // The head token's place is kept with a 0 until the number of parameter tokens is known. `out`
    // may already hold earlier instructions, hence the remembered index and not 0.
    const size_t head = out.size();
    out.push_back(0);
    switch (ins.opcode) {
    case op::dcl:
        out.push_back(0x80000000u | (ins.usage & 0x1F) | (ins.usage_index & 0xF) << 16 |
                      (ins.texture_type & 0xF) << 27);
        put(out, ins.dest, true);
        break;
    case op::def:
    case op::defi:
    case op::defb:
        put(out, ins.dest, true);
        out.insert(out.end(), ins.values, ins.values + (ins.opcode == op::defb ? 1 : 4));
        break;
    default:
        if (ins.has_dest)
            put(out, ins.dest, true);
        if (ins.predicated)
            put(out, ins.predicate, false);
        for (uint32_t s = 0; s < ins.source_count && s < 4; ++s)
            put(out, ins.sources[s], false);
        break;
    }
    // Relative operands count twice: "mov r0, c4[a0.x]" has length 3. The field has four bits, so
    // a length above 15 would be cut.
    const uint32_t length = uint32_t(out.size() - head - 1);
    out[head] = (ins.opcode & 0xFFFF) | (ins.controls & 0xFF) << 16 | (length & 0xF) << 24 |
                (ins.predicated ? predicated_bit : 0u);
}

} // namespace platform::sm3
