/*
 * Builds assembler text for decoded instructions by joining strings, with no state kept between
 * calls. print_program writes the optional register table and the version line, then one
 * print_instruction line per instruction. That settles the mnemonic and its suffixes first, then
 * appends destination and sources; source_text puts modifier and swizzle around what
 * print_register returns. Most numbers without a name are printed as a word plus the number, and
 * table lookups are bounded first.
 */
#include "Platform/Gpu/sm3_print.h"

#include <cstdio>
#include <cstring>

namespace platform::sm3 {
namespace {

// Indexed by a declaration's usage number, so the order is fixed; the 14 entries match the
// `ins.usage < 14` test in print_instruction.
const char* const usage_names[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                   "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                   "color",    "fog",         "depth",        "sample"};
// Indexed by the cmp numbers, gt = 1 to le = 6; entry 0 only fills the place.
const char* const comparison_names[] = {"", "gt", "eq", "ge", "lt", "ne", "le"};
const char letters[] = "xyzw";

// Bit c of the mask stands for letters[c], so 0x5 gives ".xz"; the full mask gives no text.
std::string mask_text(uint32_t mask) {
    if (mask == 0xF)
        return {};
    std::string out = ".";
    for (uint32_t c = 0; c < 4; ++c)
        if (mask >> c & 1)
            out += letters[c];
    return out;
}

// The shortest text the assembler reads back as the swizzle: its last letter repeats.
std::string swizzle_text(uint32_t swizzle) {
    if (swizzle == identity_swizzle)
        return {};
    uint32_t length = 4;
    // Drops the last letter while it equals the one before it, down to one letter: 0x00 gives
    // ".x", and 0x54 (x, y, y, y) gives ".xy".
    while (length > 1 && ((swizzle >> (2 * (length - 1))) & 3) == ((swizzle >> (2 * (length - 2))) & 3))
        --length;
    std::string out = ".";
    for (uint32_t c = 0; c < length; ++c)
        out += letters[(swizzle >> (2 * c)) & 3];
    return out;
}

std::string source_text(const operand_t& o, bool vertex) {
    const std::string reg = print_register(o, vertex);
    const std::string swizzle = swizzle_text(o.swizzle);
    switch (o.modifiers) {
    case srcmod::none:
        return reg + swizzle;
    case srcmod::negate:
        return "-" + reg + swizzle;
    case srcmod::abs:
        return reg + "_abs" + swizzle;
    case srcmod::abs_negate:
        return "-" + reg + "_abs" + swizzle;
    case srcmod::not_:
        return "!" + reg + swizzle;
    default:
        return reg + "_modifier" + std::to_string(o.modifiers) + swizzle;
    }
}

std::string modifiers_text(uint32_t modifiers, uint32_t shift) {
    std::string out;
    if (modifiers & dstmod::saturate)
        out += "_sat";
    if (modifiers & dstmod::partial_precision)
        out += "_pp";
    if (modifiers & dstmod::centroid)
        out += "_centroid";
    if (modifiers & 8)
        out += "_modifier8";
    if (shift)
        out += "_shift" + std::to_string(shift);
    return out;
}

std::string float_text(uint32_t bits) {
    float f;
    // Copies the bits rather than converting the number, so 0x3F800000 is 1. Nine significant
    // digits are enough for any finite float to read back as the same value.
    std::memcpy(&f, &bits, 4);
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(f));
    return text;
}

} // namespace

std::string print_register(const operand_t& o, bool) {
    // The assembler's names by register type; oDepth, aL, vPos and vFace are named without a number.
    static const char* const names[20] = {"r", "v", "c", "a", nullptr, nullptr, "o", "i", "oC", "oDepth", "s",
                                          nullptr, nullptr, nullptr, "b", "aL", nullptr, "misc", "l", "p"};
    // Types past the table or with a null entry get the type's number and an underscore, which
    // keeps it apart from the register number: "register11_2".
    std::string name = o.type < 20 && names[o.type] ? names[o.type] : "register" + std::to_string(o.type) + "_";
    bool numbered = o.type != reg::depth_out && o.type != reg::loop && o.type != reg::misc;
    // A nonzero number on oDepth or aL, or a misc number above 1, is printed after all, so that an
    // unexpected register does not pass for the usual one: "oDepth1", "misc5".
    if (o.type == reg::misc && o.number < 2)
        name = o.number == 0 ? "vPos" : "vFace";
    else if (o.type == reg::misc || ((o.type == reg::depth_out || o.type == reg::loop) && o.number != 0))
        numbered = true;
    if (!o.relative)
        return numbered ? name + std::to_string(o.number) : name;
    // The component is cut to two bits to stay inside letters. A zero offset is left out: number 0
    // gives "c[a0.x]", 4 gives "c[a0.x + 4]".
    std::string address = o.address_type == reg::loop ? "aL"
                          : o.address_type == reg::address
                              ? std::string("a0.") + letters[o.address_component & 3]
                              : "register" + std::to_string(o.address_type);
    if (o.number)
        address += " + " + std::to_string(o.number);
    return name + "[" + address + "]";
}

std::string print_instruction(const instruction_t& ins, bool vertex) {
    const form_t* form = form_of(ins.opcode);
    std::string name = form ? form->name : "instruction" + std::to_string(ins.opcode);
    uint32_t controls = ins.controls;
    // Projection and bias become part of the mnemonic, and clearing controls keeps the "_controls"
    // suffix below from repeating them. Other values stay for that suffix.
    if (ins.opcode == op::texld && (controls == texld_project || controls == texld_bias)) {
        name = controls == texld_project ? "texldp" : "texldb";
        controls = 0;
    }
    // Suffixes are appended rather than added to a literal: GCC 12 warns falsely (-Wrestrict) of the
    // latter where the distribution's flags fortify the string's copies.
    if (ins.opcode == op::ifc || ins.opcode == op::breakc || ins.opcode == op::setp) {
        if (ins.opcode != op::setp)
            name = ins.opcode == op::ifc ? "if" : "break";
        // Control 1 on ifc gives "if_gt"; a number outside 1 to 6 would have no name in the table
        // and is printed as it is.
        name.append("_").append(controls >= 1 && controls <= 6 ? std::string(comparison_names[controls])
                                                               : "comparison" + std::to_string(controls));
        controls = 0;
    }
    if (controls)
        name += "_controls" + std::to_string(controls);

    if (ins.opcode == op::dcl) {
        // Samplers take their texture type, other registers their usage and a nonzero index, as in
        // "_texcoord1". A misc register with both zero gets no suffix, since usage 0 would
        // otherwise read "_position".
        std::string kind;
        if (ins.dest.type == reg::sampler)
            kind = ins.texture_type == texture_type::two_d    ? "_2d"
                   : ins.texture_type == texture_type::cube   ? "_cube"
                   : ins.texture_type == texture_type::volume ? "_volume"
                                                              : "_texture" + std::to_string(ins.texture_type);
        else if (ins.dest.type != reg::misc || ins.usage || ins.usage_index)
            kind = std::string("_")
                       .append(ins.usage < 14 ? std::string(usage_names[ins.usage]) : "usage" + std::to_string(ins.usage))
                       .append(ins.usage_index ? std::to_string(ins.usage_index) : "");
        return "dcl" + kind + modifiers_text(ins.dest.modifiers, ins.dest.shift) + " " +
               print_register(ins.dest, vertex) + mask_text(ins.dest.mask);
    }
    if (ins.opcode == op::def || ins.opcode == op::defi || ins.opcode == op::defb) {
        std::string out = name + " " + print_register(ins.dest, vertex) + mask_text(ins.dest.mask);
        if (ins.opcode == op::defb)
            return out + ", " + (ins.values[0] ? "true" : "false");
        // The same four words are float bits for def and signed integers for defi.
        for (uint32_t k = 0; k < 4; ++k)
            out += ", " + (ins.opcode == op::def ? float_text(ins.values[k]) : std::to_string(int32_t(ins.values[k])));
        return out;
    }

    std::string out;
    if (ins.predicated)
        out = "(" + source_text(ins.predicate, vertex) + ") ";
    if (ins.has_dest)
        name += modifiers_text(ins.dest.modifiers, ins.dest.shift);
    out += name;
    // A space goes before the first operand and a comma before each later one, whether or not
    // there is a destination.
    const char* separator = " ";
    if (ins.has_dest) {
        out += separator + print_register(ins.dest, vertex) + mask_text(ins.dest.mask);
        separator = ", ";
    }
    for (uint32_t s = 0; s < ins.source_count && s < 4; ++s) {
        out += separator + source_text(ins.sources[s], vertex);
        separator = ", ";
    }
    return out;
}

std::string print_program(const program_t& program, const shader_constant_table_data_t* table) {
    std::string out;
    if (table && !table->constants.empty()) {
        out += "// Registers:\n//   Name Reg Size\n";
        for (const shader_constant_info_t& c : table->constants) {
            // Indexed by register set: set 2, index 4, count 1 prints "c4 1" after the name.
            static const char sets[] = "bics";
            out += "//   " + c.name + " " + (c.register_set < 4 ? sets[c.register_set] : '?') +
                   std::to_string(c.register_index) + " " + std::to_string(c.register_count) + "\n";
        }
    }
    out += std::string(program.vertex() ? "vs_" : "ps_") + std::to_string(program.major()) + "_" +
           std::to_string(program.minor()) + "\n";
    for (const instruction_t& ins : program.instructions)
        out += print_instruction(ins, program.vertex()) + "\n";
    return out;
}

} // namespace platform::sm3
