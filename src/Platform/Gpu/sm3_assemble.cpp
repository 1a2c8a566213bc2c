/*
 * Turns the text of a vs_3_0 or ps_3_0 listing into shader bytecode. sm3_assemble walks the source
 * line by line: code goes to assembler_t, which parses it into an instruction_t and appends its
 * encoded tokens, while whole-line comments go to constant_block_t, which gathers names, types and
 * registers for the constant table. The version line must come first, because it fixes the stage
 * that register parsing checks against. A parse error at any depth is thrown through fail and ends
 * the assembly, and sm3_assemble turns it into a line number and reason. Output bytes are written
 * after the whole text has been accepted.
 */
#include "Platform/Gpu/sm3_assemble.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <map>

#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/sm3_decode.h"

namespace platform {
namespace {

using namespace sm3;

// The position in this array is the usage number stored in the dcl instruction, so the order is
// part of the encoding. The search in assembler_t::line stops at 14, the number of names here; the
// two must change together.
const char* const usage_names[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                   "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                   "color",    "fog",         "depth",        "sample"};

// Thrown by fail and caught in sm3_assemble. It carries no position, since the parsers see pieces
// of a line; the catch adds the line number.
struct failure_t {
    std::string reason;
};

// The result is a view into the caller's text, so it lives no longer than that text. The casts are
// needed because isspace is undefined for negative char values, which bytes above 127 can be. A
// carriage return counts as space, so lines ending in CR LF parse as well.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Pieces are trimmed, and empty ones are kept: "a,,b" gives three, and empty text gives one empty
// piece, not none. Callers that want no pieces for empty text must test for it first.
std::vector<std::string_view> split(std::string_view s, char by) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // Running to s.size() inclusive lets the end of the text close the last piece like a
    // separator; the size test comes first so that s[i] is not read there.
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == by) {
            out.push_back(trim(s.substr(start, i - start)));
            start = i + 1;
        }
    return out;
}

// Accepts a decimal number that fills the whole text: signs, spaces and values past 32 bits fail.
// With trailing characters, as in "12x", out is already set to 12 when false is returned, so use
// out after success.
bool parse_uint(std::string_view s, uint32_t& out) {
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

[[noreturn]] void fail(std::string reason) { throw failure_t{std::move(reason)}; }

// Component letters to a 2-bit index.
int component(char c) {
    switch (c) {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        return -1;
    }
}

// Bit k stands for component k, so "xz" gives 1 | 4 = 5. Letters from xyzw and rgba may be mixed,
// as both map to the same indices.
uint32_t parse_mask(std::string_view s) {
    uint32_t mask = 0;
    int last = -1;
    for (char c : s) {
        const int k = component(c);
        // Starting last at -1 makes this one test catch three cases: a letter out of order, a
        // repeated letter, and an unknown letter, for which component returns -1.
        if (k <= last)
            fail("write mask out of order: ." + std::string(s));
        mask |= 1u << k;
        last = k;
    }
    if (s.empty() || s.size() > 4)
        fail("bad write mask: ." + std::string(s));
    return mask;
}

// Packs four 2-bit indices, the first component in the lowest bits. A short swizzle repeats its
// last letter: "xy" is read as xyyy and gives 0 | 1 << 2 | 1 << 4 | 1 << 6 = 0x54.
uint32_t parse_swizzle(std::string_view s) {
    if (s.empty() || s.size() > 4)
        fail("bad swizzle: ." + std::string(s));
    uint32_t swizzle = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int k = component(s[std::min(i, s.size() - 1)]);
        if (k < 0)
            fail("bad swizzle: ." + std::string(s));
        swizzle |= uint32_t(k) << (2 * i);
    }
    return swizzle;
}

// "r3", "oC1", "vPos", "c[a0.x + 4]", "c4[aL]", "o[aL]".
operand_t parse_register(std::string_view s, bool vertex) {
    // The leading letters are the register's name, the digits after them its number, and what
    // remains must be a bracketed index. Case is kept, because "oC" and "aL" are matched as
    // written.
    size_t i = 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
        ++i;
    const std::string_view name = s.substr(0, i);
    size_t j = i;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
        ++j;
    operand_t r;
    const std::string_view digits = s.substr(i, j - i);
    if (!digits.empty() && !parse_uint(digits, r.number))
        fail("bad register number: " + std::string(s));
    // vPos and vFace share the misc type and are told apart by number, which is why vFace sets it
    // to 1 below.
    static const std::map<std::string_view, uint32_t, std::less<>> types = {
        {"r", reg::temp},          {"v", reg::input},       {"c", reg::constant}, {"a", reg::address},
        {"o", reg::output},        {"i", reg::const_int},   {"oC", reg::color_out}, {"oDepth", reg::depth_out},
        {"s", reg::sampler},       {"b", reg::const_bool},  {"aL", reg::loop},    {"vPos", reg::misc},
        {"vFace", reg::misc},      {"l", reg::label},       {"p", reg::predicate}};
    const auto found = types.find(name);
    if (found == types.end())
        fail("unknown register: " + std::string(s));
    r.type = found->second;
    if (name == "vFace")
        r.number = 1;
    // The stage comes from the version line. Register types not named here pass in both stages.
    if ((r.type == reg::output && !vertex) || ((r.type == reg::color_out || r.type == reg::depth_out || r.type == reg::misc) && vertex))
        fail("register " + std::string(name) + " belongs to the other stage");
    std::string_view rest = s.substr(j);
    if (!rest.empty()) {
        // This test also guarantees at least two characters, since one character cannot be both
        // brackets, so rest.size() - 2 below cannot wrap.
        if (rest.front() != '[' || rest.back() != ']')
            fail("bad register: " + std::string(s));
        const std::string_view inside = trim(rest.substr(1, rest.size() - 2));
        std::string_view address = inside;
        uint32_t offset = 0;
        if (const size_t plus = inside.find('+'); plus != std::string_view::npos) {
            std::string_view a = trim(inside.substr(0, plus)), b = trim(inside.substr(plus + 1));
            // The offset may stand on either side of the plus: in "c[4 + a0.x]" the first part
            // starts with a digit, so the two are swapped.
            if (!a.empty() && std::isdigit(static_cast<unsigned char>(a.front())))
                std::swap(a, b);
            address = a;
            if (!parse_uint(b, offset))
                fail("bad relative offset: " + std::string(s));
        } else if (parse_uint(inside, offset)) {
            // A plain number in brackets is an ordinary index: c[4] is c4. Emptying the address
            // keeps the operand from being marked relative.
            address = {};
        }
        // Added in 64 bits: a number and an offset that wrap past 32 bits name no register.
        if (uint64_t(r.number) + offset > 0x7FF)
            fail("register number too large: " + std::string(s));
        // The number before the bracket and the offset inside add up: c2[a0.x + 4] becomes
        // register 6, relative to a0.x.
        r.number += offset;
        if (!address.empty()) {
            r.relative = true;
            if (address == "aL") {
                r.address_type = reg::loop;
            } else if (address.substr(0, 3) == "a0.") {
                const std::string_view comp = address.substr(3);
                if (comp.size() != 1 || component(comp[0]) < 0)
                    fail("relative address takes one component of a0: " + std::string(s));
                r.address_type = reg::address;
                r.address_component = uint32_t(component(comp[0]));
            } else {
                fail("relative address is a0.x (or .y, .z, .w) or aL: " + std::string(s));
            }
        }
    }
    // The check above runs for bracketed registers; this one also catches a plain number such as
    // c3000. The highest number accepted is 0x7FF, 2047.
    if (r.number > 0x7FF)
        fail("register number too large: " + std::string(s));
    return r;
}

// The mask is cut off before parse_register, which would refuse it. Without one, the four
// components are written.
operand_t dest_operand(std::string_view s, uint32_t modifiers, bool vertex) {
    uint32_t mask = 0xF;
    // A dot with a ']' after it belongs to the address inside the brackets: "o[a0.x]" has no mask,
    // while "o[a0.x].xy" has one, because its last dot follows the bracket.
    if (const size_t dot = s.rfind('.'); dot != std::string_view::npos && s.find(']', dot) == std::string_view::npos) {
        mask = parse_mask(s.substr(dot + 1));
        s = s.substr(0, dot);
    }
    operand_t r = parse_register(s, vertex);
    r.mask = mask;
    r.modifiers = modifiers;
    return r;
}

// Peels the operand from the outside in: sign, then swizzle, then _abs, and hands the bare
// register to parse_register. For "-c0_abs.x" the swizzle x must go first, since _abs is looked
// for at the end of the text; what is left is c0 with abs_negate.
operand_t source_operand(std::string_view s, bool vertex) {
    uint32_t modifier = srcmod::none;
    bool negate = false;
    if (!s.empty() && s.front() == '-') {
        negate = true;
        s = trim(s.substr(1));
    } else if (!s.empty() && s.front() == '!') {
        modifier = srcmod::not_;
        s = trim(s.substr(1));
    }
    uint32_t swizzle = identity_swizzle;
    if (const size_t dot = s.rfind('.'); dot != std::string_view::npos && s.find(']', dot) == std::string_view::npos) {
        swizzle = parse_swizzle(s.substr(dot + 1));
        s = s.substr(0, dot);
    }
    // The length must exceed four so that a register name remains once the suffix is removed.
    if (s.size() > 4 && s.substr(s.size() - 4) == "_abs") {
        modifier = negate ? srcmod::abs_negate : srcmod::abs;
        s = s.substr(0, s.size() - 4);
    } else if (negate) {
        modifier = srcmod::negate;
    }
    operand_t r = parse_register(s, vertex);
    r.swizzle = swizzle;
    r.modifiers = modifier;
    return r;
}

// State carried from line to line: the stage, whether the version line has been seen, and the
// tokens so far. tokens[0] is the version token; sm3_assemble relies on that to place the constant
// table right behind it.
struct assembler_t {
    bool vertex = true;
    bool versioned = false;
    std::vector<uint32_t> tokens;

    void instruction(const instruction_t& ins) {
        const size_t at = tokens.size();
        encode(ins, tokens);
        // Counts the tokens encode appended after the instruction's first one. The length field of
        // a shader model 3 instruction token has four bits, so 15 is the most it can state.
        if (tokens.size() - at - 1 > 15)
            fail("too many parameters");
    }

    // Expects trimmed, non-empty text without its comment, as sm3_assemble passes it; text.front()
    // below depends on that. The first such line is taken as the version, later ones as one
    // instruction each.
    void line(std::string_view text) {
        if (!versioned) {
            const std::string v = lower(text);
            if (v != "vs_3_0" && v != "ps_3_0")
                fail("the first line is the version: vs_3_0 or ps_3_0");
            vertex = v[0] == 'v';
            tokens.push_back(vertex ? 0xFFFE0300u : 0xFFFF0300u);
            versioned = true;
            return;
        }
        // A predicate before the instruction.
        instruction_t ins;
        if (text.front() == '(') {
            const size_t close = text.find(')');
            if (close == std::string_view::npos)
                fail("predicate without its ')'");
            // Parsed like a source operand, so "(!p0)" and a swizzle such as "(p0.x)" work here
            // too.
            ins.predicate = source_operand(trim(text.substr(1, close - 1)), vertex);
            if (ins.predicate.type != reg::predicate || ins.predicate.relative)
                fail("an instruction's predicate is p0");
            ins.predicated = true;
            text = trim(text.substr(close + 1));
        }
        size_t space = 0;
        while (space < text.size() && !std::isspace(static_cast<unsigned char>(text[space])))
            ++space;
        // The mnemonic is lowered, but the operands keep their case, because register names are
        // case-sensitive.
        const std::string mnemonic = lower(text.substr(0, space));
        // The empty test is needed because split gives one empty piece for empty text, which would
        // count as an operand for an instruction that takes none.
        const std::vector<std::string_view> operands =
            trim(text.substr(space)).empty() ? std::vector<std::string_view>{} : split(trim(text.substr(space)), ',');
        // The parts are views into mnemonic, which must therefore stay alive and unchanged for the
        // rest of the call.
        std::vector<std::string_view> parts = split(mnemonic, '_');
        const std::string base(parts[0]);

        // The three literal definitions are handled apart because their operands after the
        // register are values, not registers.
        if (base == "def" || base == "defi" || base == "defb") {
            if (ins.predicated || parts.size() != 1)
                fail(base + " takes no modifiers");
            const size_t values = base == "defb" ? 1 : 4;
            if (operands.size() != values + 1)
                fail(base + " takes a register and " + std::to_string(values) + " values");
            ins.opcode = base == "def" ? op::def : base == "defi" ? op::defi : op::defb;
            ins.has_dest = true;
            ins.dest = dest_operand(operands[0], 0, vertex);
            const uint32_t want = base == "def" ? reg::constant : base == "defi" ? reg::const_int : reg::const_bool;
            if (ins.dest.type != want || ins.dest.relative)
                fail(base + " defines a " + (want == reg::constant ? "c" : want == reg::const_int ? "i" : "b") + " register");
            for (size_t k = 1; k <= values; ++k) {
                const std::string v(operands[k]);
                uint32_t word = 0;
                if (base == "def") {
                    char* end = nullptr;
                    const float f = std::strtof(v.c_str(), &end);
                    // strtof leaves end at the start when it reads nothing. For empty text that is
                    // the terminator, so *end alone would let it pass as zero.
                    if (v.empty() || *end)
                        fail("bad float: " + v);
                    // The value is stored as its bit pattern, not converted to an integer: 1.0
                    // becomes 0x3F800000.
                    std::memcpy(&word, &f, 4);
                } else if (base == "defi") {
                    int32_t n = 0;
                    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
                    if (r.ec != std::errc() || r.ptr != v.data() + v.size())
                        fail("bad integer: " + v);
                    // Negative integers keep their two's complement bits: -1 is stored as
                    // 0xFFFFFFFF.
                    word = uint32_t(n);
                } else {
                    const std::string b = lower(v);
                    if (b != "true" && b != "false" && b != "1" && b != "0")
                        fail("bad boolean: " + v);
                    word = b == "true" || b == "1";
                }
                ins.values[k - 1] = word;
            }
            instruction(ins);
            return;
        }

        if (base == "dcl") {
            if (ins.predicated)
                fail("dcl cannot be predicated");
            ins.opcode = op::dcl;
            uint32_t modifiers = 0;
            // Index of the part where modifiers begin. A texture type or usage in parts[1] moves
            // it to 2; when parts[1] is itself pp or centroid it goes back to 1, so that the loop
            // below reads that part as a modifier.
            size_t first_modifier = 1;
            if (parts.size() > 1) {
                const std::string_view kind = parts[1];
                first_modifier = 2;
                if (kind == "2d" || kind == "cube" || kind == "volume") {
                    ins.texture_type = kind == "2d" ? texture_type::two_d : kind == "cube" ? texture_type::cube : texture_type::volume;
                } else if (kind == "pp" || kind == "centroid") {
                    first_modifier = 1;
                } else {
                    // Walks back over trailing digits: "texcoord3" splits into usage "texcoord"
                    // and index 3, and "normal" keeps index 0. "2d" is matched earlier and does
                    // not get here.
                    size_t d = kind.size();
                    while (d > 0 && std::isdigit(static_cast<unsigned char>(kind[d - 1])))
                        --d;
                    const std::string_view usage = kind.substr(0, d);
                    uint32_t index = 0;
                    if (d < kind.size() && (!parse_uint(kind.substr(d), index) || index > 15))
                        fail("bad usage index: " + std::string(kind));
                    uint32_t u = 0;
                    while (u < 14 && usage != usage_names[u])
                        ++u;
                    if (u == 14)
                        fail("unknown usage: " + std::string(usage));
                    ins.usage = u;
                    ins.usage_index = index;
                }
            }
            for (size_t k = first_modifier; k < parts.size(); ++k) {
                if (parts[k] == "pp")
                    modifiers |= dstmod::partial_precision;
                else if (parts[k] == "centroid")
                    modifiers |= dstmod::centroid;
                else
                    fail("unknown modifier: _" + std::string(parts[k]));
            }
            if (operands.size() != 1)
                fail("dcl takes one register");
            ins.has_dest = true;
            ins.dest = dest_operand(operands[0], modifiers, vertex);
            const uint32_t type = ins.dest.type;
            if (ins.dest.relative)
                fail("dcl of a relative register");
            const bool sampler = ins.texture_type != 0;
            // Both directions are refused: a sampler without a texture type ("dcl s0") and a
            // texture type on another register ("dcl_2d v0").
            if (sampler != (type == reg::sampler))
                fail(type == reg::sampler ? "a sampler is declared 2d, cube or volume" : "only a sampler has a texture type");
            if (type != reg::input && type != reg::output && type != reg::sampler && type != reg::misc)
                fail("dcl declares v, o, s, vPos or vFace registers");
            instruction(ins);
            return;
        }

        // Comparisons and modifiers after the name.
        std::string name = base;
        uint32_t controls = 0, modifiers = 0;
        for (size_t k = 1; k < parts.size(); ++k) {
            static const std::map<std::string_view, uint32_t, std::less<>> comparisons = {
                {"gt", cmp::gt}, {"eq", cmp::eq}, {"ge", cmp::ge}, {"lt", cmp::lt}, {"ne", cmp::ne}, {"le", cmp::le}};
            // One comparison is accepted, since controls is nonzero after the first. In
            // "setp_gt_lt" the second falls through to the modifiers and is refused as unknown.
            if (const auto c = comparisons.find(parts[k]); c != comparisons.end() && !controls) {
                controls = c->second;
                continue;
            }
            if (parts[k] == "sat")
                modifiers |= dstmod::saturate;
            else if (parts[k] == "pp")
                modifiers |= dstmod::partial_precision;
            else if (parts[k] == "centroid")
                modifiers |= dstmod::centroid;
            else
                fail("unknown modifier: _" + std::string(parts[k]));
        }
        // A comparison selects another instruction: "if_lt r0.x, c1.x" becomes ifc with lt in
        // controls, while a bare "if" keeps its own form. This must precede the form lookup, which
        // decides the operand count.
        if (controls) {
            if (name == "if")
                name = "ifc";
            else if (name == "break")
                name = "breakc";
            else if (name != "setp")
                fail(name + " takes no comparison");
        } else if (name == "setp") {
            fail("setp takes a comparison: setp_gt, setp_lt, ...");
        }
        // Both spellings are texld with a different control value. Overwriting controls loses
        // nothing, as a comparison on these names has already failed above.
        if (name == "texldp" || name == "texldb") {
            controls = name == "texldp" ? texld_project : texld_bias;
            name = "texld";
        }
        const form_t* form = name == "dcl" || name == "def" || name == "defi" || name == "defb" ? nullptr : form_named(name);
        if (!form)
            fail("unknown instruction: " + mnemonic);
        // The count must match exactly. This also bounds the loop that fills ins.sources below to
        // form->sources entries.
        if (operands.size() != size_t(form->dests + form->sources))
            fail(name + " takes " + std::to_string(form->dests + form->sources) + " operands");
        // Modifiers are stored in the destination operand, so without one they would be dropped
        // silently.
        if (modifiers && !form->dests)
            fail(name + " has no destination to modify");
        ins.opcode = form->opcode;
        ins.controls = controls;
        // One index runs through the operands: the destination, if there is one, takes the first,
        // and the sources take the rest while k counts them from 0.
        size_t at = 0;
        if (form->dests) {
            ins.has_dest = true;
            ins.dest = dest_operand(operands[at++], modifiers, vertex);
        }
        ins.source_count = form->sources;
        for (uint32_t k = 0; at < operands.size(); ++at, ++k)
            ins.sources[k] = source_operand(operands[at], vertex);
        instruction(ins);
    }
};

// The listing's comment block: parameters by name, then register rows.
struct constant_block_t {
    // Which section the comments are in. Until a heading is met, comment lines are ignored.
    enum { none, parameters, registers } mode = none;
    // Declared types by name, filled by parameter and looked up by row. The Parameters section
    // therefore has to come before the Registers section for its types to be used.
    std::map<std::string, shader_layout_constant_t> types;
    std::vector<shader_layout_constant_t> constants;

    // Comments are free text, so a line that does not fit its section is skipped rather than
    // refused. The headings must match exactly, colon included.
    void comment(std::string_view text) {
        text = trim(text);
        if (text == "Parameters:") {
            mode = parameters;
            return;
        }
        if (text == "Registers:") {
            mode = registers;
            return;
        }
        if (mode == parameters && !text.empty() && text.back() == ';')
            parameter(trim(text.substr(0, text.size() - 1)));
        else if (mode == registers)
            row(text);
    }

    // Reads one declaration, such as "row_major float4x4 m", with its semicolon already removed.
    // One it cannot read is left out of types, and a register row of that name then gets the
    // default type chosen in row.
    void parameter(std::string_view text) {
        std::vector<std::string_view> words;
        // Runs of spaces make empty pieces, which are dropped so that aligned columns do not
        // change the word count.
        for (std::string_view w : split(text, ' '))
            if (!w.empty())
                words.push_back(w);
        bool rows = false;
        while (!words.empty() && (words[0] == "row_major" || words[0] == "column_major" || words[0] == "uniform" ||
                                  words[0] == "const" || words[0] == "static")) {
            rows = rows || words[0] == "row_major";
            words.erase(words.begin());
        }
        if (words.size() != 2)
            return;
        shader_layout_constant_t c;
        std::string_view name = words[1];
        c.elements = 1;
        // For "bones[3]" the bracket is at 5 and the size is 8, so the number is the 8 - 5 - 2 = 1
        // character after the bracket. Sizes over 0xFFFF are refused because elements has 16 bits.
        if (const size_t bracket = name.find('['); bracket != std::string_view::npos && name.back() == ']') {
            uint32_t n = 0;
            if (!parse_uint(name.substr(bracket + 1, name.size() - bracket - 2), n) || n == 0 || n > 0xFFFF)
                return;
            c.elements = uint16_t(n);
            name = name.substr(0, bracket);
        }
        c.name = std::string(name);
        const std::string type = lower(words[0]);
        static const std::map<std::string_view, uint16_t, std::less<>> samplers = {
            {"sampler", parameter_type::sampler},       {"sampler1d", parameter_type::sampler1d},
            {"sampler2d", parameter_type::sampler2d},   {"sampler3d", parameter_type::sampler3d},
            {"samplercube", parameter_type::samplercube}};
        if (const auto s = samplers.find(type); s != samplers.end()) {
            c.register_set = register_set::sampler;
            c.parameter_class = parameter_class::object;
            c.parameter_type = s->second;
            c.rows = c.columns = 1;
            types[c.name] = c;
            return;
        }
        // Splits the type after its letters: "float4x3" gives "float" and "4x3", that is 4 rows
        // and 3 columns; "float3" gives one row of 3 columns; a bare "float" leaves an empty shape
        // and stays a scalar.
        size_t letters = 0;
        while (letters < type.size() && std::isalpha(static_cast<unsigned char>(type[letters])))
            ++letters;
        const std::string scalar = type.substr(0, letters);
        const std::string shape = type.substr(letters);
        if (scalar == "float" || scalar == "half")
            c.parameter_type = parameter_type::float_;
        else if (scalar == "int")
            c.parameter_type = parameter_type::int_;
        else if (scalar == "bool")
            c.parameter_type = parameter_type::bool_;
        else
            return;
        c.rows = c.columns = 1;
        c.parameter_class = parameter_class::scalar;
        if (shape.size() == 1 && shape[0] >= '1' && shape[0] <= '4') {
            c.columns = uint16_t(shape[0] - '0');
            c.parameter_class = parameter_class::vector;
        } else if (shape.size() == 3 && shape[1] == 'x' && shape[0] >= '1' && shape[0] <= '4' && shape[2] >= '1' &&
                   shape[2] <= '4') {
            c.rows = uint16_t(shape[0] - '0');
            c.columns = uint16_t(shape[2] - '0');
            // Matrices are column-major unless row_major was among the qualifiers stripped above.
            c.parameter_class = rows ? parameter_class::matrix_rows : parameter_class::matrix_columns;
        } else if (!shape.empty()) {
            return;
        }
        types[c.name] = c;
    }

    // Reads a row of name, first register and register count: "mvp c4 4" is four float registers
    // from c4.
    void row(std::string_view text) {
        std::vector<std::string_view> words;
        for (std::string_view w : split(text, ' '))
            if (!w.empty())
                words.push_back(w);
        uint32_t index = 0, count = 0;
        if (words.size() != 3 || words[1].size() < 2 || !parse_uint(words[1].substr(1), index) ||
            !parse_uint(words[2], count) || count == 0 || index > 0xFFFF || count > 0xFFFF)
            return; // the header and its rule
        uint16_t set = 0;
        switch (words[1][0]) {
        case 'c':
            set = register_set::float4;
            break;
        case 'i':
            set = register_set::int4;
            break;
        case 'b':
            set = register_set::bool_;
            break;
        case 's':
            set = register_set::sampler;
            break;
        default:
            return;
        }
        shader_layout_constant_t c;
        const auto typed = types.find(std::string(words[0]));
        if (typed != types.end()) {
            // The declared shape is copied and the registers are filled in from the row below, so
            // one parameter may have rows in several register sets.
            c = typed->second;
        } else {
            c.name = std::string(words[0]);
            c.rows = 1;
            // Without a declaration the shape is guessed from the registers: "bones c10 3" becomes
            // an array of 3 four-component float vectors. Samplers and booleans get one element
            // whatever their count.
            c.elements = uint16_t(set == register_set::float4 || set == register_set::int4 ? count : 1);
            c.parameter_class = set == register_set::sampler ? parameter_class::object
                                : c.elements > 1            ? parameter_class::vector
                                : set == register_set::bool_ ? parameter_class::scalar
                                                             : parameter_class::vector;
            c.parameter_type = set == register_set::sampler  ? parameter_type::sampler2d
                               : set == register_set::int4   ? parameter_type::int_
                               : set == register_set::bool_  ? parameter_type::bool_
                                                             : parameter_type::float_;
            c.columns = set == register_set::float4 || set == register_set::int4 ? 4 : 1;
        }
        c.register_set = set;
        c.register_index = uint16_t(index);
        c.register_count = uint16_t(count);
        constants.push_back(std::move(c));
    }
};

} // namespace

// Returns false with out left empty when the text is refused or the constant table does not fit.
// error may be null.
bool sm3_assemble(std::string_view source, std::vector<uint8_t>& out, sm3_assembly_error_t* error) {
    out.clear();
    assembler_t a;
    constant_block_t table;
    uint32_t number = 0;
    try {
        size_t start = 0;
        while (start <= source.size()) {
            size_t end = source.find('\n', start);
            if (end == std::string_view::npos)
                end = source.size();
            std::string_view text = source.substr(start, end - start);
            start = end + 1;
            ++number;
            // Checked before the comment is cut, so comments are covered too. A NUL inside a def
            // value would end the string early for strtof, and the text after it would go
            // unnoticed.
            if (text.find('\0') != std::string_view::npos)
                fail("a NUL in the text");
            const size_t comment = text.find("//");
            if (comment != std::string_view::npos) {
                // A comment standing alone on its line may belong to the constant table; one that
                // follows code is dropped.
                if (trim(text.substr(0, comment)).empty())
                    table.comment(text.substr(comment + 2));
                text = text.substr(0, comment);
            }
            text = trim(text);
            if (!text.empty())
                a.line(text);
            if (end == source.size())
                break;
        }
        if (!a.versioned)
            fail("no version line (vs_3_0 or ps_3_0)");
    } catch (const failure_t& f) {
        if (error) {
            error->line = number;
            error->reason = f.reason;
        }
        return false;
    }
    shader_code_layout_t layout;
    layout.vertex = a.vertex;
    layout.creator = "kelodrav shader assembler";
    layout.constants = std::move(table.constants);
    const std::vector<uint8_t> comment = shader_constant_table_comment(layout);
    // Writes a token lowest byte first whatever the host's byte order: 0xFFFE0300 becomes 00 03 FE
    // FF.
    const auto put = [&](uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        out.insert(out.end(), b, b + 4);
    };
    // An empty result is taken as failure, so it is tested before the first byte goes into out.
    // The line reported is the last one of the text, as the loop has ended.
    if (comment.empty()) {
        if (error)
            *error = {number, "constant table longer than a comment holds"};
        return false;
    }
    // The order is fixed: version token, constant table comment, instructions, end token.
    // tokens[0] exists here because a text without a version line has already failed.
    put(a.tokens[0]);
    out.insert(out.end(), comment.begin(), comment.end());
    for (size_t i = 1; i < a.tokens.size(); ++i)
        put(a.tokens[i]);
    put(shader_end_token);
    return true;
}

} // namespace platform
