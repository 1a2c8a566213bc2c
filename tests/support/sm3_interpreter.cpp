/*
 * Decodes a shader model 3 vertex or pixel shader from its tokens, refuses programs that break the
 * platform's rules, and runs an accepted one for a single vertex or pixel. decode parses the
 * tokens into a program_t, then checks operands, block structure, limits and reads before writes;
 * the structure pass also fills the labels and jump targets that the later passes and the
 * execution follow. run_vertex and run_pixel load a machine_t's input registers, run it and copy
 * its results out. Registers hold numbers with an error bound and screen derivatives, so a result
 * the rules leave open becomes undefined, and control flow that hangs on one gives up the whole
 * invocation.
 */
#include "sm3_interpreter.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace sm3_oracle {
namespace {

// Instruction numbers.
enum : uint32_t {
    // Each value is compared directly with the low 16 bits of an instruction token, so it is fixed
    // by the bytecode. The matrix opcodes must stay contiguous from o_m4x4 to o_m3x2, because
    // reads_and_writes recognises them by that range.
    o_nop = 0, o_mov = 1, o_add = 2, o_sub = 3, o_mad = 4, o_mul = 5, o_rcp = 6, o_rsq = 7, o_dp3 = 8, o_dp4 = 9,
    o_min = 10, o_max = 11, o_slt = 12, o_sge = 13, o_exp = 14, o_log = 15, o_lit = 16, o_dst = 17, o_lrp = 18,
    o_frc = 19, o_m4x4 = 20, o_m4x3 = 21, o_m3x4 = 22, o_m3x3 = 23, o_m3x2 = 24, o_call = 25, o_callnz = 26,
    o_loop = 27, o_ret = 28, o_endloop = 29, o_label = 30, o_dcl = 31, o_pow = 32, o_crs = 33, o_sgn = 34,
    o_abs = 35, o_nrm = 36, o_sincos = 37, o_rep = 38, o_endrep = 39, o_if = 40, o_ifc = 41, o_else = 42,
    o_endif = 43, o_break = 44, o_breakc = 45, o_mova = 46, o_defb = 47, o_defi = 48, o_texkill = 65,
    o_texld = 66, o_expp = 78, o_logp = 79, o_def = 81, o_cmp = 88, o_dp2add = 90, o_dsx = 91, o_dsy = 92,
    o_texldd = 93, o_setp = 94, o_texldl = 95, o_breakp = 96,
};

// Register types.
enum : uint32_t {
    // These are the five-bit values that type_of assembles from a parameter token. Within r_misc,
    // register 0 is vPos and register 1 is vFace.
    r_temp = 0, r_input = 1, r_const = 2, r_address = 3, r_output = 6, r_int = 7, r_color = 8, r_depth = 9,
    r_sampler = 10, r_bool = 14, r_loop = 15, r_misc = 17, r_label = 18, r_predicate = 19,
};

// Source modifiers.
enum : uint32_t { m_none = 0, m_negate = 1, m_abs = 11, m_abs_negate = 12, m_not = 13 };

// One bit per stage, so that decode can test a form's stages against the program's own stage with
// a single and.
constexpr uint32_t vs_only = 1, ps_only = 2, both = 3;

// How many parameter tokens an instruction carries: dests destination tokens, then sources source
// tokens. A predicate token and relative address tokens come on top of these counts.
struct form_t {
    uint32_t opcode;
    uint8_t dests, sources, stages;
};

// dcl, def, defi and defb have no entry because decode parses their parameters itself. texkill
// lists its one operand as a destination, since that token carries a write mask, although the
// instruction reads the register. The label of a call and the aL of a loop count as sources.
constexpr form_t forms[] = {
    {o_nop, 0, 0, both},     {o_mov, 1, 1, both},      {o_add, 1, 2, both},     {o_sub, 1, 2, both},
    {o_mad, 1, 3, both},     {o_mul, 1, 2, both},      {o_rcp, 1, 1, both},     {o_rsq, 1, 1, both},
    {o_dp3, 1, 2, both},     {o_dp4, 1, 2, both},      {o_min, 1, 2, both},     {o_max, 1, 2, both},
    {o_slt, 1, 2, vs_only},  {o_sge, 1, 2, vs_only},   {o_exp, 1, 1, both},     {o_log, 1, 1, both},
    {o_lit, 1, 1, vs_only},  {o_dst, 1, 2, vs_only},   {o_lrp, 1, 3, both},     {o_frc, 1, 1, both},
    {o_m4x4, 1, 2, both},    {o_m4x3, 1, 2, both},     {o_m3x4, 1, 2, both},    {o_m3x3, 1, 2, both},
    {o_m3x2, 1, 2, both},    {o_call, 0, 1, both},     {o_callnz, 0, 2, both},  {o_loop, 0, 2, both},
    {o_ret, 0, 0, both},     {o_endloop, 0, 0, both},  {o_label, 0, 1, both},   {o_pow, 1, 2, both},
    {o_crs, 1, 2, both},     {o_sgn, 1, 3, vs_only},   {o_abs, 1, 1, both},     {o_nrm, 1, 1, both},
    {o_sincos, 1, 1, both},  {o_rep, 0, 1, both},      {o_endrep, 0, 0, both},  {o_if, 0, 1, both},
    {o_ifc, 0, 2, both},     {o_else, 0, 0, both},     {o_endif, 0, 0, both},   {o_break, 0, 0, both},
    {o_breakc, 0, 2, both},  {o_mova, 1, 1, vs_only},  {o_texkill, 1, 0, ps_only}, {o_texld, 1, 2, ps_only},
    {o_expp, 1, 1, vs_only}, {o_logp, 1, 1, vs_only},  {o_cmp, 1, 3, ps_only},  {o_dp2add, 1, 3, ps_only},
    {o_dsx, 1, 1, ps_only},  {o_dsy, 1, 1, ps_only},   {o_texldd, 1, 4, ps_only}, {o_setp, 1, 2, both},
    {o_texldl, 1, 2, both},  {o_breakp, 0, 1, both},
};

// Returns null for an opcode outside the table, which decode reports as an unknown instruction.
const form_t* form_of(uint32_t opcode) {
    for (const form_t& f : forms)
        if (f.opcode == opcode)
            return &f;
    return nullptr;
}

// Carries a refusal from any depth of the decoding and checking helpers up to the one handler in
// decode. Code that can call fail therefore has to run inside decode's try block, or the exception
// escapes to the caller.
struct failure_t {
    std::string reason;
};
[[noreturn]] void fail(std::string reason) { throw failure_t{std::move(reason)}; }

// The type is split in the token: its low three bits sit at bits 28 to 30 and its high two at bits
// 11 and 12. The predicate, 19 = 16 + 3, thus has bit 12 set for the 16 and bits 28 and 29 for the
// 3.
uint32_t type_of(uint32_t token) { return ((token >> 28) & 7) | ((token >> 8) & 0x18); }

// Hands out the parameter words of one instruction. The span ends where the instruction's stated
// length ends, so an operand cannot consume words of the next instruction, and decode compares the
// final position with that length to find words left over.
struct reader_t {
    std::span<const uint32_t> words;
    size_t at = 0;
    uint32_t next() {
        if (at >= words.size())
            fail("an instruction's parameters run past its length");
        const uint32_t w = words[at++];
        return w;
    }
};

// Reads the extra token that follows a parameter whose bit 13 is set. It must be called directly
// after the parameter's own token, since the address token stands between that one and the next
// parameter.
void relative_part(reader_t& r, uint32_t token, operand_t& o) {
    o.relative = (token >> 13) & 1;
    if (!o.relative)
        return;
    const uint32_t a = r.next();
    if (!(a >> 31))
        fail("a relative address token without its top bit");
    // The address register is read through a single component, the first one of the token's
    // swizzle, at bits 16 and 17.
    o.relative_type = type_of(a);
    o.relative_component = (a >> 16) & 3;
    if (o.relative_type != r_address && o.relative_type != r_loop)
        fail("a relative address is a0 or aL");
}

// Unpacks a destination: the register number in the low 11 bits, the write mask at bits 16 to 19
// and the modifier at bits 20 to 23. Whether the register may be written at all is left to
// checker_t, which knows the instruction.
operand_t destination(reader_t& r) {
    const uint32_t t = r.next();
    if (!(t >> 31))
        fail("a destination token without its top bit");
    operand_t o;
    o.type = type_of(t);
    o.number = t & 0x7FF;
    o.mask = (t >> 16) & 0xF;
    o.modifier = (t >> 20) & 0xF;
    if ((t >> 24) & 0xF)
        fail("a destination shift (not in shader model 3)");
    // Bits 1, 2 and 4 pass here. machine_t::write acts on 1, which clamps the result, and on 2,
    // which widens its error bound to partial precision.
    if (o.modifier & ~7u)
        fail("an unknown destination modifier");
    relative_part(r, t, o);
    return o;
}

// Unpacks a source. The swizzle holds two bits per component with x lowest, so 0xE4 (binary 11 10
// 01 00) reads x, y, z, w in order. The modifier is stored unchecked because the allowed ones
// depend on the use: a predicate may be inverted, an arithmetic source may not.
operand_t source(reader_t& r) {
    const uint32_t t = r.next();
    if (!(t >> 31))
        fail("a source token without its top bit");
    operand_t o;
    o.type = type_of(t);
    o.number = t & 0x7FF;
    o.swizzle = (t >> 16) & 0xFF;
    o.modifier = (t >> 24) & 0xF;
    relative_part(r, t, o);
    return o;
}

// True when all four two-bit selectors are equal. For .y the selector is 1, and 1 + 4 + 16 + 64
// gives 0x55, the one swizzle that passes with that component.
bool replicate(uint32_t swizzle) {
    const uint32_t c = swizzle & 3;
    return swizzle == (c | c << 2 | c << 4 | c << 6);
}

// The checks of one decoded program against what the platform takes.
struct checker_t {
    // Must refer to a completely parsed program, because the operand checks look registers up in
    // its lists of declarations.
    program_t& p;

    // Looks a declaration up by register number alone, so a declaration with a partial mask covers
    // the register. Returns null when there is none.
    const declaration_t* input(uint32_t number) const {
        for (const declaration_t& d : p.inputs)
            if (d.number == number)
                return &d;
        return nullptr;
    }
    const declaration_t* output(uint32_t number) const {
        for (const declaration_t& d : p.outputs)
            if (d.number == number)
                return &d;
        return nullptr;
    }

    // Checks an operand that supplies numbers: its modifier, then its addressing, then the
    // register number against the file of its stage. It returns normally on success and leaves
    // through fail otherwise.
    void arithmetic_source(const operand_t& s) const {
        if (s.modifier != m_none && s.modifier != m_negate && s.modifier != m_abs && s.modifier != m_abs_negate)
            fail("a source modifier shader model 3 does not have");
        if (s.relative) {
            if (s.relative_type == r_address && !p.vertex)
                fail("a0 in a pixel shader");
            // Constants may be indexed by a0 or aL, but input registers by aL alone. Temporaries
            // take no index, which lets machine_t::fetch use their number without another range
            // check.
            if (s.type != r_const && !(s.type == r_input && s.relative_type == r_loop))
                fail("relative addressing of a register that takes none");
        }
        switch (s.type) {
        case r_temp:
            if (s.number >= 32)
                fail("temporary register past r31");
            return;
        case r_input:
            // With relative addressing the register reached is known only while running, so the
            // declaration is not demanded here. The base number is still held to the file, and
            // fetch returns undefined when the final index leaves it.
            if (!s.relative && !input(s.number))
                fail("v" + std::to_string(s.number) + " read without its declaration");
            if (s.number >= (p.vertex ? 16u : 10u))
                fail("input register past the file");
            return;
        case r_const:
            if (s.number >= (p.vertex ? 256u : 224u))
                fail("constant register past the file");
            return;
        case r_misc:
            if (p.vertex || s.number > 1)
                fail("vPos and vFace belong to pixel shaders");
            if ((s.number == 0 && !p.declares_vpos) || (s.number == 1 && !p.declares_vface))
                fail(s.number ? "vFace read without its declaration" : "vPos read without its declaration");
            // machine_t fills all four components of vFace with the same number, and the platform
            // asks for the read to name a single one.
            if (s.number == 1 && !replicate(s.swizzle))
                fail("vFace is one number: it is read with a replicate swizzle");
            return;
        default:
            fail("a register type an arithmetic source cannot be (" + std::to_string(s.type) + ")");
        }
    }

    // Checks the destination of ordinary arithmetic and of texture reads. setp and mova write p0
    // and a0, which this switch refuses, so instruction handles them apart.
    void arithmetic_dest(const instruction_t& in) const {
        const operand_t& d = in.dest;
        if (d.mask == 0)
            fail("an empty write mask");
        if ((d.modifier & 2) && p.vertex)
            fail("_pp in a vertex shader");
        if (d.relative && !(d.type == r_output && d.relative_type == r_loop))
            fail("only outputs are written relatively, by aL");
        switch (d.type) {
        case r_temp:
            if (d.number >= 32)
                fail("temporary register past r31");
            return;
        case r_output:
            if (!p.vertex)
                fail("o registers belong to vertex shaders");
            // For a relative write only the base number can be checked; machine_t::write tests the
            // final index and gives up the invocation when it is outside the twelve registers.
            if (d.number >= 12 || (!d.relative && !output(d.number)))
                fail("o" + std::to_string(d.number) + " written without its declaration");
            return;
        case r_color:
            if (p.vertex || d.number >= 4)
                fail("oC0..oC3 belong to pixel shaders");
            return;
        case r_depth:
            if (p.vertex || d.number != 0)
                fail("oDepth belongs to pixel shaders");
            return;
        default:
            fail("a register type a destination cannot be (" + std::to_string(d.type) + ")");
        }
    }

    void scalar_source(const operand_t& s) const {
        if (!replicate(s.swizzle))
            fail("a scalar source takes a replicate swizzle (.x, .y, .z or .w)");
    }

    // Checks the operand that if, callnz and breakp branch on. The predicate needs a replicate
    // swizzle because the branch takes one answer, which machine_t::condition reads from the first
    // selector.
    void condition(const operand_t& s) const {
        if (s.type == r_bool) {
            if (s.number >= 16 || s.modifier != m_none)
                fail("a boolean condition is b0..b15, unmodified");
        } else if (s.type == r_predicate) {
            if (s.number != 0 || (s.modifier != m_none && s.modifier != m_not) || !replicate(s.swizzle))
                fail("a predicate condition is p0 with one component, or !p0");
        } else {
            fail("a condition is a boolean register or the predicate");
        }
    }

    // Applies the rules of one instruction. The number of sources was fixed by the table of forms
    // during parsing, so indexing in.sources by opcode relies on that table having the right
    // counts.
    void instruction(instruction_t& in) const {
        const uint32_t op = in.opcode;
        if (in.predicated) {
            if (in.predicate.type != r_predicate || in.predicate.number != 0 ||
                (in.predicate.modifier != m_none && in.predicate.modifier != m_not))
                fail("an instruction's predicate is p0 or !p0");
        }
        switch (op) {
        case o_nop:
        case o_ret:
        case o_endloop:
        case o_endrep:
        case o_else:
        case o_endif:
        case o_break:
            return;
        case o_call:
        case o_label:
            if (in.sources[0].type != r_label)
                fail("a label operand is l#");
            return;
        case o_callnz:
            if (in.sources[0].type != r_label)
                fail("a label operand is l#");
            condition(in.sources[1]);
            return;
        case o_loop:
            if (in.sources[0].type != r_loop || in.sources[1].type != r_int || in.sources[1].number >= 16)
                fail("loop takes aL and an integer register");
            return;
        case o_rep:
            if (in.sources[0].type != r_int || in.sources[0].number >= 16)
                fail("rep takes an integer register");
            return;
        case o_if:
        case o_breakp:
            condition(in.sources[0]);
            if (op == o_breakp && in.sources[0].type != r_predicate)
                fail("breakp takes the predicate");
            return;
        case o_ifc:
        case o_breakc:
            // The control value is later cast straight to compare_op, so anything outside 1 to 6
            // has to be stopped here.
            if (in.controls < 1 || in.controls > 6)
                fail("an unknown comparison");
            for (const operand_t& s : in.sources) {
                arithmetic_source(s);
                scalar_source(s);
            }
            return;
        case o_setp:
            if (in.controls < 1 || in.controls > 6)
                fail("an unknown comparison");
            if (in.dest.type != r_predicate || in.dest.number != 0 || in.dest.relative)
                fail("setp writes p0");
            for (const operand_t& s : in.sources)
                arithmetic_source(s);
            return;
        case o_mova:
            if (in.dest.type != r_address || in.dest.number != 0 || in.dest.relative || in.dest.modifier)
                fail("mova writes a0");
            arithmetic_source(in.sources[0]);
            return;
        case o_texkill:
            // The tested register was parsed as a destination, so its mask says which components
            // are tested, and an empty mask would test nothing.
            if ((in.dest.type != r_temp && in.dest.type != r_input) || in.dest.relative || in.dest.mask == 0)
                fail("texkill tests a temporary or input register");
            return;
        case o_texld:
        case o_texldl:
        case o_texldd: {
            arithmetic_dest(in);
            if (in.dest.type != r_temp)
                fail("a texture read writes a temporary register");
            const operand_t& s = in.sources[1];
            // The sampler operand may keep its swizzle, which read_level uses to reorder the
            // channels of the texel. Vertex shaders have four samplers and pixel shaders sixteen.
            if (s.type != r_sampler || s.number >= (p.vertex ? 4u : 16u) || s.modifier || s.relative)
                fail("a texture read's second source is a sampler");
            bool declared = false;
            for (const declaration_t& d : p.samplers)
                declared = declared || d.number == s.number;
            if (!declared)
                fail("s" + std::to_string(s.number) + " read without its declaration");
            // The values are 0 for a plain read, 1 for projection, where sample divides by w, and
            // 2 for a bias, where implicit_levels adds w to the level of detail.
            if (op == o_texld && in.controls > 2)
                fail("texld's controls are none, project or bias");
            arithmetic_source(in.sources[0]);
            // texldd alone gets here with more than two sources: its two gradients, read as
            // ordinary numbers.
            for (size_t k = 2; k < in.sources.size(); ++k)
                arithmetic_source(in.sources[k]);
            return;
        }
        default:
            break;
        }
        // Arithmetic.
        arithmetic_dest(in);
        for (const operand_t& s : in.sources)
            arithmetic_source(s);
        const uint32_t mask = in.dest.mask;
        switch (op) {
        case o_rcp:
        case o_rsq:
        case o_exp:
        case o_log:
        case o_expp:
        case o_logp:
            scalar_source(in.sources[0]);
            break;
        case o_pow:
            scalar_source(in.sources[0]);
            scalar_source(in.sources[1]);
            break;
        case o_dp2add:
            scalar_source(in.sources[2]);
            break;
        case o_sincos:
            // The cosine goes to x and the sine to y, and arithmetic leaves z and w undefined, so
            // a mask with either of the latter is refused.
            scalar_source(in.sources[0]);
            if (in.dest.type != r_temp || (mask & ~3u))
                fail("sincos writes .x, .y or .xy of a temporary register");
            break;
        case o_crs:
            if (mask & 8)
                fail("crs writes x, y and z only");
            break;
        case o_m4x3:
        case o_m3x3:
            // The mask has to cover exactly the rows the product yields. Three rows give x, y and
            // z, which is mask 7; m4x4 and m3x4 yield four and need 15, and m3x2 yields two and
            // needs 3.
            if (mask != 7)
                fail("m4x3 and m3x3 write .xyz");
            break;
        case o_m3x2:
            if (mask != 3)
                fail("m3x2 writes .xy");
            break;
        case o_m4x4:
        case o_m3x4:
            if (mask != 0xF)
                fail("m4x4 and m3x4 write all four components");
            break;
        case o_sgn:
            // These two are scratch registers. reads_and_writes marks them as written and
            // machine_t makes them undefined afterwards, both using the numbers as indices into
            // the temporaries.
            if (in.sources[1].type != r_temp || in.sources[2].type != r_temp)
                fail("sgn's second and third sources are temporary registers");
            break;
        default:
            break;
        }
        if (op == o_m4x4 || op == o_m4x3 || op == o_m3x4 || op == o_m3x3 || op == o_m3x2) {
            const operand_t& m = in.sources[1];
            // A matrix takes one register per row, counted up from the operand's number. An m4x4
            // from r28 uses r28 to r31 and fits, while one from r29 would need r32 and is refused.
            // Constant matrices have no such test because machine_t::constant handles an index
            // past the file.
            const uint32_t rows = op == o_m4x4 || op == o_m3x4 ? 4 : op == o_m3x2 ? 2 : 3;
            if (m.type != r_const && m.type != r_temp)
                fail("a matrix is in constant or temporary registers");
            if (m.type == r_temp && m.number + rows > 32)
                fail("a matrix past r31");
        }
    }
};

// Block structure: matching ends, nesting limits, where breaks and aL may stand.
void structure(program_t& p) {
    struct open_t {
        uint32_t opcode;
        size_t at;
        // SIZE_MAX stands for no else seen yet, which is how a second else in the same block is
        // recognised.
        size_t else_at = SIZE_MAX;
    };
    std::vector<open_t> open;
    bool in_function = false; // past the first label
    // Called at each label and at the end of the code, so a block cannot begin in one function and
    // end in another.
    const auto close_function = [&](size_t at) {
        if (!open.empty())
            fail("a block left open at instruction " + std::to_string(at));
    };
    int loops = 0;
    for (size_t i = 0; i < p.code.size(); ++i) {
        instruction_t& in = p.code[i];
        const auto uses_loop_counter = [&](const operand_t& o) { return o.relative && o.relative_type == r_loop; };
        bool reads_al = in.has_dest && uses_loop_counter(in.dest);
        for (const operand_t& s : in.sources)
            reads_al = reads_al || uses_loop_counter(s);
        // Inside a subroutine the loop may belong to a caller, which cannot be told from the text.
        // The test is therefore made for main alone, and machine_t::loop_counter gives up the
        // invocation if no loop is open when aL is read.
        if (reads_al && !in_function) {
            bool inside = false;
            // An enclosing rep does not count, because it has no counter for aL to read.
            for (const open_t& o : open)
                inside = inside || o.opcode == o_loop;
            if (!inside)
                fail("aL used outside a loop");
        }
        switch (in.opcode) {
        case o_if:
        case o_ifc:
            open.push_back({in.opcode, i});
            break;
        case o_else:
            if (open.empty() || (open.back().opcode != o_if && open.back().opcode != o_ifc) ||
                open.back().else_at != SIZE_MAX)
                fail("else without its if");
            open.back().else_at = i;
            // The if points at its else, and the else in turn at the endif. With if at 3, else at
            // 6 and endif at 9, instruction 3 gets jump 6 and instruction 6 gets jump 9; without
            // the else, instruction 3 gets 9 directly.
            p.code[open.back().at].jump = int(i);
            break;
        case o_endif:
            if (open.empty() || (open.back().opcode != o_if && open.back().opcode != o_ifc))
                fail("endif without its if");
            if (open.back().else_at == SIZE_MAX)
                p.code[open.back().at].jump = int(i);
            else
                p.code[open.back().else_at].jump = int(i);
            open.pop_back();
            break;
        case o_loop:
        case o_rep:
            open.push_back({in.opcode, i});
            ++loops;
            break;
        case o_endloop:
        case o_endrep: {
            const uint32_t want = in.opcode == o_endloop ? o_loop : o_rep;
            if (open.empty() || open.back().opcode != want)
                fail(in.opcode == o_endloop ? "endloop without its loop" : "endrep without its rep");
            // The start of a loop points at its end, which is where a zero count and a break leave
            // from; the end points back at the start.
            p.code[open.back().at].jump = int(i);
            in.jump = int(open.back().at);
            open.pop_back();
            --loops;
            break;
        }
        case o_break:
        case o_breakc:
        case o_breakp: {
            // The loop may be any enclosing block, not just the innermost, so a break inside an if
            // inside a loop is accepted.
            bool inside = false;
            for (const open_t& o : open)
                inside = inside || o.opcode == o_loop || o.opcode == o_rep;
            if (!inside)
                fail("break outside a loop");
            break;
        }
        case o_label:
            close_function(i);
            // From the second label on, the instruction before a label must be the ret of the
            // previous subroutine. The first label has no such demand, because main may simply run
            // up to it.
            if (in_function && (i == 0 || p.code[i - 1].opcode != o_ret))
                fail("a subroutine that does not end with ret");
            if (!in_function)
                p.main_end = i;
            in_function = true;
            if (p.labels.count(in.sources[0].number))
                fail("label l" + std::to_string(in.sources[0].number) + " twice");
            // The label maps to its own instruction index, so the body of the subroutine starts
            // one past the stored value.
            p.labels[in.sources[0].number] = i;
            break;
        case o_ret:
            // A ret inside an open block is an early return and may be followed by more code. One
            // outside every block ends the subroutine, so the next instruction has to be a label
            // or the code has to end.
            if (in_function && open.empty() && i + 1 < p.code.size() && p.code[i + 1].opcode != o_label)
                fail("instructions after a subroutine's ret");
            break;
        default:
            break;
        }
    }
    close_function(p.code.size());
    if (!in_function)
        p.main_end = p.code.size();
    else if (p.code.back().opcode != o_ret)
        fail("a subroutine that does not end with ret");
    // Calls are checked after the walk because a call usually stands before the label it names.
    // limits and machine_t look labels up with at, which would throw an exception that decode does
    // not catch if a name were unknown.
    for (const instruction_t& in : p.code)
        if ((in.opcode == o_call || in.opcode == o_callnz) && !p.labels.count(in.sources[0].number))
            fail("a call of l" + std::to_string(in.sources[0].number) + ", which no label names");
}

// The instruction slots of one instruction, as the instruction set lists them.
uint32_t slots(uint32_t opcode) {
    // Declarations, definitions and labels produce no work and cost nothing. The default of 1
    // covers the plain arithmetic instructions and texld, among others, so an opcode added to the
    // table of forms needs an entry here when it costs more.
    switch (opcode) {
    case o_dcl:
    case o_def:
    case o_defi:
    case o_defb:
    case o_label:
        return 0;
    case o_sincos:
        return 8;
    case o_m4x4:
    case o_m3x4:
        return 4;
    case o_m4x3:
    case o_m3x3:
    case o_nrm:
    case o_pow:
    case o_lit:
    case o_sgn:
    case o_loop:
    case o_rep:
    case o_if:
    case o_ifc:
    case o_callnz:
    case o_breakc:
    case o_breakp:
    case o_texldd:
        return 3;
    case o_m3x2:
    case o_crs:
    case o_lrp:
    case o_dp2add:
    case o_call:
    case o_endloop:
    case o_endrep:
    case o_dsx:
    case o_dsy:
    case o_texkill:
    case o_texldl:
        return 2;
    default:
        return 1;
    }
}

// The platform's static limits: 512 instruction slots; loops and reps nested 4 deep and if blocks 24
// deep, counting those open around a call with the callee's own; calls nested 4 deep; no recursion.
void limits(const program_t& p) {
    // Counts stored instructions, not executed ones: the body of a loop and a subroutine called
    // from several places add their slots once. An m4x4 followed by a mov makes 4 + 1 = 5.
    uint32_t total = 0;
    for (const instruction_t& in : p.code)
        total += slots(in.opcode);
    if (total > 512)
        fail("more than 512 instruction slots");
    // The deepest nesting reached from a function's start, its callees included.
    struct depth_t {
        int loops = 0, ifs = 0, calls = 0;
    };
    // A key for main that no label can have, since labels are indices into the code.
    constexpr size_t main = SIZE_MAX;
    std::map<size_t, depth_t> done; // by a subroutine's label instruction, or main
    std::set<size_t> visiting;
    // Scans one function and recurses into each function it calls, so the result covers the whole
    // call tree below it. Finished results are kept in done, which means a subroutine with many
    // callers is scanned once.
    std::function<depth_t(size_t)> reach = [&](size_t start) -> depth_t {
        if (const auto d = done.find(start); d != done.end())
            return d->second;
        // visiting holds the functions on the current chain of calls. Meeting one of them again
        // means recursion, and it has to be stopped before the scan itself recurses without end.
        if (!visiting.insert(start).second)
            fail("a subroutine that calls itself");
        depth_t deepest;
        int loops = 0, ifs = 0;
        // main stops at the first label, and a subroutine at the next label or the end of the
        // code.
        const size_t end = start == main ? p.main_end : [&] {
            size_t e = start + 1;
            while (e < p.code.size() && p.code[e].opcode != o_label)
                ++e;
            return e;
        }();
        for (size_t i = start == main ? 0 : start + 1; i < end; ++i) {
            switch (p.code[i].opcode) {
            case o_loop:
            case o_rep:
                deepest.loops = std::max(deepest.loops, ++loops);
                break;
            case o_endloop:
            case o_endrep:
                --loops;
                break;
            case o_if:
            case o_ifc:
                deepest.ifs = std::max(deepest.ifs, ++ifs);
                break;
            case o_endif:
                --ifs;
                break;
            case o_call:
            case o_callnz: {
                // The callee's nesting is added to what is open at the call. A call inside two
                // loops to a subroutine that nests three gives five, which is past the limit
                // although neither function exceeds it alone.
                const depth_t callee = reach(p.labels.at(p.code[i].sources[0].number));
                deepest.loops = std::max(deepest.loops, loops + callee.loops);
                deepest.ifs = std::max(deepest.ifs, ifs + callee.ifs);
                deepest.calls = std::max(deepest.calls, 1 + callee.calls);
                break;
            }
            default:
                break;
            }
        }
        visiting.erase(start);
        return done[start] = deepest;
    };
    // Every label is a starting point too, so a subroutine that nothing calls is still held to the
    // limits and to the ban on recursion.
    std::vector<size_t> starts = {main};
    for (const auto& [label, at] : p.labels)
        starts.push_back(at);
    for (size_t start : starts) {
        const depth_t d = reach(start);
        if (d.loops > 4)
            fail("loops nested past 4");
        if (d.ifs > 24)
            fail("if blocks nested past 24");
        if (d.calls > 4)
            fail("calls nested past 4");
    }
}

// What the platform's validation also refuses: a temporary, a0 or p0 read where no instruction before
// it writes it, a vertex shader that never writes its position, a pixel shader that writes no colour.
void reads_and_writes(const program_t& p) {
    // One bit per register, not per component: writing r0.x makes a later read of r0.y pass here,
    // and the value then turns out undefined when run. The scan follows the order of the code and
    // not of execution, so a write in one branch of an if counts for everything after it.
    std::bitset<32> written;
    bool position = false, colour = false, address = false, predicate = false;
    for (const instruction_t& in : p.code) {
        if (in.opcode == o_dcl || in.opcode == o_def || in.opcode == o_defi || in.opcode == o_defb)
            continue;
        // registers is how many consecutive temporaries the operand covers. Zero checks nothing
        // but the address register, which is what a relative destination needs.
        const auto read = [&](const operand_t& o, uint32_t registers) {
            if (o.relative && o.relative_type == r_address && !address)
                fail("a0 read before any mova writes it");
            if (o.type == r_predicate && !predicate)
                fail("p0 read before any setp writes it");
            if (o.type != r_temp)
                return;
            for (uint32_t k = 0; k < registers; ++k)
                if (o.number + k >= 32 || !written[o.number + k])
                    fail("r" + std::to_string(o.number + k) + " read before any instruction writes it");
        };
        if (in.predicated)
            read(in.predicate, 1);
        if (in.has_dest && in.dest.relative)
            read(in.dest, 0);
        const bool matrix = in.opcode >= o_m4x4 && in.opcode <= o_m3x2;
        // sgn's second and third sources are its scratch registers: written, not read.
        const size_t sources = in.opcode == o_sgn ? 1 : in.sources.size();
        // The sources are checked before the destination is marked below, so an instruction that
        // reads the register it is the first to write is refused.
        for (size_t k = 0; k < sources; ++k)
            read(in.sources[k], matrix && k == 1 ? (in.opcode == o_m4x4 || in.opcode == o_m3x4 ? 4 : in.opcode == o_m3x2 ? 2 : 3) : 1);
        for (size_t k = sources; k < in.sources.size(); ++k)
            written.set(in.sources[k].number);
        // The operand in texkill's destination slot is read and leaves the register as it was.
        if (in.opcode == o_texkill)
            read(in.dest, 1);
        else if (in.has_dest && in.dest.type == r_temp)
            written.set(in.dest.number);
        // Usage 0 with index 0 is the position. A relative write counts as writing it, because
        // which output it reaches is not known until the shader runs.
        if (in.has_dest && in.dest.type == r_output)
            for (const declaration_t& d : p.outputs)
                position = position || (d.usage == 0 && d.index == 0 && (d.number == in.dest.number || in.dest.relative));
        colour = colour || (in.has_dest && in.dest.type == r_color);
        address = address || in.opcode == o_mova;
        predicate = predicate || in.opcode == o_setp;
    }
    if (p.vertex && !position)
        fail("a vertex shader that never writes its position");
    if (!p.vertex && !colour)
        fail("a pixel shader that writes no colour");
}

} // namespace

// Returns false with the reason in why when the program is refused; out may then be partly filled
// and should not be run. On success why is left as it was. The passes at the end run in a fixed
// order, because each relies on what the earlier ones have checked or filled in.
bool decode(std::span<const uint8_t> bytes, program_t& out, std::string& why) {
    out = {};
    try {
        // The shortest stream is a version token and an end token, hence eight bytes.
        if (bytes.size() % 4 || bytes.size() < 8)
            fail("not a whole number of tokens");
        std::vector<uint32_t> w(bytes.size() / 4);
        // The bytes are copied into words because the input span need not be aligned for 32-bit
        // reads. The tokens are taken in the host's byte order.
        std::memcpy(w.data(), bytes.data(), bytes.size());
        if (w[0] == 0xFFFE0300u)
            out.vertex = true;
        else if (w[0] == 0xFFFF0300u)
            out.vertex = false;
        else
            fail("not vs_3_0 or ps_3_0");
        const uint32_t stage = out.vertex ? vs_only : ps_only;
        size_t at = 1;
        bool ended = false, declaring = true;
        while (at < w.size()) {
            const uint32_t t = w[at];
            // Decoding stops at the end token, and any words after it are ignored.
            if (t == 0x0000FFFFu) {
                ended = true;
                ++at;
                break;
            }
            const uint32_t opcode = t & 0xFFFF;
            // A comment has its own layout, with a 15-bit length in words at bits 16 to 30, so it
            // must be recognised before the length field of ordinary instructions is read. A
            // length that runs past the data ends the loop and is reported as a lack of an end
            // token.
            if (opcode == 0xFFFE) {
                at += 1 + ((t >> 16) & 0x7FFF);
                continue;
            }
            if (t >> 31)
                fail("an instruction token with its top bit set");
            // The number of parameter words after the instruction token, without the token itself.
            const size_t length = (t >> 24) & 0xF;
            if (at + 1 + length > w.size())
                fail("an instruction past the end");
            reader_t r{std::span<const uint32_t>(w).subspan(at + 1, length)};
            instruction_t in;
            in.opcode = opcode;
            in.controls = (t >> 16) & 0xFF;
            in.predicated = (t >> 28) & 1;
            // The byte position of the instruction token from the start of the shader.
            in.offset = at * 4;
            if (opcode == o_def || opcode == o_defi || opcode == o_defb) {
                in.has_dest = true;
                in.dest = destination(r);
                const uint32_t want = opcode == o_def ? r_const : opcode == o_defi ? r_int : r_bool;
                if (in.dest.type != want || in.dest.relative)
                    fail("a definition of the wrong register type");
                // A boolean definition carries one word, the other two kinds four.
                const size_t values = opcode == o_defb ? 1 : 4;
                for (size_t k = 0; k < values; ++k)
                    in.literal[k] = r.next();
                if (opcode == o_def) {
                    if (in.dest.number >= (out.vertex ? 256u : 224u))
                        fail("def past the constant file");
                    vec4_t v;
                    for (size_t k = 0; k < 4; ++k) {
                        float f = 0;
                        std::memcpy(&f, &in.literal[k], 4);
                        // An infinity or NaN in a definition becomes undefined, so results that
                        // depend on it are undefined as well instead of spreading a special value.
                        v[k] = std::isfinite(f) ? exact(f) : undefined();
                    }
                    // Definitions are kept apart from the environment's constants and win over
                    // them in machine_t::constant. A second definition of the same register
                    // replaces the first.
                    out.float_defs[in.dest.number] = v;
                } else if (opcode == o_defi) {
                    if (in.dest.number >= 16)
                        fail("defi past i15");
                    std::array<int32_t, 4> v{};
                    for (size_t k = 0; k < 4; ++k)
                        v[k] = int32_t(in.literal[k]);
                    out.int_defs[in.dest.number] = v;
                } else {
                    if (in.dest.number >= 16)
                        fail("defb past b15");
                    out.bool_defs[in.dest.number] = in.literal[0] != 0;
                }
            } else if (opcode == o_dcl) {
                // declaring ends at the first instruction that is neither a definition nor a
                // declaration. Definitions neither end it nor are bound by it.
                if (!declaring)
                    fail("a declaration after the instructions");
                in.literal[0] = r.next();
                in.has_dest = true;
                in.dest = destination(r);
                declaration_t d;
                d.type = in.dest.type;
                d.number = in.dest.number;
                d.mask = in.dest.mask;
                // The usage is in the low five bits, its index at bits 16 to 19 and a sampler's
                // texture type at bits 27 to 30. For a sampler word of 0x90000000 the type comes
                // out as 2, the two-dimensional kind.
                d.usage = in.literal[0] & 0x1F;
                d.index = (in.literal[0] >> 16) & 0xF;
                d.texture_type = (in.literal[0] >> 27) & 0xF;
                d.partial = (in.dest.modifier & 2) != 0;
                // vPos and vFace have no usage to look up, so they are recorded as two flags and
                // not as entries among the inputs.
                if (d.type == r_input)
                    out.inputs.push_back(d);
                else if (d.type == r_output && out.vertex)
                    out.outputs.push_back(d);
                else if (d.type == r_sampler)
                    out.samplers.push_back(d);
                else if (d.type == r_misc && !out.vertex && d.number == 0)
                    out.declares_vpos = true;
                else if (d.type == r_misc && !out.vertex && d.number == 1)
                    out.declares_vface = true;
                else
                    fail("a declaration of a register that takes none");
            } else {
                declaring = false;
                const form_t* f = form_of(opcode);
                if (!f)
                    fail("an unknown instruction (" + std::to_string(opcode) + ")");
                if (!(f->stages & stage))
                    fail("instruction " + std::to_string(opcode) + " belongs to the other stage");
                if (in.predicated && (opcode == o_if || opcode == o_ifc || opcode == o_loop || opcode == o_rep ||
                                      opcode == o_label || opcode == o_ret || opcode == o_call))
                    fail("a flow-control instruction cannot be predicated");
                if (f->dests) {
                    in.has_dest = true;
                    in.dest = destination(r);
                }
                // The predicate token stands between the destination and the sources, so these
                // reads have to stay in this order.
                if (in.predicated)
                    in.predicate = source(r);
                for (size_t k = 0; k < f->sources; ++k)
                    in.sources.push_back(source(r));
            }
            // reader_t already refuses an instruction with too few words; this refuses one with
            // words left over.
            if (r.at != length)
                fail("an instruction whose length is not its parameters'");
            out.code.push_back(std::move(in));
            at += 1 + length;
        }
        if (!ended)
            fail("no end token");
        // The checks begin once the whole stream is parsed, so they see the complete lists of
        // declarations.
        checker_t check{out};
        for (instruction_t& in : out.code)
            if (in.opcode != o_dcl && in.opcode != o_def && in.opcode != o_defi && in.opcode != o_defb)
                check.instruction(in);
        structure(out);
        limits(out);
        // The declaration of the position is demanded here and the write to it in
        // reads_and_writes, so a vertex shader needs both.
        bool position = !out.vertex;
        for (const declaration_t& d : out.outputs)
            position = position || (d.usage == 0 && d.index == 0);
        if (!position)
            fail("a vertex shader without a position output");
        reads_and_writes(out);
    } catch (const failure_t& f) {
        why = f.reason;
        return false;
    }
    return true;
}

namespace {

struct abort_t {}; // the whole invocation is undefined

vec4_t undefined4() { return {undefined(), undefined(), undefined(), undefined()}; }

vec4_t replicated(const value_t& v) { return {v, v, v, v}; }

// Turns a comparison into exactly 1 or 0. The result has zero derivatives, but they may be relied
// on only when same says that the neighbouring pixels got the same answer; otherwise the value is
// marked as not affine.
value_t truth_value(truth t, bool same) {
    if (t == truth::unknown)
        return undefined();
    return {t == truth::yes ? 1.0 : 0.0, 0, 0, 0, same};
}

// Temporary registers and the predicate written anywhere in a stretch of code (and the subroutines it
// calls): what a pixel's neighbours may have written differently when they went another way.
struct written_t {
    std::bitset<32> temps;
    bool predicate = false;
};

// Runs one invocation. The caller fills v, and for a pixel vpos and vface, then calls run once and
// reads the results from the public registers. The program and the environment are held by
// reference and must outlive the machine.
class machine_t {
public:
    machine_t(const program_t& p, const environment_t& env) : p_(p), env_(env) {
        // Registers start undefined, so a component that no instruction wrote shows up as
        // undefined in whatever is computed from it.
        for (auto& reg : r)
            reg = undefined4();
        for (auto& reg : v)
            reg = undefined4();
        for (auto& reg : o)
            reg = undefined4();
        for (auto& reg : color)
            reg = undefined4();
        depth = undefined();
        p0.fill(truth::unknown);
    }

    std::array<vec4_t, 32> r;
    std::array<vec4_t, 16> v;
    std::array<vec4_t, 12> o;
    std::array<vec4_t, 4> color;
    std::array<bool, 4> color_written{};
    value_t depth;
    bool depth_written = false;
    vec4_t vpos = undefined4(), vface = undefined4();
    bool killed = false;

    // False when the invocation is undefined.
    bool run() {
        try {
            execute();
        } catch (const abort_t&) {
            return false;
        }
        return true;
    }

private:
    struct frame_t {
        // An ifc is stored as o_if too, so that endif has one opcode to match.
        uint32_t opcode = 0; // if, loop, rep or call
        size_t at = 0;       // its instruction; a call's return place
        // Used by loops: the passes still to run, the current aL and what is added to it after
        // each pass. A rep sets only the first.
        int32_t remaining = 0, counter = 0, step = 0;
        // Set when this frame was counted in divergence_, so that pop_frame takes it off again
        // exactly once.
        bool divergent = false;
    };

    const program_t& p_;
    const environment_t& env_;
    std::array<int32_t, 4> a0_{};
    // Per component, whether a0_ holds a settled integer. While it is false a read through that
    // component is undefined.
    std::array<bool, 4> a0_ok_{};
    std::array<truth, 4> p0;
    // Whether all pixels of the triangle agree on the component of p0. It starts false, like the
    // unknown values beside it.
    std::array<bool, 4> p0_same_{};
    // One stack for open ifs, loops, reps and calls, so that a break or a ret can drop everything
    // opened inside what it leaves.
    std::vector<frame_t> frames_;
    // The number of open frames that a neighbouring pixel may not have entered, or may have left
    // earlier. While it is above zero, write marks results as not affine and differences between
    // pixels are undefined.
    int divergence_ = 0;
    // Set by a texkill that may have treated neighbouring pixels differently and not cleared
    // again, so derivatives stay undefined for the rest of the run.
    bool quad_broken_ = false;

    // ---- registers

    int32_t loop_counter() const {
        // Searches from the innermost frame outwards and passes over calls, which is how a
        // subroutine reads the aL of the loop it was called from.
        for (size_t k = frames_.size(); k-- > 0;)
            if (frames_[k].opcode == o_loop)
                return frames_[k].counter;
        throw abort_t{}; // aL outside a loop (a subroutine called from none)
    }

    // The register a relative operand names, or false when its address is undefined.
    bool address(const operand_t& op, int64_t& index) const {
        index = op.number;
        if (!op.relative)
            return true;
        if (op.relative_type == r_loop) {
            // The index is 64 bits wide so that adding a full 32-bit counter or a0 to the register
            // number cannot overflow.
            index += loop_counter();
            return true;
        }
        if (!a0_ok_[op.relative_component])
            return false;
        index += a0_[op.relative_component];
        return true;
    }

    vec4_t constant(int64_t index) const {
        const int64_t file = p_.vertex ? 256 : 224;
        // An index outside the file reads as zero in a vertex shader and is undefined in a pixel
        // shader.
        if (index < 0 || index >= file)
            return p_.vertex ? replicated(exact(0)) : undefined4();
        const auto def = p_.float_defs.find(uint32_t(index));
        if (def != p_.float_defs.end())
            return def->second;
        vec4_t out;
        // A register that the environment does not supply reads as zero.
        for (size_t k = 0; k < 4; ++k)
            out[k] = size_t(index) < env_.constants.size() ? exact(env_.constants[size_t(index)][k]) : exact(0);
        return out;
    }

    // Returns the register as it stands, without swizzle or modifier. texkill uses this directly
    // because its operand is in destination form and has neither.
    vec4_t fetch(const operand_t& op) const {
        int64_t index = 0;
        if (!address(op, index))
            return undefined4();
        switch (op.type) {
        case r_temp:
            return r[size_t(index)];
        case r_input:
            return index >= 0 && index < (p_.vertex ? 16 : 10) ? v[size_t(index)] : undefined4();
        case r_const:
            return constant(index);
        case r_misc:
            return index == 0 ? vpos : vface;
        default:
            return undefined4();
        }
    }

    // Applies the swizzle, then the absolute value, then the sign. The order matters for the
    // combined modifier: a component of 3 or of -3 gives -3.
    vec4_t read(const operand_t& op) const {
        const vec4_t raw = fetch(op);
        vec4_t out;
        for (size_t k = 0; k < 4; ++k) {
            value_t c = raw[(op.swizzle >> (2 * k)) & 3];
            if (op.modifier == m_abs || op.modifier == m_abs_negate)
                c = absolute(c);
            if (op.modifier == m_negate || op.modifier == m_abs_negate)
                c = negate(c);
            out[k] = c;
        }
        return out;
    }

    // Component 0 is the number of passes, 1 the first value of aL and 2 its step. A defi in the
    // shader takes precedence over the environment.
    int32_t integer(uint32_t number, size_t k) const {
        const auto d = p_.int_defs.find(number);
        return d == p_.int_defs.end() ? env_.integers[number & 15][k] : d->second[k];
    }

    bool boolean(uint32_t number) const {
        const auto d = p_.bool_defs.find(number);
        return d == p_.bool_defs.end() ? env_.booleans[number & 15] : d->second;
    }

    // A condition: b#, or one component of p0 (with its not); `same` is whether every pixel of the
    // triangle sees the same answer.
    truth condition(const operand_t& op, bool& same) const {
        if (op.type == r_bool) {
            same = true;
            return boolean(op.number) ? truth::yes : truth::no;
        }
        const size_t k = op.swizzle & 3;
        same = p0_same_[k];
        truth t = p0[k];
        // The inverse of an unknown answer is still unknown, so the not is applied to settled
        // answers alone.
        if (op.modifier == m_not && t != truth::unknown)
            t = t == truth::yes ? truth::no : truth::yes;
        return t;
    }

    // Whether the instruction writes component k: no, yes, or unknown (its predicate undefined).
    truth predicate(const instruction_t& in, size_t k, bool& same) const {
        same = true;
        if (!in.predicated)
            return truth::yes;
        // The predicate's own swizzle decides which component of p0 governs component k. With a
        // swizzle of 0x55, component z uses (0x55 >> 4) & 3 = 1, that is p0.y.
        const size_t c = (in.predicate.swizzle >> (2 * k)) & 3;
        same = p0_same_[c];
        truth t = p0[c];
        if (in.predicate.modifier == m_not && t != truth::unknown)
            t = t == truth::yes ? truth::no : truth::yes;
        return t;
    }

    // Stores values under the write mask and the predicate, one component at a time. values must
    // already be complete, since an instruction may write a register it also reads.
    void write(const instruction_t& in, vec4_t values) {
        const operand_t& d = in.dest;
        vec4_t* target = nullptr;
        int64_t index = 0;
        if (!address(d, index))
            throw abort_t{};
        switch (d.type) {
        case r_temp:
            target = &r[size_t(index)];
            break;
        case r_output:
            if (index < 0 || index >= 12)
                throw abort_t{};
            target = &o[size_t(index)];
            break;
        case r_color:
            target = &color[size_t(index)];
            color_written[size_t(index)] = true;
            break;
        case r_depth:
            // oDepth is one number and not a register of four, so target stays null and the loop
            // below stores component x separately.
            break;
        default:
            throw abort_t{};
        }
        for (size_t k = 0; k < 4; ++k) {
            if (!((d.mask >> k) & 1))
                continue;
            bool same = true;
            const truth w = predicate(in, k, same);
            if (w == truth::no) {
                // Where the neighbours' predicate may differ, they may have written it.
                if (!same && d.type == r_temp)
                    (*target)[k].affine = false;
                continue;
            }
            value_t c = values[k];
            // The clamp comes before the partial precision bound, so that the added error is
            // measured on the value actually stored.
            if (d.modifier & 1)
                c = saturate(c);
            if ((d.modifier & 2) && defined(c))
                c.e += partial_precision * std::fabs(c.v);
            // With an unsettled predicate the register holds either the old or the new value, so
            // the component becomes undefined.
            if (w == truth::unknown)
                c = undefined();
            // A neighbour may not have made this write, so the difference between the two pixels
            // no longer follows from the derivatives.
            if (!same || divergence_ > 0)
                c.affine = false;
            if (d.type == r_depth) {
                if (k == 0) {
                    depth = c;
                    depth_written = true;
                }
            } else {
                (*target)[k] = c;
            }
        }
    }

    // ---- divergence: where neighbouring pixels may take another path, what they write differs

    size_t function_end(size_t start) const {
        for (size_t i = start + 1; i < p_.code.size(); ++i)
            if (p_.code[i].opcode == o_label)
                return i;
        return p_.code.size();
    }

    // Collects from the text what the range could write, whichever branches are taken. seen makes
    // each subroutine be scanned once however often it is called.
    void written(size_t from, size_t to, written_t& w, std::set<size_t>& seen) const {
        for (size_t i = from; i < to && i < p_.code.size(); ++i) {
            const instruction_t& in = p_.code[i];
            if (in.has_dest && in.dest.type == r_temp)
                w.temps.set(in.dest.number);
            if (in.opcode == o_sgn)
                for (size_t k = 1; k < 3; ++k)
                    w.temps.set(in.sources[k].number);
            if (in.opcode == o_setp)
                w.predicate = true;
            if (in.opcode == o_call || in.opcode == o_callnz) {
                const size_t at = p_.labels.at(in.sources[0].number);
                if (seen.insert(at).second)
                    written(at, function_end(at), w, seen);
            }
        }
    }

    // Called where neighbours may part, for the whole stretch one of them may run. Registers
    // written there lose their affine mark even if this pixel skips the stretch, because a
    // neighbour may have changed them.
    void diverge(size_t from, size_t to) {
        written_t w;
        std::set<size_t> seen;
        written(from, to, w, seen);
        for (size_t n = 0; n < 32; ++n)
            if (w.temps[n])
                for (value_t& c : r[n])
                    c.affine = false;
        if (w.predicate)
            p0_same_.fill(false);
    }

    // Frames have to be removed through this function; popping the stack directly would leave
    // divergence_ too high and make later derivatives undefined.
    void pop_frame() {
        if (frames_.back().divergent)
            --divergence_;
        frames_.pop_back();
    }

    // ---- the instructions

    // The level nearest a level of detail: the first at or below a half (magnified, or minified by
    // less than half), the last past it; false within its bound and the device's precision of a half
    // between two levels.
    static bool nearest_level(const value_t& lod, size_t levels, size_t& level) {
        if (!defined(lod))
            return false;
        // The boundaries between levels lie at 0.5, 1.5 and so on. A level of detail of 1.49 is
        // 0.01 from one of them, inside the margin of 1/64, so either level could be read and the
        // answer is refused.
        for (size_t k = 0; k + 1 < levels; ++k)
            if (std::fabs(lod.v - (double(k) + 0.5)) <= lod.e + 0x1p-6)
                return false;
        // Between the ends the level is ceil(lod + 0.5) - 1: 1.3 gives ceil(1.8) - 1 = 1, and 1.7
        // gives ceil(2.2) - 1 = 2.
        level = lod.v <= 0.5 ? 0 : lod.v >= double(levels) ? levels - 1
                                                           : std::min(levels - 1, size_t(std::ceil(lod.v + 0.5)) - 1);
        return true;
    }

    // The texel a point sampler takes along one axis of `size` texels, at `at` texels (with its bound);
    // false within the device's sub-texel precision (8 bits) of an edge, where it may take either.
    static bool texel_at(double at, double bound, uint32_t size, bool wrap, int64_t& texel) {
        // 1/256 of a texel for the sub-texel precision, plus a part that grows with the
        // coordinate, for the rounding of large values.
        bound += 0x1p-8 + std::fabs(at) * 0x1p-20;
        const double f = at - std::floor(at);
        // f is the position inside the texel, so the smaller of f and 1 - f is the distance to the
        // nearest edge. At 5.002 that is 0.002, less than 1/256, and the read is refused; 5.5
        // settles on texel 5.
        if (std::min(f, 1 - f) <= bound || std::fabs(at) > 0x1p20)
            return false;
        texel = int64_t(std::floor(at));
        // The remainder of a negative number is negative, hence the added size: with four texels,
        // -1 wraps to 3. Clamping would give 0.
        texel = wrap ? ((texel % size) + size) % size : std::clamp<int64_t>(texel, 0, int64_t(size) - 1);
        return true;
    }

    // A cube's face and the point on it (0 .. 1 each way, with bounds): the direction's major axis
    // chooses the face, and the other two components over its magnitude the point, by the definition's
    // table (sc, tc over |ma|, each mapped from -1 .. 1 to 0 .. 1). False when two axes are too close to
    // call.
    static bool cube_point(const vec4_t& c, size_t& face, double (&point)[2], double (&bound)[2]) {
        size_t m = 0;
        for (size_t k = 0; k < 3; ++k) {
            if (!defined(c[k]))
                return false;
            if (std::fabs(c[k].v) > std::fabs(c[m].v))
                m = k;
        }
        const double ma = std::fabs(c[m].v), ma_e = c[m].e;
        // The largest component has to lead the other two by more than both error bounds, or the
        // device might pick another face.
        for (size_t k = 0; k < 3; ++k)
            if (k != m && ma - std::fabs(c[k].v) <= ma_e + c[k].e + float_ulp * ma)
                return false;
        if (ma - ma_e <= 0)
            return false;
        // Faces run +x, -x, +y, -y, +z, -z. The direction (0, 0, -2) has its major axis at 2 and
        // is negative there, which gives face 5.
        face = 2 * m + (c[m].v < 0 ? 1 : 0);
        // sc and tc of each face: the component and its sign.
        static constexpr struct {
            uint8_t sc;
            int8_t sc_sign;
            uint8_t tc;
            int8_t tc_sign;
        } table[6] = {{2, -1, 1, -1}, {2, 1, 1, -1}, {0, 1, 2, 1}, {0, 1, 2, -1}, {0, 1, 1, -1}, {0, -1, 1, -1}};
        const size_t axis[2] = {table[face].sc, table[face].tc};
        const int sign[2] = {table[face].sc_sign, table[face].tc_sign};
        for (size_t k = 0; k < 2; ++k) {
            // For the direction (1, 0.5, 0) on face 0, tc is -y, so the ratio is -0.5 and the
            // coordinate (-0.5 + 1) / 2 = 0.25. sc comes from z and lands in the middle at 0.5.
            const double ratio = sign[k] * c[axis[k]].v / ma;
            point[k] = (ratio + 1) / 2;
            // The errors of the numerator and of the major axis are divided by the smallest
            // magnitude that axis may have, rounding is added, and the whole is halved like the
            // coordinate itself.
            bound[k] = ((c[axis[k]].e + std::fabs(ratio) * ma_e) / (ma - ma_e) + 4 * float_ulp * std::fabs(ratio)) / 2;
        }
        return true;
    }

    // A texture read: texld (projected or biased), texldl, texldd.
    vec4_t sample(const instruction_t& in, vec4_t c) const {
        const uint32_t sampler = in.sources[1].number;
        const texture_t* t = sampler < env_.textures.size() ? env_.textures[sampler] : nullptr;
        uint32_t declared = 0;
        for (const declaration_t& d : p_.samplers)
            declared = d.number == sampler ? d.texture_type : declared;
        const bool cube = declared == 3;
        // The bound texture must be of the declared type, and type 2 (two-dimensional) and type 3
        // (cube) are the kinds read here. Anything else is undefined, as is a cube with fewer than
        // six images.
        if (!t || t->type != declared || (declared != 2 && !cube) || t->images.size() < (cube ? 6u : 1u))
            return undefined4();
        // read_level indexes the texels without a size test of its own, so each image must hold
        // four floats for every texel before one is picked.
        for (const image_t& image : t->images)
            if (image.width == 0 || image.height == 0 || image.texels.size() < size_t(image.width) * image.height * 4)
                return undefined4();
        if (in.opcode == o_texld && in.controls == 1) {
            if (cube)
                return undefined4(); // a direction projected: not what the definitions say
            const value_t w = reciprocal(c[3]);
            for (size_t k = 0; k < 3; ++k)
                c[k] = mul(c[k], w);
        }
        // The level: texldl's own level of detail, else one of the coordinates' derivatives (texldd's
        // gradients), which the definitions fix to within one level: either may be read.
        size_t level = 0, other = 0;
        // The images of a cube are its faces and those of a flat texture its levels, so a cube has
        // one level here.
        const size_t levels = cube ? 1 : t->images.size();
        if (t->nearest_level && levels > 1) {
            if (in.opcode == o_texldl) {
                if (!nearest_level(c[3], levels, level))
                    return undefined4();
                other = level;
            } else if (!implicit_levels(in, c, t->images[0], levels, level, other)) {
                return undefined4();
            }
        }
        if (other != level) {
            // When two levels are possible both are read, and the result is their midpoint with a
            // bound that reaches both. Texels of 0.2 and 0.6 give 0.4 with a bound of 0.2.
            const vec4_t a = read_level(in, c, *t, level, cube), b = read_level(in, c, *t, other, cube);
            vec4_t out;
            for (size_t k = 0; k < 4; ++k) {
                if (!defined(a[k]) || !defined(b[k]))
                    return undefined4();
                out[k] = {(a[k].v + b[k].v) / 2, std::fabs(a[k].v - b[k].v) / 2, 0, 0, a[k].affine && b[k].affine};
            }
            return out;
        }
        return read_level(in, c, *t, level, cube);
    }

    // The levels an implicit level of detail may choose, from the texture coordinates' derivatives in
    // texels of the first level (texldd: its gradients), plus texldb's bias. GL lets a device take as
    // the scale anything from the largest change along one texture axis to the sum of the two axes'
    // largest, so the level is known to within one; within the device's precision of a half between
    // two, or from derivatives the definitions leave open, nothing is.
    bool implicit_levels(const instruction_t& in, const vec4_t& c, const image_t& first, size_t levels,
                         size_t& low, size_t& high) const {
        std::array<value_t, 2> dx, dy; // u and v along the screen's x and y, in texture coordinates
        if (in.opcode == o_texldd) {
            // The gradients are supplied by the shader and need no neighbouring pixel, so texldd
            // also works in divergent flow, where the other branch has to give up.
            const vec4_t gx = read(in.sources[2]), gy = read(in.sources[3]);
            dx = {gx[0], gx[1]};
            dy = {gy[0], gy[1]};
        } else {
            if (quad_broken_ || divergence_ > 0)
                return false;
            for (size_t k = 0; k < 2; ++k) {
                if (!defined(c[k]) || !c[k].affine)
                    return false;
                // The difference of two neighbours, each within the bound.
                dx[k] = {c[k].dx, 2 * c[k].e, 0, 0, true};
                dy[k] = {c[k].dy, 2 * c[k].e, 0, 0, true};
            }
        }
        // The low entry uses the smallest change the bounds allow, not below zero, and the high
        // entry the largest, with a little extra for rounding.
        double largest[2][2]; // [axis][low, high]: the larger change of u (and of v) along x and y, in texels
        const double size[2] = {double(first.width), double(first.height)};
        for (size_t k = 0; k < 2; ++k) {
            if (!defined(dx[k]) || !defined(dy[k]))
                return false;
            const double a = std::fabs(dx[k].v) * size[k], ae = dx[k].e * size[k];
            const double b = std::fabs(dy[k].v) * size[k], be = dy[k].e * size[k];
            largest[k][0] = std::max({a - ae, b - be, 0.0});
            largest[k][1] = std::max(a + ae, b + be) * (1 + float_ulp * 4);
        }
        double bias = 0, bias_e = 0;
        if (in.opcode == o_texld && in.controls == 2) {
            if (!defined(c[3]))
                return false;
            bias = c[3].v;
            bias_e = c[3].e;
        }
        // The low scale is the larger of the two axes, the high one their sum. If u and v each
        // change by 4 texels, the scale is between 4 and 8, the level of detail between 2 and 3,
        // and levels 2 and 3 are both possible.
        const double scale_low = std::max(largest[0][0], largest[1][0]), scale_high = largest[0][1] + largest[1][1];
        // A scale of zero has no logarithm; the large negative number stands in for it and leads
        // to level 0.
        const double lod_low = scale_low > 0 ? std::log2(scale_low) + bias - bias_e : -1e9;
        const double lod_high = scale_high > 0 ? std::log2(scale_high) + bias + bias_e : -1e9;
        // With the device's own precision of the logarithm, as texldl's level is allowed.
        const auto level_of = [&](double lod) {
            // The cap of 64 keeps the conversion to an integer in range, and the outer minimum
            // holds the result to the last level.
            return lod <= 0.5 ? size_t(0) : std::min(levels - 1, size_t(std::ceil(std::min(lod, 64.0) + 0.5)) - 1);
        };
        low = level_of(lod_low - 0x1p-6);
        high = level_of(lod_high + 0x1p-6);
        // At most two neighbouring levels can be covered by sample's midpoint, so a wider span is
        // reported as undetermined.
        return high <= low + 1;
    }

    // The texel a read takes at a level (a cube's: its one).
    vec4_t read_level(const instruction_t& in, const vec4_t& c, const texture_t& t, size_t level, bool cube) const {
        // The number of coordinates that decide the texel. They also decide whether every pixel
        // reads the same one, which is what marks the result as uniform.
        const size_t used = cube ? 3 : 2;
        const image_t* image = &t.images[level];
        double point[2] = {}, bound[2] = {};
        if (cube) {
            size_t face = 0;
            if (!cube_point(c, face, point, bound))
                return undefined4();
            image = &t.images[face];
        } else {
            for (size_t k = 0; k < 2; ++k) {
                if (!defined(c[k]))
                    return undefined4();
                point[k] = c[k].v;
                bound[k] = c[k].e;
            }
        }
        int64_t texel[2] = {};
        const uint32_t size[2] = {image->width, image->height};
        for (size_t k = 0; k < 2; ++k)
            if (!texel_at(point[k] * size[k], bound[k] * size[k], size[k], !cube, texel[k]))
                return undefined4();
        bool same = true;
        for (size_t k = 0; k < used; ++k)
            same = same && uniform(c[k]);
        // Texels are stored row by row with four floats each.
        const float* texels = &image->texels[(size_t(texel[1]) * image->width + size_t(texel[0])) * 4];
        vec4_t out;
        for (size_t k = 0; k < 4; ++k)
            out[k] = {texels[(in.sources[1].swizzle >> (2 * k)) & 3], 0, 0, 0, same};
        return out;
    }

    static value_t dot(const vec4_t& a, const vec4_t& b, size_t n) {
        std::array<value_t, 4> terms;
        for (size_t k = 0; k < n; ++k)
            terms[k] = mul(a[k], b[k]);
        // The products go to sum together rather than being added in pairs, so it can bound the
        // whole sum at once.
        return sum(std::span<const value_t>(terms.data(), n));
    }

    // Each row is the dot product of the vector with one register, counted up from the matrix
    // operand. columns is how many components enter the product: m4x3 takes four columns and three
    // rows. Rows past the last stay undefined, and the write masks demanded by checker_t keep them
    // from being stored.
    vec4_t matrix(const instruction_t& in, size_t columns, size_t rows) const {
        const vec4_t a = read(in.sources[0]);
        vec4_t out = undefined4();
        for (size_t row = 0; row < rows; ++row) {
            operand_t m = in.sources[1];
            m.number += uint32_t(row);
            out[row] = dot(a, read(m), columns);
        }
        return out;
    }

    // lrp as defined, src0 (src1 - src2) + src2, with the bound of the other usual form,
    // src1 src0 + src2 (1 - src0), as well.
    static value_t lerp(const value_t& s, const value_t& a, const value_t& b) {
        const value_t defined_form = mad(s, add(a, negate(b)), b);
        const value_t terms[2] = {mul(a, s), mul(b, add(exact(1), negate(s)))};
        const value_t other = sum(terms);
        if (!defined(defined_form) || !defined(other))
            return undefined();
        value_t out = defined_form;
        // The two forms round differently, so the bound is the larger of theirs plus the distance
        // between them, which covers both when measured from the defined form. If both are exact
        // and equal, the value is returned unchanged.
        const double apart = std::fabs(defined_form.v - other.v);
        if (defined_form.e > 0 || other.e > 0 || apart > 0)
            out = result(defined_form.v, std::max(defined_form.e, other.e) + apart, 0, true, defined_form.dx,
                         defined_form.dy, defined_form.affine);
        return out;
    }

    // Computes all four components and leaves the mask to write. Components that an instruction
    // does not produce, or whose comparison is unsettled, keep the undefined value that out starts
    // with.
    vec4_t arithmetic(const instruction_t& in) {
        const auto src = [&](size_t k) { return read(in.sources[k]); };
        vec4_t out = undefined4();
        switch (in.opcode) {
        case o_mov:
            return src(0);
        case o_abs: {
            const vec4_t a = src(0);
            for (size_t k = 0; k < 4; ++k)
                out[k] = absolute(a[k]);
            return out;
        }
        case o_add:
        case o_sub:
        case o_mul:
        case o_min:
        case o_max: {
            const vec4_t a = src(0), b = src(1);
            for (size_t k = 0; k < 4; ++k)
                out[k] = in.opcode == o_add   ? add(a[k], b[k])
                         : in.opcode == o_sub ? add(a[k], negate(b[k]))
                         : in.opcode == o_mul ? mul(a[k], b[k])
                         : in.opcode == o_min ? minimum(a[k], b[k])
                                              : maximum(a[k], b[k]);
            return out;
        }
        case o_mad: {
            const vec4_t a = src(0), b = src(1), c = src(2);
            for (size_t k = 0; k < 4; ++k)
                out[k] = mad(a[k], b[k], c[k]);
            return out;
        }
        case o_lrp: {
            const vec4_t s = src(0), a = src(1), b = src(2);
            for (size_t k = 0; k < 4; ++k)
                out[k] = lerp(s[k], a[k], b[k]);
            return out;
        }
        case o_slt:
        case o_sge: {
            const vec4_t a = src(0), b = src(1);
            for (size_t k = 0; k < 4; ++k)
                out[k] = truth_value(compare(a[k], b[k], in.opcode == o_slt ? compare_op::lt : compare_op::ge),
                                     uniform(a[k]) && uniform(b[k]));
            return out;
        }
        case o_sgn: {
            const vec4_t a = src(0);
            for (size_t k = 0; k < 4; ++k) {
                const truth below = compare(a[k], exact(0), compare_op::lt);
                const truth above = compare(a[k], exact(0), compare_op::gt);
                // Both comparisons have to be settled, since the three outcomes -1, 0 and 1 are
                // told apart by the two together.
                if (below == truth::unknown || above == truth::unknown)
                    continue;
                out[k] = {below == truth::yes ? -1.0 : above == truth::yes ? 1.0 : 0.0, 0, 0, 0, uniform(a[k])};
            }
            return out;
        }
        case o_frc: {
            const vec4_t a = src(0);
            for (size_t k = 0; k < 4; ++k)
                out[k] = fraction(a[k]);
            return out;
        }
        case o_rcp:
            // The scalar instructions use the first component after the swizzle and spread the
            // result over all four, so the write mask can pick any of them.
            return replicated(reciprocal(src(0)[0]));
        case o_rsq:
            return replicated(reciprocal_sqrt(src(0)[0]));
        case o_exp:
            return replicated(exp2(src(0)[0]));
        case o_expp:
            // expp and logp compute the same function as exp and log but with the wider error
            // bound of partial precision.
            return replicated(exp2(src(0)[0], partial_precision));
        case o_log: // of the magnitude
            return replicated(log2(absolute(src(0)[0])));
        case o_logp:
            return replicated(log2(absolute(src(0)[0]), partial_precision));
        case o_pow: // the magnitude of the base
            return replicated(power(absolute(src(0)[0]), src(1)[0]));
        case o_dp3:
            return replicated(dot(src(0), src(1), 3));
        case o_dp4:
            return replicated(dot(src(0), src(1), 4));
        case o_dp2add: {
            const vec4_t a = src(0), b = src(1);
            const value_t terms[3] = {mul(a[0], b[0]), mul(a[1], b[1]), src(2)[0]};
            return replicated(sum(terms));
        }
        case o_m4x4:
            return matrix(in, 4, 4);
        case o_m4x3:
            return matrix(in, 4, 3);
        case o_m3x4:
            return matrix(in, 3, 4);
        case o_m3x3:
            return matrix(in, 3, 3);
        case o_m3x2:
            return matrix(in, 3, 2);
        case o_crs: {
            const vec4_t a = src(0), b = src(1);
            for (size_t k = 0; k < 3; ++k) {
                // For x this picks i = 1 and j = 2, which gives a.y * b.z - a.z * b.y; the other
                // components follow by rotation.
                const size_t i = (k + 1) % 3, j = (k + 2) % 3;
                out[k] = add(mul(a[i], b[j]), negate(mul(a[j], b[i])));
            }
            return out;
        }
        case o_nrm: {
            const vec4_t a = src(0);
            // The length comes from x, y and z alone, yet w is scaled by its reciprocal as well.
            const value_t length = dot(a, a, 3);
            if (length.v == 0 && length.e == 0) {
                // A vector of length 0 normalises to 0, as the drivers give it (a w not 0 to what
                // none measured).
                const bool same = uniform(a[0]) && uniform(a[1]) && uniform(a[2]);
                for (size_t k = 0; k < 3; ++k)
                    out[k] = {0, 0, 0, 0, same};
                if (a[3].v == 0 && a[3].e == 0)
                    out[3] = {0, 0, 0, 0, same && uniform(a[3])};
                return out;
            }
            const value_t scale = reciprocal_sqrt(length);
            for (size_t k = 0; k < 4; ++k)
                out[k] = mul(a[k], scale);
            return out;
        }
        case o_sincos: {
            const value_t a = src(0)[0];
            out[0] = cosine(a);
            out[1] = sine(a);
            return out;
        }
        case o_lit: {
            const vec4_t a = src(0);
            out[0] = out[3] = exact(1);
            const truth lit = compare(a[0], exact(0), compare_op::gt);
            const truth facing = compare(a[1], exact(0), compare_op::gt);
            const bool same = uniform(a[0]) && uniform(a[1]);
            out[1] = lit == truth::yes ? a[0] : lit == truth::no ? value_t{0, 0, 0, 0, same} : undefined();
            // One settled no is enough to make the specular term zero, even while the other test
            // is open. The zero counts as uniform only when both tests are settled and their
            // inputs are uniform.
            if (lit == truth::no || facing == truth::no) {
                out[2] = {0, 0, 0, 0, same && lit != truth::unknown && facing != truth::unknown};
            } else if (lit == truth::yes && facing == truth::yes) {
                const value_t limit = exact(127.9961);
                // The exponent is held to -127.9961 .. 127.9961, so a w of 200 is used as
                // 127.9961.
                out[2] = power(a[1], minimum(maximum(a[3], negate(limit)), limit));
            }
            return out;
        }
        case o_dst: {
            const vec4_t a = src(0), b = src(1);
            return {exact(1), mul(a[1], b[1]), a[2], b[3]};
        }
        case o_cmp: {
            const vec4_t a = src(0), b = src(1), c = src(2);
            for (size_t k = 0; k < 4; ++k) {
                const truth t = compare(a[k], exact(0), compare_op::ge);
                if (t == truth::unknown)
                    continue;
                out[k] = t == truth::yes ? b[k] : c[k];
                // A neighbour may have selected the other source, so the derivatives of the chosen
                // value do not describe the difference between the pixels.
                if (!uniform(a[k]))
                    out[k].affine = false;
            }
            return out;
        }
        case o_dsx:
        case o_dsy: {
            const vec4_t a = src(0);
            for (size_t k = 0; k < 4; ++k) {
                // A difference between pixels needs a value known to change linearly and
                // neighbours that ran the same code; otherwise the component stays undefined.
                if (!defined(a[k]) || !a[k].affine || quad_broken_ || divergence_ > 0)
                    continue;
                const double d = in.opcode == o_dsx ? a[k].dx : a[k].dy;
                // The difference of two neighbours, each within the bound.
                out[k] = result(d, 2 * a[k].e, float_ulp * std::fabs(d), a[k].e == 0 && is_float(d), 0, 0, true);
            }
            return out;
        }
        case o_texld:
        case o_texldl:
        case o_texldd:
            return sample(in, src(0));
        default:
            throw abort_t{};
        }
    }

    void jump_to_end_of_if(size_t& pc, size_t jump) {
        // At its else the false branch begins; at its endif the block ends (the endif pops its frame).
        pc = p_.code[jump].opcode == o_else ? jump + 1 : jump;
    }

    // Steps through the code with pc as the index of the next instruction. Each case sets pc
    // itself and continues, so a new case has to advance it or the loop stays on the same
    // instruction until the count runs out.
    void execute() {
        size_t pc = 0;
        uint64_t executed = 0;
        while (true) {
            // Running off the end is the normal finish of a shader without subroutines.
            if (pc >= p_.code.size())
                return;
            const instruction_t& in = p_.code[pc];
            switch (in.opcode) {
            case o_dcl:
            case o_def:
            case o_defi:
            case o_defb:
            case o_label:
                break;
            default:
                // The platform guarantees an invocation this many; past them it is undefined.
                if (++executed > 65535)
                    throw abort_t{};
            }
            switch (in.opcode) {
            case o_nop:
            case o_dcl:
            case o_def:
            case o_defi:
            case o_defb:
                ++pc;
                continue;
            case o_label:
                return; // main runs into its subroutines: it has ended
            case o_if:
            case o_ifc: {
                bool same = true;
                truth t = truth::unknown;
                if (in.opcode == o_if) {
                    t = condition(in.sources[0], same);
                } else {
                    const value_t a = read(in.sources[0])[0], b = read(in.sources[1])[0];
                    t = compare(a, b, compare_op(in.controls));
                    same = uniform(a) && uniform(b);
                }
                // Which branch runs cannot be told, so nothing after this point would be
                // determined.
                if (t == truth::unknown)
                    throw abort_t{};
                frame_t f{o_if, pc};
                // Inside a stretch that is already divergent there is nothing to add: the outer
                // call of diverge covered this block too, and write strips the affine mark
                // meanwhile.
                if (!same && divergence_ == 0) {
                    size_t end = size_t(in.jump);
                    // The range has to reach the endif, so that registers written in either branch
                    // are covered.
                    if (p_.code[end].opcode == o_else)
                        end = size_t(p_.code[end].jump);
                    diverge(pc, end);
                }
                if (!same) {
                    f.divergent = true;
                    ++divergence_;
                }
                frames_.push_back(f);
                if (t == truth::yes)
                    ++pc;
                else
                    jump_to_end_of_if(pc, size_t(in.jump));
                continue;
            }
            case o_else:
                // Reached by running off the end of the true branch, as a false condition lands
                // past the else. The jump leads to the endif, which pops the frame.
                pc = size_t(in.jump);
                continue;
            case o_endif:
                if (frames_.empty() || frames_.back().opcode != o_if)
                    throw abort_t{};
                pop_frame();
                ++pc;
                continue;
            case o_loop:
            case o_rep: {
                const uint32_t reg = in.sources[in.opcode == o_loop ? 1 : 0].number;
                const int32_t count = std::clamp(integer(reg, 0), 0, 255);
                // A count of zero skips past the end instruction without pushing a frame, so the
                // end must not be executed in that case.
                if (count == 0) {
                    pc = size_t(in.jump) + 1;
                    continue;
                }
                frame_t f{in.opcode, pc, count};
                if (in.opcode == o_loop) {
                    f.counter = integer(reg, 1);
                    f.step = integer(reg, 2);
                }
                frames_.push_back(f);
                ++pc;
                continue;
            }
            case o_endloop:
            case o_endrep: {
                if (frames_.empty() || frames_.back().opcode != (in.opcode == o_endloop ? o_loop : o_rep))
                    throw abort_t{};
                frame_t& f = frames_.back();
                // remaining starts at the count and is lowered at the end of each pass. With a
                // count of 3, a start of 2 and a step of 4, the body runs with aL at 2, 6 and 10.
                if (--f.remaining > 0) {
                    f.counter += f.step;
                    pc = f.at + 1;
                } else {
                    pop_frame();
                    ++pc;
                }
                continue;
            }
            case o_break:
            case o_breakc:
            case o_breakp: {
                truth t = truth::yes;
                bool same = true;
                if (in.opcode == o_breakc) {
                    const value_t a = read(in.sources[0])[0], b = read(in.sources[1])[0];
                    t = compare(a, b, compare_op(in.controls));
                    same = uniform(a) && uniform(b);
                } else if (in.opcode == o_breakp) {
                    t = condition(in.sources[0], same);
                }
                if (t == truth::unknown)
                    throw abort_t{};
                size_t loop = frames_.size();
                // Finds the innermost loop or rep, passing over the ifs between. If there is none,
                // the index wraps around to the largest value, which the comparison with the
                // stack's size then catches.
                while (loop-- > 0 && frames_[loop].opcode != o_loop && frames_[loop].opcode != o_rep) {
                }
                if (loop >= frames_.size())
                    throw abort_t{};
                if (!same) {
                    // After a break that neighbours may judge differently, they may run a
                    // different number of passes, so the whole loop counts as divergent from here
                    // until it is left. The flag keeps a second such break from raising the count
                    // again.
                    diverge(frames_[loop].at, size_t(p_.code[frames_[loop].at].jump));
                    if (!frames_[loop].divergent) {
                        frames_[loop].divergent = true;
                        ++divergence_;
                    }
                }
                if (t == truth::no) {
                    ++pc;
                    continue;
                }
                // The end has to be looked up before the frames are popped, because the loop's own
                // frame goes with them.
                const size_t end = size_t(p_.code[frames_[loop].at].jump);
                while (frames_.size() > loop)
                    pop_frame();
                pc = end + 1;
                continue;
            }
            case o_call:
            case o_callnz: {
                const size_t at = p_.labels.at(in.sources[0].number);
                bool same = true;
                if (in.opcode == o_callnz) {
                    const truth t = condition(in.sources[1], same);
                    if (t == truth::unknown)
                        throw abort_t{};
                    // Done before the answer is looked at: a pixel that skips the call may have
                    // neighbours that make it.
                    if (!same)
                        diverge(at, function_end(at));
                    if (t == truth::no) {
                        ++pc;
                        continue;
                    }
                }
                // For a call, at is the instruction to return to, not the call itself.
                frame_t f{o_call, pc + 1};
                if (!same) {
                    f.divergent = true;
                    ++divergence_;
                }
                frames_.push_back(f);
                pc = at + 1;
                continue;
            }
            case o_ret: {
                // Finds the innermost call; when there is none, this ret belongs to main and ends
                // the run.
                size_t call = frames_.size();
                while (call-- > 0 && frames_[call].opcode != o_call) {
                }
                if (call >= frames_.size())
                    return; // main's ret
                const size_t back = frames_[call].at;
                // Ifs and loops still open inside the subroutine are dropped together with its
                // call, which is what allows a ret from within a block.
                while (frames_.size() > call)
                    pop_frame();
                pc = back;
                continue;
            }
            case o_setp: {
                // Every source, the predicate among them, is read before p0 is written.
                const vec4_t a = read(in.sources[0]), b = read(in.sources[1]);
                std::array<truth, 4> writes;
                std::array<bool, 4> alike{};
                for (size_t k = 0; k < 4; ++k)
                    writes[k] = predicate(in, k, alike[k]);
                for (size_t k = 0; k < 4; ++k) {
                    if (!((in.dest.mask >> k) & 1))
                        continue;
                    const bool same = alike[k];
                    const truth w = writes[k];
                    if (w == truth::no) {
                        // This pixel keeps its old value, but the component stays common to the
                        // triangle only if the neighbours were sure to skip the write as well.
                        p0_same_[k] = p0_same_[k] && same;
                        continue;
                    }
                    p0[k] = w == truth::unknown ? truth::unknown : compare(a[k], b[k], compare_op(in.controls));
                    p0_same_[k] = same && uniform(a[k]) && uniform(b[k]) && divergence_ == 0;
                }
                ++pc;
                continue;
            }
            case o_mova: {
                const vec4_t a = read(in.sources[0]);
                for (size_t k = 0; k < 4; ++k) {
                    if (!((in.dest.mask >> k) & 1))
                        continue;
                    bool same = true;
                    const truth w = predicate(in, k, same);
                    if (w == truth::no)
                        continue;
                    // The component becomes unusable when the predicate is unknown or the value
                    // cannot be rounded to one settled integer. Reads through it are then
                    // undefined, but the run goes on.
                    a0_ok_[k] = w == truth::yes && round_to_nearest(a[k], a0_[k]);
                }
                ++pc;
                continue;
            }
            case o_texkill: {
                const vec4_t a = fetch(in.dest);
                bool kill = false, unknown = false, same = true;
                for (size_t k = 0; k < 4; ++k) {
                    if (!((in.dest.mask >> k) & 1))
                        continue;
                    const truth t = compare(a[k], exact(0), compare_op::lt);
                    kill = kill || t == truth::yes;
                    unknown = unknown || t == truth::unknown;
                    same = same && uniform(a[k]);
                }
                // One component that is surely negative kills the pixel whatever the others are,
                // so an unsettled one matters only when none is.
                if (!kill && unknown)
                    throw abort_t{};
                // The run continues after a kill, so the registers are still computed and the
                // caller has to look at killed.
                killed = killed || kill;
                if (!same || divergence_ > 0)
                    quad_broken_ = true;
                ++pc;
                continue;
            }
            default: {
                // The sources are read completely before write changes anything, so a register can
                // be both source and destination.
                const vec4_t values = arithmetic(in);
                write(in, values);
                if (in.opcode == o_sgn) // its scratch registers hold nothing defined after it
                    for (size_t k = 1; k < 3; ++k)
                        r[in.sources[k].number] = undefined4();
                ++pc;
                continue;
            }
            }
        }
    }
};

} // namespace

// Runs the shader for one vertex. input is asked for each declared element by usage and index and
// answers false when it has none, in which case the result is undefined and carries no outputs.
vertex_result_t run_vertex(const program_t& program, const environment_t& environment, const vertex_input_t& input) {
    vertex_result_t out;
    machine_t m(program, environment);
    for (const declaration_t& d : program.inputs) {
        std::array<float, 4> element{};
        if (!input(d.usage, d.index, element)) {
            out.undefined = true; // the device draws nothing without the element
            return out;
        }
        for (size_t k = 0; k < 4; ++k)
            if ((d.mask >> k) & 1)
                m.v[d.number][k] = exact(element[k]);
    }
    out.undefined = !m.run();
    // Every declared output is reported even when the run was undefined, with undefined components
    // in that case. Components outside the declared mask are undefined too, and the position is
    // returned apart from the rest.
    for (const declaration_t& d : program.outputs) {
        varying_t v{d.usage, d.index, undefined4()};
        for (size_t k = 0; k < 4; ++k)
            if ((d.mask >> k) & 1 && !out.undefined)
                v.value[k] = m.o[d.number][k];
        if (d.usage == 0 && d.index == 0)
            out.position = v.value;
        else
            out.outputs.push_back(v);
    }
    return out;
}

// Runs the shader for one pixel. When the run is undefined, only that flag is set and the other
// results keep their initial values; a killed pixel still reports its colours and depth.
pixel_result_t run_pixel(const program_t& program, const environment_t& environment, const pixel_input_t& input) {
    pixel_result_t out;
    machine_t m(program, environment);
    for (const declaration_t& d : program.inputs) {
        vec4_t value = input.varying(d.usage, d.index);
        for (size_t k = 0; k < 4; ++k) {
            if (!((d.mask >> k) & 1))
                continue;
            m.v[d.number][k] = value[k];
            if (d.partial && defined(value[k])) // an input declared _pp may arrive at half precision
                m.v[d.number][k].e += partial_precision * std::fabs(value[k].v);
        }
    }
    // x grows by one per pixel along the screen's x and y by one along its y, so their derivatives
    // are (1, 0) and (0, 1) and both are exact.
    m.vpos = {value_t{double(input.x), 0, 1, 0, true}, value_t{double(input.y), 0, 0, 1, true}, undefined(),
              undefined()};
    m.vface = replicated(exact(input.front ? 1.0 : -1.0));
    if (!m.run()) {
        out.undefined = true;
        return out;
    }
    out.killed = m.killed;
    out.color = m.color;
    out.color_written = m.color_written;
    out.depth = m.depth;
    out.depth_written = m.depth_written;
    return out;
}

} // namespace sm3_oracle
