/*
 * Turns a seed into the assembly text of a vs_3_0 and a ps_3_0 program that share one random set
 * of varyings. generate_programs plans the varyings and gives each stage a stage_t, then writes a
 * prologue that fills the registers, an epilogue that sends results out, and has functions() grow
 * random statements between them. Emitting statements also records which samplers and special
 * inputs they touch, and text() must run last because it turns those records into declarations. A
 * context_t carries what the enclosing blocks permit, a ports_t what the current instruction has
 * already read.
 */
#include "sm3_program_gen.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <random>
#include <vector>

#include "sm3_cases.h"
#include "sm3_draw.h"

namespace sm3_oracle {
namespace {

// source() and dest() choose only among r0 to r7. That is why r8, r9 to r11 and r12 can be
// overwritten by the epilogue, sgn and the helper sequences without destroying a value the random
// statements still read. A larger count would make the two groups overlap.
constexpr uint32_t temps = 8;   // r0..r7 carry the program's values
const char* const scratch = "r12"; // helper sequences' register; r9 to r11 are sgn's scratch

// The constants the programs define: six of random values, then the helpers' (2 pi, pi, 3, 0.5 for
// sincos's argument and mova's range; 1.5 to bias texkill; texel centres of the 4-wide textures and of
// the 2 x 3 one, at every level; a cube's, where one component is 1 or -1 and the others halves).
constexpr uint32_t first_def = 64, defs = 6, helper = 70, bias = 71, centres4 = 72, centres23 = 73, centres_cube = 74;
// Levels of detail fixed by the coordinates' derivatives: c75 scales vPos to 1, 2 or 4 texels a pixel
// of a 4-wide level (1 or 2 of a 2-wide) and holds an offset of 1/16 that keeps every level's texels
// clear of their edges; c76 texldb's biases (1, 2) and texldp's w (1); c77 texldd's gradients (2 and 4
// texels of a 4-wide level) and 0.
constexpr uint32_t lod_scales = 75, lod_biases = 76, lod_gradients = 77;
// The samplers: the pixel shader's s0 and s1 2D, s2 a cube; the vertex shader's s0 2D, s1 a cube.
constexpr uint32_t cube_sampler[2] = {2, 1}; // [vertex]
// The constant file's table that relative addressing reads (a few of its registers defined by the code
// in some programs: a relative read finds the literal).
constexpr uint32_t table_first = 16, table_last = 63;
// aL of every loop stays within 0 .. 12, a0 within -3 .. 3 (mova of c0..c15 or of 3 sat(x)).
constexpr int al_low = 0, al_high = 12, a0_low = -3, a0_high = 3;

// Indexed by usage number, so the order is fixed: plan_varyings and the vertex element list write
// 5 for texcoord, 10 for color and so on, and declaration() looks the name up here.
const char* const usage_names[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                   "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                   "color",    "fog",         "depth",        "sample"};
const char xyzw[] = "xyzw";

// All random choices of a program pair go through one engine, so adding, removing or moving a
// single draw shifts every draw after it and gives other programs for the same seed.
struct random_t {
    std::mt19937_64 engine;
    // A range of 0 gives 0 without drawing, so the engine does not advance in that case.
    uint32_t below(uint32_t n) { return n ? uint32_t(engine() % n) : 0; }
    // Both ends are included: between(-2, 2) is -2 + below(5). The caller must keep low <= high,
    // because the width is converted to unsigned.
    int between(int low, int high) { return low + int(below(uint32_t(high - low + 1))); }
    // The top 53 bits become a double in [0, 1), so a probability of 0 never succeeds and 1 always
    // does.
    bool chance(double p) { return double(engine() >> 11) * 0x1p-53 < p; }
};

// A full mask is written as nothing, which the assembly reads as all four components; 5 becomes
// ".xz". Callers replace an empty mask before coming here, since 0 would leave a bare dot.
std::string mask_text(uint32_t mask) {
    if (mask == 0xF)
        return "";
    std::string s = ".";
    for (uint32_t k = 0; k < 4; ++k)
        if ((mask >> k) & 1)
            s += xyzw[k];
    return s;
}

// Nine significant digits are enough for a float to come back as the same float when the text is
// parsed, so a def's literal is exactly the value computed here.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// What an operand position accepts: any component order, one component for a scalar source, or the
// components in their own order.
enum class swizzle_kind { any, replicate, identity };

// One varying as both stages see it: the semantic links them, while each stage keeps it in a
// register of its own but in the same components.
struct varying_plan_t {
    uint32_t usage = 5, index = 0, first = 0, count = 4;
    int vs_reg = -1, ps_reg = -1; // -1: not in that stage
    // A run of `count` components starting at `first`: first 1 and count 2 give 3 << 1 = 6, which
    // is .yz.
    uint32_t mask() const { return ((1u << count) - 1) << first; }
};

// A register sources may read, with the components its declaration covers. swizzle() picks only
// from these, so an undeclared component is not read through a plain register name.
struct readable_t {
    std::string name;
    uint32_t mask = 0xF;
};

// An output register with the union of the components declared in it, which may belong to several
// packed varyings.
struct writable_t {
    uint32_t reg = 0, mask = 0xF;
};

// What an instruction has read so far: the platform reads one constant register and one input
// register an instruction.
struct ports_t {
    // The name of the constant this instruction has read, empty until the first one. All sources
    // of an instruction must be drawn with the same ports_t: a later source that rolls a constant
    // then repeats this name instead of adding a second register. `input` works the same way.
    std::string constant;
    std::string input;
    bool constants_closed = false; // a matrix's rows are its constant
    bool temps_ok = true;          // false while the temporaries are first written
    bool relative_ok = true;
    bool modifiers_ok = true;
    bool relative = false;
};

// The count, start and step of an integer register, from which the extremes of aL follow. Count 3,
// start 5 and step -2 run 5, 3, 1, so low() is 5 - 4 = 1 and high() is 5. Address bases are chosen
// from these two bounds, so they must cover every iteration.
struct loop_counter_t {
    int count = 1, start = 0, step = 1;
    int low() const { return start + std::min(0, step * (count - 1)); }
    int high() const { return start + std::max(0, step * (count - 1)); }
};

// What the enclosing blocks allow a statement to be. It is copied before a nested block is opened
// and only the copy is changed, so leaving the block restores the outer limits without any undo
// step.
struct context_t {
    int loops = 0;              // loops and reps open, or (a subroutine called in loops) none allowed
    bool breakable = false;     // inside a loop or rep of this function
    bool loop_counter = false;  // aL readable
    int al_low = 0, al_high = 0;
    int ifs = 0;
    bool main = true;
};

// The flag is a precondition on callers: such a subroutine may use aL without opening a loop, so
// call() offers it only where aL is readable.
struct subroutine_t {
    bool loop_counter = false; // it addresses by its caller's aL
};

// Generates the text of one stage. The order of use matters: integer_constants() first, because
// loops read their aL bounds from `ints`; then the inputs and outputs, which operands are picked
// from; then functions(), which emits the code and sets the flags; and text() at the end, which
// declares only what those flags say was used. It holds a reference to the generator, which must
// outlive it.
class stage_t {
public:
    stage_t(random_t& r, bool vertex) : r_(r), vertex_(vertex) {}

    random_t& r_;
    bool vertex_;
    std::vector<readable_t> inputs;   // what sources may read besides temporaries and constants
    std::vector<writable_t> outputs;  // vertex shader: the varyings' registers
    std::vector<std::string> declarations;
    // Known for every register, defined by the code or not, since a loop over either kind needs
    // the bounds of its counter.
    std::array<loop_counter_t, 4> ints;
    std::array<bool, 4> bools{};
    // Which integer and boolean registers the code defines; the others hold what the API set.
    std::array<bool, 4> ints_defined{}, bools_defined{};
    std::vector<uint32_t> table_defs; // registers of the relative table the code defines
    std::vector<subroutine_t> subroutines;
    bool samplers[3] = {};
    // `killed` also acts as a limit: block() stops choosing a discard once one has been emitted.
    // The vPos and vFace flags decide whether text() declares those registers, so any code that
    // names them without going through source() has to set them itself.
    bool uses_vpos = false, uses_vface = false, uses_relative = false, killed = false;
    bool calls_later_ = false; // subroutines call those whose labels come after theirs
    uint32_t targets = 1, written_targets = 1;
    bool writes_depth = false;

    // ---- operands

    std::string swizzle(uint32_t comps, swizzle_kind kind) {
        // `comps` must have at least one bit set, since every path below except the unswizzled
        // ones indexes this list.
        std::vector<uint32_t> allowed;
        for (uint32_t k = 0; k < 4; ++k)
            if ((comps >> k) & 1)
                allowed.push_back(k);
        // The identity order can only be kept when all four components are readable. For a
        // narrower input the request falls through, and four letters are drawn from the declared
        // components instead.
        if (kind == swizzle_kind::identity && comps == 0xF)
            return "";
        if (kind == swizzle_kind::replicate || (kind == swizzle_kind::any && r_.chance(0.25)))
            return std::string(".") + xyzw[allowed[r_.below(uint32_t(allowed.size()))]];
        if (comps == 0xF && kind == swizzle_kind::any && r_.chance(0.5))
            return "";
        // Letters may repeat: a mask of .xy can give ".yxxy".
        std::string s = ".";
        for (size_t k = 0; k < 4; ++k)
            s += xyzw[allowed[r_.below(uint32_t(allowed.size()))]];
        return s;
    }

    std::string relative_constant(const context_t& c, uint32_t rows) {
        // aL within a loop, else a0 in a vertex shader.
        const bool by_loop = c.loop_counter && (!vertex_ || r_.chance(0.5));
        // A pixel shader has no a0, so outside a loop there is nothing to address by. The empty
        // string tells the caller to choose another operand.
        if (!by_loop && !vertex_)
            return {};
        uses_relative = true;
        if (by_loop) {
            // The base is chosen so that the whole range of aL, and all rows of a matrix, land in
            // the table. With aL from 0 to 12 and 4 rows it lies between 16 and 63 - 12 - 4 + 1 =
            // 48; at 48 the last iteration reads c60 to c63.
            const int base = r_.between(int(table_first) - c.al_low, int(table_last) - c.al_high - int(rows) + 1);
            return "c[aL + " + std::to_string(base) + "]";
        }
        if (rows == 1 && r_.chance(0.15)) {
            // Near the end of the file, so that some addresses fall past it (defined: 0).
            return std::string("c[a0.") + xyzw[r_.below(4)] + " + " + std::to_string(r_.between(253, 255)) + "]";
        }
        // The same fit for a0 from -3 to 3: with one row the base runs from 19 to 60, so the
        // addresses run from c16 to c63. It holds only as long as mova() keeps a0 in that range.
        const int base = r_.between(int(table_first) - a0_low, int(table_last) - a0_high - int(rows) + 1);
        return std::string("c[a0.") + xyzw[r_.below(4)] + " + " + std::to_string(base) + "]";
    }

    // A source: a temporary (not `avoid`), an input, a constant of the file or the code, or a constant
    // addressed relatively.
    std::string source(const context_t& c, ports_t& p, swizzle_kind kind, int avoid = -1) {
        std::string reg;
        uint32_t comps = 0xF;
        // The loop draws again until a register fits. A `continue` after `reg` has been set ends
        // it, because the condition is tested next; a `continue` with `reg` still empty is a
        // rejected roll and counts as an attempt.
        for (int attempt = 0; reg.empty(); ++attempt) {
            if (attempt > 40) {
                // Nothing else fits: a temporary, else the instruction's constant or c0.
                reg = p.temps_ok ? "r" + std::to_string(avoid == 0 ? 1 : 0)
                                 : p.constant.empty() || p.relative ? std::string("c0") : p.constant;
                break;
            }
            const uint32_t roll = r_.below(100);
            if (roll < 45) {
                if (!p.temps_ok)
                    continue;
                int t = int(r_.below(temps));
                if (t == avoid)
                    t = (t + 1) % int(temps);
                reg = "r" + std::to_string(t);
            } else if (roll < 65) {
                if (inputs.empty())
                    continue;
                // An input has already been read, so only that one may be named again, with its
                // own components. If it was a relative read no entry has its name, and the roll is
                // rejected.
                if (!p.input.empty()) {
                    for (const readable_t& in : inputs)
                        if (in.name == p.input) {
                            reg = in.name;
                            comps = in.mask;
                        }
                    continue;
                }
                if (c.loop_counter && p.relative_ok && r_.chance(0.2)) {
                    // An input register at aL (undeclared ones read nothing defined).
                    const int last = vertex_ ? 15 : 9;
                    // The highest address must stay within v0 to v15 in a vertex shader and v0 to
                    // v9 in a pixel shader. In a pixel loop where aL reaches 12, no base can
                    // satisfy that, so the roll is rejected.
                    if (c.al_high > last)
                        continue;
                    reg = p.input = "v[aL + " + std::to_string(r_.between(0, last - c.al_high)) + "]";
                    p.relative = true;
                    continue;
                }
                const readable_t& in = inputs[r_.below(uint32_t(inputs.size()))];
                if (in.name == "vPos")
                    uses_vpos = true;
                if (in.name == "vFace")
                    uses_vface = true;
                reg = p.input = in.name;
                comps = in.mask;
            } else if (roll < 90) {
                if (p.constants_closed)
                    continue;
                if (!p.constant.empty()) {
                    reg = p.constant;
                    continue;
                }
                // Four fifths of these reads come from c0 to c63, the file's constants, and one
                // fifth from the random literals c64 to c69. The helper constants from c70 on are
                // not picked here.
                const uint32_t n = roll < 80 ? r_.below(table_last + 1) : first_def + r_.below(defs);
                reg = p.constant = "c" + std::to_string(n);
            } else {
                if (p.constants_closed || !p.constant.empty() || !p.relative_ok)
                    continue;
                reg = relative_constant(c, 1);
                if (reg.empty())
                    continue;
                p.constant = reg;
                p.relative = true;
            }
        }
        const std::string sw = swizzle(comps, kind);
        if (!p.modifiers_ok || r_.chance(0.7))
            return reg + sw;
        switch (r_.below(3)) {
        case 0:
            return "-" + reg + sw;
        case 1:
            return reg + "_abs" + sw;
        default:
            return "-" + reg + "_abs" + sw;
        }
    }

    // A destination: a temporary, or (vertex shader) an output; `fixed` a mask the instruction needs.
    std::string dest(int& temp, uint32_t fixed = 0, bool outputs_ok = true, const context_t* c = nullptr,
                     ports_t* p = nullptr) {
        // -1 means the result goes to an output. Callers pass the value on as the register
        // source() must avoid, and -1 matches none.
        temp = -1;
        // Keeps o[aL + base] at o1 or above. For aL from 0 to 3 the base runs from 1 to 8,
        // reaching o1 to o11; for aL from 2 to 5 it runs from 0 to 6. When aL spans 0 to 12 no
        // base fits and another kind of destination is used.
        const int lowest = c ? std::max(0, 1 - c->al_low) : 0;
        if (vertex_ && outputs_ok && c && p && c->loop_counter && p->relative_ok &&
            r_.chance(0.2) && lowest <= 11 - c->al_high) {
            // An output register at aL, never the position's (o0).
            const int base = r_.between(lowest, 11 - c->al_high);
            p->relative = true;
            return "o[aL + " + std::to_string(base) + "]" + mask_text(fixed ? fixed : 1 + r_.below(15));
        }
        if (vertex_ && outputs_ok && !outputs.empty() && r_.chance(0.2)) {
            std::vector<writable_t> fit;
            // An instruction with a fixed mask may only use a register in which all those
            // components are declared. Without one any output will do, and the mask is cut down to
            // the declared components below.
            for (const writable_t& o : outputs)
                if (!fixed || (o.mask & fixed) == fixed)
                    fit.push_back(o);
            if (!fit.empty()) {
                const writable_t& o = fit[r_.below(uint32_t(fit.size()))];
                uint32_t mask = fixed ? fixed : o.mask & uint32_t(1 + r_.below(15));
                // The random mask and the declared components may have nothing in common: .x
                // against a register holding .zw leaves 0. The register's whole mask is used then.
                if (!mask)
                    mask = o.mask;
                return "o" + std::to_string(o.reg) + mask_text(mask);
            }
        }
        temp = int(r_.below(temps));
        uint32_t mask = fixed;
        if (!mask)
            mask = r_.chance(0.4) ? 0xF : 1 + r_.below(15);
        return "r" + std::to_string(temp) + mask_text(mask);
    }

    std::string predicate_prefix() {
        std::string p = r_.chance(0.3) ? "(!p0" : "(p0";
        if (r_.chance(0.5))
            p += std::string(".") + xyzw[r_.below(4)];
        return p + ") ";
    }

    std::string modifiers(const ports_t& p) {
        std::string m;
        if (p.modifiers_ok && r_.chance(0.15))
            m += "_sat";
        if (!vertex_ && r_.chance(0.05))
            m += "_pp";
        return m;
    }

    // ---- statements

    void arithmetic(std::vector<std::string>& out, const context_t& c) {
        // A name listed twice is picked twice as often: a vertex shader draws from 28 + 7 names,
        // so add has 2 chances in 35.
        static const char* const common[] = {"mov", "add", "sub", "mul", "mad", "dp3", "dp4", "min", "max", "rcp",
                                             "rsq", "exp", "log", "pow", "frc", "lrp", "abs", "nrm", "crs", "sincos",
                                             "m4x4", "m4x3", "m3x4", "m3x3", "m3x2", "mad", "add", "mul"};
        static const char* const vertex_only[] = {"slt", "sge", "sgn", "lit", "dst", "expp", "logp"};
        static const char* const pixel_only[] = {"cmp", "cmp", "dp2add"};
        const size_t own = vertex_ ? std::size(vertex_only) : std::size(pixel_only);
        const size_t k = r_.below(uint32_t(std::size(common) + own));
        const std::string op = k < std::size(common) ? common[k] : vertex_ ? vertex_only[k - std::size(common)]
                                                                           : pixel_only[k - std::size(common)];
        ports_t p;
        int temp = -1;
        const bool predicated = r_.chance(op == "nrm" ? 0.3 : 0.15);
        const auto prefix = [&] { return predicated ? predicate_prefix() : std::string(); };

        if (op == "sincos") {
            ports_t q;
            // sincos takes its angle between -pi and pi. frc brings the source into [0, 1), and
            // the mad with c70 computes x * 2 pi - pi; 0.75 becomes pi / 2. These two lines are
            // not predicated, so r12 is valid whenever the sincos runs.
            out.push_back(std::string("frc ") + scratch + ".x, " + source(c, q, swizzle_kind::replicate));
            out.push_back(std::string("mad ") + scratch + ".x, " + scratch + ".x, c" + std::to_string(helper) +
                          ".x, -c" + std::to_string(helper) + ".y");
            // sincos writes only the cosine in x and the sine in y, so the mask is .x, .y or .xy.
            const uint32_t mask = 1 + r_.below(3);
            temp = int(r_.below(temps));
            out.push_back(prefix() + "sincos r" + std::to_string(temp) + mask_text(mask) + ", " + scratch + ".x");
            return;
        }
        if (op[0] == 'm' && op.size() == 4 && op[2] == 'x') {
            // The last digit of the name is the number of rows, and each row yields one component
            // of the result: m4x3 has 3 rows and needs the mask .xyz.
            const uint32_t rows = uint32_t(op[3] - '0');
            const uint32_t mask = (1u << rows) - 1;
            std::string matrix;
            int rows_from = -1; // rows in temporaries: the first
            if (r_.chance(0.2)) {
                rows_from = int(r_.below(temps - rows + 1));
                matrix = "r" + std::to_string(rows_from);
            } else if (r_.chance(0.4)) {
                matrix = relative_constant(c, rows);
            }
            if (matrix.empty()) {
                // The rows are consecutive registers and stay within one range: with 4 rows the
                // base is at most c12 in the first range and c60 in the table.
                const uint32_t base = r_.chance(0.5) ? r_.below(16 - rows + 1)
                                                     : table_first + r_.below(table_last - table_first + 2 - rows);
                matrix = "c" + std::to_string(base);
            }
            // Rows in constants use up the instruction's constant reads, so the vector must come
            // from a temporary or an input. Rows held in temporaries leave constants open to it.
            p.constants_closed = rows_from < 0;
            // A macro: its destination is none of its rows.
            std::string d = dest(temp, mask);
            if (rows_from >= 0 && temp >= rows_from && temp < rows_from + int(rows)) {
                // Moves the destination to the register just after the rows. There are at most 4
                // rows among 8 temporaries, so even after wrapping it stays outside them: rows r4
                // to r7 give r0.
                temp = (rows_from + int(rows)) % int(temps);
                d = "r" + std::to_string(temp) + mask_text(mask);
            }
            const std::string s0 = source(c, p, swizzle_kind::any, temp);
            out.push_back(prefix() + op + modifiers(p) + " " + d + ", " + s0 + ", " + matrix);
            return;
        }
        if (op == "rcp" || op == "rsq" || op == "exp" || op == "log" || op == "expp" || op == "logp") {
            const std::string d = dest(temp);
            const std::string s = source(c, p, swizzle_kind::replicate);
            out.push_back(prefix() + op + modifiers(p) + " " + d + ", " + s);
            return;
        }
        if (op == "pow") {
            const std::string d = dest(temp);
            const std::string s0 = source(c, p, swizzle_kind::replicate, temp);
            const std::string s1 = source(c, p, swizzle_kind::replicate, temp);
            out.push_back(prefix() + op + modifiers(p) + " " + d + ", " + s0 + ", " + s1);
            return;
        }
        if (op == "nrm") {
            const uint32_t mask = r_.chance(0.5) ? 0xF : r_.chance(0.5) ? 7 : 1 + r_.below(15);
            const std::string d = dest(temp, mask, false);
            const std::string s = source(c, p, swizzle_kind::any, temp);
            out.push_back(prefix() + op + modifiers(p) + " " + d + ", " + s);
            return;
        }
        if (op == "crs") {
            uint32_t mask = 7;
            if (r_.chance(0.5))
                mask = 1 + r_.below(7);
            const std::string d = dest(temp, mask, false);
            // Clearing this removes negation and absolute value from both sources, and the line
            // below is built without _sat or _pp. The destination mask stays within .xyz, as a
            // cross product has three components.
            p.modifiers_ok = false;
            const std::string s0 = source(c, p, swizzle_kind::identity, temp);
            const std::string s1 = source(c, p, swizzle_kind::identity, temp);
            out.push_back(prefix() + op + " " + d + ", " + s0 + ", " + s1);
            return;
        }
        if (op == "lit" || op == "dst") {
            const std::string d = dest(temp);
            const std::string s0 = source(c, p, swizzle_kind::any, temp);
            out.push_back(prefix() + op + modifiers(p) + " " + d + ", " + s0 +
                          (op == "dst" ? ", " + source(c, p, swizzle_kind::any, temp) : std::string()));
            return;
        }
        if (op == "sgn") {
            // Its two scratch registers, of those no value lives in (written before or not).
            const std::string d = dest(temp);
            // Two different registers of r9 to r11: the second is one or two steps after the
            // first, modulo 3, so from r11 it is r9 or r10. source() cannot pick these, so nothing
            // later depends on what sgn leaves in them.
            const uint32_t first = r_.below(3), second = (first + 1 + r_.below(2)) % 3;
            out.push_back(prefix() + op + modifiers(p) + " " + d + ", " + source(c, p, swizzle_kind::any) + ", r" +
                          std::to_string(9 + first) + ", r" + std::to_string(9 + second));
            return;
        }
        if (op == "dp2add") {
            const std::string d = dest(temp);
            const std::string s0 = source(c, p, swizzle_kind::any), s1 = source(c, p, swizzle_kind::any);
            out.push_back(prefix() + op + modifiers(p) + " " + d + ", " + s0 + ", " + s1 + ", " +
                          source(c, p, swizzle_kind::replicate));
            return;
        }
        // Component by component (lrp is a macro: not its own destination; cmp may be).
        const bool macro = op == "lrp";
        const std::string d = dest(temp, 0, true, &c, &p);
        const size_t sources = op == "mov" || op == "frc" || op == "abs" ? 1
                               : op == "mad" || op == "lrp" || op == "cmp" ? 3
                                                                           : 2;
        std::string line = op + modifiers(p) + " " + d;
        // Makes the second operand of cmp its own destination, so that writing a component too
        // early would change one read later in the same instruction. That needs a temporary
        // destination, hence the test of `temp`.
        const bool into_itself = op == "cmp" && temp >= 0 && r_.chance(0.5);
        for (size_t k = 0; k < sources; ++k)
            line += ", " + (into_itself && k == 1 ? "r" + std::to_string(temp) + swizzle(0xF, swizzle_kind::any)
                                          : source(c, p, swizzle_kind::any, macro ? temp : -1));
        out.push_back(prefix() + line);
    }

    void set_predicate(std::vector<std::string>& out, const context_t& c) {
        static const char* const comparisons[] = {"gt", "lt", "ge", "le", "eq", "ne"};
        // One ports_t for both operands, so two constants in a comparison are the same register,
        // perhaps with different swizzles.
        ports_t p;
        const uint32_t mask = r_.chance(0.5) ? 0xF : 1 + r_.below(15);
        const std::string s0 = source(c, p, swizzle_kind::any), s1 = source(c, p, swizzle_kind::any);
        // Predicated too: its predicate is read whole before any component of p0 is written.
        const std::string prefix = r_.chance(0.3) ? predicate_prefix() : std::string();
        out.push_back(prefix + "setp_" + comparisons[r_.below(6)] + " p0" + mask_text(mask) + ", " + s0 + ", " + s1);
    }

    // if_gt a, b (or break_gt); if p0.x, if !p0.y, if b2 (those of if only).
    std::string condition_line(const char* head, const context_t& c, bool comparison_only = false) {
        static const char* const comparisons[] = {"gt", "lt", "ge", "le", "eq", "ne"};
        // Half the conditions compare two scalars, three in ten test a component of p0 and two in
        // ten a boolean register. The break instruction asks for a comparison only; block() writes
        // the predicate form as breakp.
        const uint32_t kind = comparison_only ? 0 : r_.below(10);
        if (kind < 5) {
            ports_t p;
            const std::string s0 = source(c, p, swizzle_kind::replicate), s1 = source(c, p, swizzle_kind::replicate);
            return std::string(head) + "_" + comparisons[r_.below(6)] + " " + s0 + ", " + s1;
        }
        if (kind < 8)
            return std::string(head) + " " + (r_.chance(0.4) ? "!" : "") + "p0." + xyzw[r_.below(4)];
        return std::string(head) + " b" + std::to_string(r_.below(4));
    }

    // A pixel shader's read of s0 or s1 at coordinates whose derivatives fix its level of detail: u
    // moving 1, 2 or 4 texels of the first level a pixel along x or y of vPos (texld, texldp, texldb
    // with a bias of 1 or 2), or texldd's gradients of 2 or 4 texels along x or y.
    void level_of_detail_read(std::vector<std::string>& out, std::string d = {}) {
        const uint32_t sampler = r_.below(2);
        samplers[sampler] = true;
        const std::string r12 = std::string(scratch), scales = "c" + std::to_string(lod_scales);
        const std::string s = "s" + std::to_string(sampler);
        if (d.empty())
            d = "r" + std::to_string(r_.below(temps));
        // Every component starts at 1/16, so v stays fixed and only u varies below. With movement
        // along a single texture axis, the largest change and the sum over both axes agree, which
        // leaves one possible level of detail.
        out.push_back("mov " + r12 + ", " + scales + ".w");
        static const char* const reads[] = {"texld", "texldp", "texldb", "texldd"};
        const std::string op = reads[r_.below(4)];
        if (op == "texldd") {
            const std::string g = "c" + std::to_string(lod_gradients);
            // The other gradient is all zeros. A gradient of 0.5 in u is 2 texels of the 4-wide
            // texture, which selects level 1, and a gradient of 1 is 4 texels, which selects level
            // 2.
            const std::string gradient = g + (r_.chance(0.5) ? ".xzzz" : ".yzzz"), none = g + ".zzzz";
            const bool along_x = r_.chance(0.5);
            out.push_back("texldd " + d + ", " + r12 + ", " + s + ", " + (along_x ? gradient : none) + ", " +
                          (along_x ? none : gradient));
            return;
        }
        uses_vpos = true;
        // s0 is 4 texels wide (c75.x, .y, .z: 1, 2, 4 a pixel), s1 2 (c75.y, .z: 1, 2).
        const char scale = sampler ? xyzw[1 + r_.below(2)] : xyzw[r_.below(3)];
        out.push_back("mov " + r12 + ".x, " + scales + ".w");
        out.push_back("mad " + r12 + ".x, vPos." + xyzw[r_.below(2)] + ", " + scales + "." + scale + ", " + r12 + ".x");
        const std::string biases = "c" + std::to_string(lod_biases);
        // texldb adds w to the level, and texldp divides the coordinates by w, where 1 leaves them
        // and their derivatives unchanged. texld ignores w, so it keeps the 1/16.
        if (op == "texldb")
            out.push_back("mov " + r12 + ".w, " + biases + "." + xyzw[r_.below(2)]);
        else if (op == "texldp")
            out.push_back("mov " + r12 + ".w, " + biases + ".x");
        out.push_back(op + " " + d + ", " + r12 + ", " + s);
    }

    void texture(std::vector<std::string>& out, const context_t& c) {
        if (!vertex_ && r_.chance(0.3)) {
            level_of_detail_read(out);
            return;
        }
        ports_t p;
        const uint32_t sampler = r_.below(vertex_ ? 2 : 3);
        const bool cube = sampler == cube_sampler[vertex_];
        samplers[sampler] = true;
        std::string coordinates;
        if (r_.chance(0.35)) {
            // At texel centres.
            const uint32_t reg = cube ? centres_cube : sampler == 1 ? centres23 : centres4;
            std::string sw = ".";
            // c73 holds centres for 2 columns in x and y, and for 3 rows in z and w, so the second
            // coordinate must be drawn from z or w and the first from x or y. The other registers
            // can be swizzled freely.
            for (int k = 0; k < 4; ++k)
                sw += reg == centres23 ? xyzw[k == 1 ? 2 + r_.below(2) : r_.below(2)] : xyzw[r_.below(4)];
            coordinates = "c" + std::to_string(reg) + sw;
            // Records the constant as this instruction's one, so a constant drawn for a texldd
            // gradient is the same register.
            p.constant = "c" + std::to_string(reg);
        } else {
            const bool modifiers = p.modifiers_ok;
            p.modifiers_ok = false; // coordinates as they are
            coordinates = source(c, p, swizzle_kind::any);
            p.modifiers_ok = modifiers;
        }
        const int temp = int(r_.below(temps));
        std::string s = "s" + std::to_string(sampler);
        if (!vertex_ && r_.chance(0.2))
            s += swizzle(0xF, swizzle_kind::any);
        // A vertex shader has no neighbouring pixels to take derivatives from, so it names its
        // level in w with texldl.
        if (vertex_) {
            out.push_back("texldl r" + std::to_string(temp) + ", " + coordinates + ", " + s);
            return;
        }
        static const char* const reads[] = {"texld", "texld", "texldp", "texldb", "texldl", "texldd"};
        std::string op = reads[r_.below(6)];
        if (cube && op == "texldp")
            op = "texld"; // a direction is not projected
        std::string line = op + " r" + std::to_string(temp) + ", " + coordinates + ", " + s;
        if (op == "texldd") {
            line += ", " + source(c, p, swizzle_kind::any);
            line += ", " + source(c, p, swizzle_kind::any);
        }
        out.push_back(line);
    }

    void mova(std::vector<std::string>& out, const context_t& c) {
        if (r_.chance(0.5)) {
            const uint32_t mask = 1 + r_.below(15);
            out.push_back("mova a0" + mask_text(mask) + ", c" + std::to_string(r_.below(16)) +
                          swizzle(0xF, swizzle_kind::any));
            return;
        }
        ports_t p;
        // Saturating and multiplying by the 3 in c70.z keeps the address within 0 to 3 whatever
        // the source holds, which the bases chosen in relative_constant() depend on. A source of
        // 0.6 gives 1.8, which mova rounds to 2.
        out.push_back(std::string("mov_sat ") + scratch + ".x, " + source(c, p, swizzle_kind::replicate));
        out.push_back(std::string("mul ") + scratch + ".x, " + scratch + ".x, c" + std::to_string(helper) + ".z");
        out.push_back(std::string("mova a0.") + xyzw[r_.below(4)] + ", " + scratch + ".x");
    }

    void kill(std::vector<std::string>& out, const context_t& c) {
        killed = true;
        if (r_.chance(0.25) && !inputs.empty()) {
            // One component of an input register.
            const readable_t& in = inputs[r_.below(uint32_t(inputs.size()))];
            // vPos and vFace are told apart from v0, v1 and so on by their second letter. When one
            // of them is drawn, the biased form below is used instead.
            if (in.name[0] == 'v' && in.name[1] != 'P' && in.name[1] != 'F') {
                std::vector<uint32_t> comps;
                for (uint32_t k = 0; k < 4; ++k)
                    if ((in.mask >> k) & 1)
                        comps.push_back(k);
                out.push_back("texkill " + in.name + mask_text(1u << comps[r_.below(uint32_t(comps.size()))]));
                return;
            }
        }
        ports_t p;
        // Reserving the constant before the source is drawn keeps the add to one constant
        // register. texkill discards when a selected component is negative, so after adding 1.5
        // only values below -1.5 discard and most pixels survive.
        p.constant = "c" + std::to_string(bias);
        out.push_back(std::string("add ") + scratch + ", " + source(c, p, swizzle_kind::any) + ", c" +
                      std::to_string(bias));
        uint32_t mask = 0xF;
        if (r_.chance(0.6))
            mask = 1 + r_.below(14);
        out.push_back(std::string("texkill ") + scratch + mask_text(mask));
    }

    void output_write(std::vector<std::string>& out, const context_t& c) {
        if (vertex_) {
            arithmetic(out, c); // its destination may be an output
            return;
        }
        if (written_targets == 0)
            return;
        ports_t p;
        out.push_back("mov oC" + std::to_string(r_.below(written_targets)) + ", " + source(c, p, swizzle_kind::any));
    }

    void call(std::vector<std::string>& out, const context_t& c, int from) {
        std::vector<int> callable;
        for (int s = 0; s < int(subroutines.size()); ++s) {
            // No recursion: a subroutine calls those after it or (with the labels in the other order)
            // before it.
            if (from >= 0 && (calls_later_ ? s <= from : s >= from))
                continue;
            const subroutine_t& sub = subroutines[size_t(s)];
            if (sub.loop_counter && !c.loop_counter)
                continue;
            callable.push_back(s);
        }
        // Emitting nothing is allowed: the statement is simply lost from the budget.
        if (callable.empty())
            return;
        const std::string label = "l" + std::to_string(callable[r_.below(uint32_t(callable.size()))]);
        if (r_.chance(0.5)) {
            out.push_back("call " + label);
            return;
        }
        if (r_.chance(0.5))
            out.push_back("callnz " + label + ", b" + std::to_string(r_.below(4)));
        else
            out.push_back("callnz " + label + ", " + (r_.chance(0.4) ? "!" : "") + "p0." + xyzw[r_.below(4)]);
    }

    // A block of about `budget` statements.
    void block(std::vector<std::string>& out, const context_t& c, int budget, int function) {
        // The branches are tried in order, and a roll whose construct is not allowed here moves on
        // to a later one instead of being drawn again. With three ifs open, a roll of 60 opens a
        // loop if one is permitted, otherwise becomes a break inside a loop, otherwise a call.
        while (budget > 0) {
            const uint32_t roll = r_.below(100);
            --budget;
            if (roll < 52) {
                arithmetic(out, c);
            } else if (roll < 58) {
                set_predicate(out, c);
            } else if (roll < 65 && c.ifs < 3 && budget >= 2) {
                out.push_back(condition_line("if", c));
                context_t inner = c;
                ++inner.ifs;
                // The nested block gets at most half of what is left, which is then taken off:
                // with 9 left it gets 1 to 4. The else part below may take more than remains; a
                // negative budget just ends the loop.
                const int part = 1 + int(r_.below(uint32_t(std::max(1, budget / 2))));
                block(out, inner, part, function);
                budget -= part;
                if (r_.chance(0.5)) {
                    out.push_back("else");
                    const int other = 1 + int(r_.below(3));
                    block(out, inner, other, function);
                    budget -= other;
                }
                out.push_back("endif");
            } else if (roll < 73 && c.loops < (c.main ? 2 : 1) && budget >= 2) {
                const bool loop = r_.chance(0.6);
                const uint32_t i = r_.below(4);
                context_t inner = c;
                ++inner.loops;
                // Set only on the copy for the loop's body. A subroutine starts with it false, so
                // it cannot break out of a loop its caller opened.
                inner.breakable = true;
                if (loop) {
                    out.push_back("loop aL, i" + std::to_string(i));
                    inner.loop_counter = true;
                    // Inside nested loops aL is the innermost loop's counter, so its bounds
                    // replace the outer ones. A rep has no counter and leaves aL and its bounds as
                    // they were.
                    inner.al_low = ints[i].low();
                    inner.al_high = ints[i].high();
                } else {
                    out.push_back("rep i" + std::to_string(i));
                }
                const int part = 1 + int(r_.below(uint32_t(std::max(1, budget / 2))));
                block(out, inner, part, function);
                budget -= part;
                out.push_back(loop ? "endloop" : "endrep");
            } else if (roll < 77 && c.breakable) {
                if (r_.chance(0.3)) {
                    out.push_back(condition_line("if", c));
                    out.push_back("break");
                    out.push_back("endif");
                } else if (r_.chance(0.5)) {
                    out.push_back("breakp " + std::string(r_.chance(0.4) ? "!" : "") + "p0." + xyzw[r_.below(4)]);
                } else {
                    out.push_back(condition_line("break", c, true));
                }
            } else if (roll < 82 || (!c.main && roll >= 95)) { // subroutines call more often
                call(out, c, function);
            } else if (roll < 85 && vertex_) {
                mova(out, c);
            } else if (roll < 89) {
                texture(out, c);
            } else if (roll < 92 && !vertex_) {
                ports_t p;
                int temp = -1;
                const std::string d = dest(temp);
                // Mostly of an input (interpolated, vPos): what is affine over the triangle has a
                // derivative the platform defines.
                std::string s;
                if (!inputs.empty() && r_.chance(0.7)) {
                    const readable_t& in = inputs[r_.below(uint32_t(inputs.size()))];
                    if (in.name != "vFace") {
                        // This input is named without going through source(), so its use has to be
                        // noted here or vPos would be left undeclared.
                        uses_vpos = uses_vpos || in.name == "vPos";
                        s = in.name + swizzle(in.mask, swizzle_kind::any);
                    }
                }
                if (s.empty())
                    s = source(c, p, swizzle_kind::any);
                out.push_back((r_.chance(0.5) ? "dsx " : "dsy ") + d + ", " + s);
            } else if (roll < 93 && !vertex_ && !killed && r_.chance(0.5)) {
                kill(out, c);
            } else {
                output_write(out, c);
            }
        }
    }

    // The integer and boolean registers: some defined by the code, the others the API's.
    void integer_constants(const api_registers_t& api) {
        for (size_t k = 0; k < ints.size(); ++k) {
            loop_counter_t& l = ints[k];
            ints_defined[k] = !r_.chance(0.3);
            if (!ints_defined[k]) {
                // These bounds come from the values the API sets, so the address bases fit the
                // counter the loop will really have.
                l = {api.integers[k][0], api.integers[k][1], api.integers[k][2]};
                continue;
            }
            l.count = r_.chance(0.05) ? 0 : r_.between(1, 4);
            l.step = r_.between(-2, 2);
            // The distance aL travels from the first iteration to the last; a count of 0 is
            // treated as 1, giving 0. The start is then limited so both ends stay within 0 to 12:
            // 4 iterations of step -2 travel -6, so the start lies between 6 and 12.
            const int spread = l.step * (std::max(l.count, 1) - 1);
            l.start = r_.between(al_low - std::min(0, spread), al_high - std::max(0, spread));
        }
        for (size_t k = 0; k < bools.size(); ++k) {
            bools_defined[k] = !r_.chance(0.3);
            bools[k] = bools_defined[k] ? r_.chance(0.5) : api.booleans[k];
        }
        if (r_.chance(0.5))
            for (int k = 0; k < 4; ++k)
                table_defs.push_back(table_first + r_.below(table_last - table_first + 1));
    }

    std::vector<std::string> definitions() {
        std::vector<std::string> d;
        for (uint32_t k = 0; k < defs; ++k) {
            std::string line = "def c" + std::to_string(first_def + k);
            // Sixteenths between -2 and 2 are exact in a float, so neither printing nor parsing
            // rounds them.
            for (int j = 0; j < 4; ++j)
                line += ", " + number(double(r_.between(-32, 32)) / 16);
            d.push_back(line);
        }
        d.push_back("def c" + std::to_string(helper) + ", " + number(double(6.28318548f)) + ", " +
                    number(double(3.14159274f)) + ", 3, 0.5");
        d.push_back("def c" + std::to_string(bias) + ", 1.5, 1.5, 1.5, 1.5");
        d.push_back("def c" + std::to_string(centres4) + ", 0.375, 0.625, 0.125, 0.875");
        // 1/6 and 5/6 are rounded to float before printing, so the literal read back is that same
        // float.
        d.push_back("def c" + std::to_string(centres23) + ", 0.25, 0.75, " + number(double(1.0f / 6)) + ", " +
                    number(double(5.0f / 6)));
        d.push_back("def c" + std::to_string(centres_cube) + ", 1, -1, 0.5, -0.5");
        d.push_back("def c" + std::to_string(lod_scales) + ", 0.25, 0.5, 1, 0.0625");
        d.push_back("def c" + std::to_string(lod_biases) + ", 1, 2, 0, 0");
        d.push_back("def c" + std::to_string(lod_gradients) + ", 0.5, 1, 0, 0");
        // These literals replace table entries for this program, in direct reads and in those
        // addressed by a0 or aL.
        for (uint32_t reg : table_defs) {
            std::string line = "def c" + std::to_string(reg);
            for (int j = 0; j < 4; ++j)
                line += ", " + number(double(r_.between(-32, 32)) / 16);
            d.push_back(line);
        }
        for (size_t k = 0; k < ints.size(); ++k)
            if (ints_defined[k])
                d.push_back("defi i" + std::to_string(k) + ", " + std::to_string(ints[k].count) + ", " +
                            std::to_string(ints[k].start) + ", " + std::to_string(ints[k].step) + ", 0");
        for (size_t k = 0; k < bools.size(); ++k)
            if (bools_defined[k])
                d.push_back("defb b" + std::to_string(k) + ", " + (bools[k] ? "true" : "false"));
        return d;
    }

    std::vector<std::string> constant_table() {
        if (r_.chance(0.3))
            return {};
        std::vector<std::string> t = {"// Parameters:", "//   float4 k[16];", "//   float4 table[48];"};
        // Depends on the samplers marked while the code was emitted. The two arrays together name
        // c0 to c63, the range that source() and relative_constant() treat as the file's
        // constants.
        for (uint32_t s = 0; s < 3; ++s)
            if (samplers[s])
                t.push_back(std::string(s == cube_sampler[vertex_] ? "//   samplerCUBE t" : "//   sampler2D t") +
                            std::to_string(s) + ";");
        t.insert(t.end(), {"// Registers:", "//   Name  Reg   Size", "//   ----- ----- ----", "//   k     c0    16",
                           "//   table c16   48"});
        for (uint32_t s = 0; s < 3; ++s)
            if (samplers[s])
                t.push_back("//   t" + std::to_string(s) + "    s" + std::to_string(s) + "    1");
        return t;
    }

    // Main and the subroutines after it.
    std::vector<std::string> functions(const std::vector<std::string>& start, const std::vector<std::string>& end) {
        const uint32_t count = r_.chance(0.4) ? 0 : 1 + r_.below(3);
        // The subroutines and their aL flags must be settled before main's body is generated,
        // because call() consults them. Their own bodies can follow, as a label may be called
        // before it appears.
        subroutines.resize(count);
        calls_later_ = r_.chance(0.5);
        for (subroutine_t& s : subroutines)
            s.loop_counter = r_.chance(0.25);
        std::vector<std::string> body = start;
        context_t main;
        block(body, main, 10 + int(r_.below(20)), -1);
        body.insert(body.end(), end.begin(), end.end());
        if (!subroutines.empty() || r_.chance(0.3))
            body.push_back("ret");
        // Nothing reaches this second ret, since the one before it has already ended main.
        if (!subroutines.empty() && r_.chance(0.2))
            body.push_back("ret");
        for (size_t s = 0; s < subroutines.size(); ++s) {
            context_t c;
            c.main = false;
            c.loop_counter = subroutines[s].loop_counter;
            // The callers' loops are not known here, so the widest range any of them may have is
            // assumed; a base that fits 0 to 12 fits every narrower loop.
            c.al_low = al_low;
            c.al_high = al_high;
            body.push_back("label l" + std::to_string(s));
            block(body, c, 2 + int(r_.below(6)), int(s));
            body.push_back("ret");
        }
        return body;
    }

    std::string text(const std::vector<std::string>& code) {
        std::vector<std::string> lines = {vertex_ ? "vs_3_0" : "ps_3_0"};
        const std::vector<std::string> table = constant_table();
        lines.insert(lines.end(), table.begin(), table.end());
        lines.insert(lines.end(), declarations.begin(), declarations.end());
        for (uint32_t s = 0; s < 3; ++s)
            if (samplers[s])
                lines.push_back((s == cube_sampler[vertex_] ? "dcl_cube s" : "dcl_2d s") + std::to_string(s));
        if (uses_vpos)
            lines.push_back("dcl vPos.xy");
        if (uses_vface)
            lines.push_back("dcl vFace");
        // Drawn only now, after the code: the values of the literals have no influence on which
        // statements were chosen, only on what they compute.
        const std::vector<std::string> d = definitions();
        lines.insert(lines.end(), d.begin(), d.end());
        lines.insert(lines.end(), code.begin(), code.end());
        std::string out;
        for (const std::string& l : lines)
            out += l + "\n";
        return out;
    }
};

// Index 0 is left out: usage 10 gives "dcl_color" for index 0 and "dcl_color1" for index 1.
std::string declaration(const char* head, uint32_t usage, uint32_t index) {
    return std::string(head) + usage_names[usage] + (index ? std::to_string(index) : std::string());
}

// The varyings: semantics, components, and their registers in each stage.
std::vector<varying_plan_t> plan_varyings(random_t& r) {
    std::vector<std::pair<uint32_t, uint32_t>> pool;
    for (uint32_t i = 0; i < 8; ++i)
        pool.push_back({5, i});
    pool.insert(pool.end(), {{10, 0}, {10, 1}, {3, 0}, {6, 0}, {7, 0}, {11, 0}});
    // Semantics are taken in shuffled order and each at most once, so no two varyings of a plan
    // share one.
    std::shuffle(pool.begin(), pool.end(), r.engine);
    const uint32_t count = 2 + r.below(5);
    std::vector<varying_plan_t> plan;
    // Registers: one a varying, or (packed) several sharing one, each in its own components.
    std::vector<uint32_t> vs_regs = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, ps_regs = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::shuffle(vs_regs.begin(), vs_regs.end(), r.engine);
    std::shuffle(ps_regs.begin(), ps_regs.end(), r.engine);
    size_t next = 0, used = 0;
    while (plan.size() < count && next < pool.size() && used < ps_regs.size()) {
        const bool pack = r.chance(0.5);
        uint32_t first = 0;
        while (first < 4 && plan.size() < count && next < pool.size()) {
            varying_plan_t v;
            v.usage = pool[next].first;
            v.index = pool[next].second;
            ++next;
            v.first = first;
            // A packed varying takes at most the components still free. Counts of 2, 1 and 1 in
            // turn give .xy, .z and .w of one register.
            v.count = pack ? 1 + r.below(4 - first) : 1 + r.below(4);
            if (!pack && r.chance(0.5))
                v.count = 4;
            // `used` does not change within a pack, so varyings that share a register in one stage
            // share one in the other too, in the same components.
            v.vs_reg = int(vs_regs[used]);
            v.ps_reg = int(ps_regs[used]);
            plan.push_back(v);
            first += v.count;
            if (!pack)
                break;
        }
        ++used;
    }
    return plan;
}

} // namespace

program_pair_t generate_programs(uint64_t seed) {
    random_t r{std::mt19937_64(seed)};
    program_pair_t pair;
    const std::vector<varying_plan_t> varyings = plan_varyings(r);
    pair.flat = r.chance(0.2);

    // ---- the vertex shader
    stage_t vs(r, true);
    // Passing the same seed makes these the API values that belong to this program pair.
    vs.integer_constants(api_registers(seed, true));
    std::vector<uint32_t> v_regs(16);
    for (uint32_t k = 0; k < 16; ++k)
        v_regs[k] = k;
    std::shuffle(v_regs.begin(), v_regs.end(), r.engine);
    const uint32_t position_in = v_regs[0];
    vs.declarations.push_back("dcl_position v" + std::to_string(position_in));
    {
        // Some of the vertex's other elements: texture coordinates 0-3, normal, colours, blend weights.
        const std::pair<uint32_t, uint32_t> elements[] = {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {3, 0}, {10, 0}, {10, 1}, {1, 0}};
        uint32_t reg = 1;
        for (const auto& e : elements) {
            if (!r.chance(0.4))
                continue;
            const uint32_t mask = r.chance(0.8) ? 0xF : (1u << (1 + r.below(3))) - 1;
            // Input numbers are handed out from a shuffled list after the position's, so no two
            // elements share a register. The narrow masks are .x, .xy or .xyz.
            const std::string name = "v" + std::to_string(v_regs[reg++]);
            vs.declarations.push_back(declaration("dcl_", e.first, e.second) + " " + name + mask_text(mask));
            vs.inputs.push_back({name, mask});
        }
        vs.inputs.push_back({"v" + std::to_string(position_in), 0xF});
    }
    const uint32_t position_out = 0;
    vs.declarations.push_back("dcl_position o" + std::to_string(position_out));
    // Registers of the varyings, with their components.
    std::vector<writable_t> vs_regs;
    for (const varying_plan_t& v : varyings) {
        vs.declarations.push_back(declaration("dcl_", v.usage, v.index) + " o" + std::to_string(v.vs_reg) +
                                  mask_text(v.mask()));
        // Packed varyings are declared one by one but written as one register, so their components
        // are merged: .xy and .z give one entry of .xyz.
        auto it = std::find_if(vs_regs.begin(), vs_regs.end(), [&](const writable_t& w) { return w.reg == uint32_t(v.vs_reg); });
        if (it == vs_regs.end())
            vs_regs.push_back({uint32_t(v.vs_reg), v.mask()});
        else
            it->mask |= v.mask();
    }
    vs.outputs = vs_regs;
    std::vector<std::string> start, end;
    {
        context_t c;
        // The only write of the position. o0 is not in the list of outputs and relative
        // destinations start at o1, so no random statement can move the vertex.
        start.push_back("mov o" + std::to_string(position_out) + ", v" + std::to_string(position_in));
        for (uint32_t t = 0; t < temps; ++t) {
            ports_t p;
            // a0 has no value until the mova further down, so relative reads must stay off up to
            // there. Temporaries are off as well while they are being filled, since r3 could
            // otherwise read r5 before it is written.
            p.relative_ok = false;
            p.temps_ok = false;
            start.push_back("mov r" + std::to_string(t) + ", " + vs.source(c, p, swizzle_kind::any));
        }
        for (const writable_t& o : vs_regs) {
            ports_t p;
            // The temporaries all hold values by now and may be read; a0 still may not. Each
            // declared output component gets a value here, so it is written even if the random
            // code never touches it.
            p.relative_ok = false;
            start.push_back("mov o" + std::to_string(o.reg) + mask_text(o.mask) + ", " +
                            vs.source(c, p, swizzle_kind::any));
        }
        if (r.chance(0.5)) // sgn's scratch registers, written before or not
            for (int s = 9; s < 12; ++s)
                start.push_back("mov r" + std::to_string(s) + ", c0");
        start.push_back("mova a0, c" + std::to_string(r.below(16)));
        ports_t p;
        // p0 needs a value before the random part, where any instruction may be predicated on it.
        start.push_back("setp_ge p0, " + vs.source(c, p, swizzle_kind::any) + ", " + vs.source(c, p, swizzle_kind::any));
        // The last values go out.
        for (const writable_t& o : vs_regs) {
            if (!r.chance(0.7))
                continue;
            // Some of the outputs are written again after the random code, so that its results
            // reach the pixel shader. An empty mask falls back to the register's full one below.
            const uint32_t mask = o.mask & uint32_t(1 + r.below(15));
            // lit among them: what it computes reaches a pixel shader's inputs as it is.
            static const char* const ops[] = {"mov", "add", "mul", "mad", "dp4", "max", "lit"};
            const std::string op = ops[r.below(7)];
            ports_t q;
            const size_t n = op == "mov" || op == "lit" ? 1 : op == "mad" ? 3 : 2;
            std::string line = op + " o" + std::to_string(o.reg) + mask_text(mask ? mask : o.mask);
            for (size_t k = 0; k < n; ++k)
                line += ", " + vs.source(c, q, swizzle_kind::any);
            end.push_back(line);
        }
    }
    // The argument is evaluated before text() runs, so all use flags are set when the declarations
    // are written.
    pair.vs = vs.text(vs.functions(start, end));

    // ---- the pixel shader
    stage_t ps(r, false);
    ps.integer_constants(api_registers(seed, false));
    pair.targets = 1 + r.below(4);
    ps.written_targets = pair.targets;
    // With more than one target, the last is sometimes left unwritten: with 3 targets the shader
    // then writes oC0 and oC1 only.
    if (pair.targets > 1 && r.chance(0.25))
        ps.written_targets = pair.targets - 1;
    std::vector<readable_t> varying_inputs;
    for (const varying_plan_t& v : varyings) {
        if (r.chance(0.15))
            continue; // read by none
        std::string head = declaration("dcl_", v.usage, v.index);
        if (r.chance(0.1))
            head += "_centroid";
        else if (r.chance(0.05))
            head += "_pp";
        const std::string name = "v" + std::to_string(v.ps_reg);
        ps.declarations.push_back(head + " " + name + mask_text(v.mask()));
        auto it = std::find_if(varying_inputs.begin(), varying_inputs.end(), [&](const readable_t& x) { return x.name == name; });
        if (it == varying_inputs.end())
            varying_inputs.push_back({name, v.mask()});
        else
            it->mask |= v.mask();
    }
    if (r.chance(0.2)) {
        // TEXCOORD9 is no varying's.
        uint32_t reg = 0;
        // Finds the lowest register that no declared varying occupies. The planned texcoord
        // indices stop at 7, so nothing in the vertex shader writes index 9.
        while (std::any_of(varying_inputs.begin(), varying_inputs.end(),
                           [&](const readable_t& x) { return x.name == "v" + std::to_string(reg); }))
            ++reg;
        if (reg < 10) {
            ps.declarations.push_back("dcl_texcoord9 v" + std::to_string(reg));
            varying_inputs.push_back({"v" + std::to_string(reg), 0xF});
        }
    }
    ps.inputs = varying_inputs;
    // Listed only as something that may be read; the declaration appears only if a statement does
    // read it. The mask of 3 matches the .xy that text() declares.
    if (r.chance(0.3))
        ps.inputs.push_back({"vPos", 3});
    if (r.chance(0.2))
        ps.inputs.push_back({"vFace", 1});
    start.clear();
    end.clear();
    const bool pass_through = !varying_inputs.empty() && r.chance(0.25);
    {
        context_t c;
        for (uint32_t t = 0; t < temps; ++t) {
            ports_t p;
            p.relative_ok = false;
            p.temps_ok = false;
            start.push_back("mov r" + std::to_string(t) + ", " + ps.source(c, p, swizzle_kind::any));
        }
        ports_t p;
        start.push_back("setp_ge p0, " + ps.source(c, p, swizzle_kind::any) + ", " + ps.source(c, p, swizzle_kind::any));
        for (uint32_t n = 0; n < ps.written_targets; ++n) {
            if (pass_through) {
                // The varyings as they arrive, for the vertex shader's sake.
                end.push_back("mov r" + std::to_string(n) + ", c" + std::to_string(first_def + n));
                for (int k = 0; k < 2; ++k) {
                    const readable_t& in = varying_inputs[r.below(uint32_t(varying_inputs.size()))];
                    end.push_back("mov r" + std::to_string(n) + mask_text(in.mask) + ", " + in.name);
                }
                end.push_back("mov oC" + std::to_string(n) + ", r" + std::to_string(n));
                continue;
            }
            if (r.chance(0.2)) {
                // A read whose level of detail the derivatives fix, as it is.
                ps.level_of_detail_read(end, "r8");
                end.push_back("mov oC" + std::to_string(n) + ", r8");
                continue;
            }
            if (r.chance(0.5)) {
                // Two temporaries' values in one colour, so more of what the program computes is seen.
                end.push_back("add r8, r" + std::to_string(r.below(temps)) + ps.swizzle(0xF, swizzle_kind::any) + ", r" +
                              std::to_string(r.below(temps)) + ps.swizzle(0xF, swizzle_kind::any));
                end.push_back("mov oC" + std::to_string(n) + ", r8");
                continue;
            }
            end.push_back("mov oC" + std::to_string(n) + ", r" + std::to_string(r.below(temps)) +
                          ps.swizzle(0xF, swizzle_kind::any));
        }
        if (r.chance(0.1)) {
            ps.writes_depth = true;
            ports_t q;
            // frc keeps the depth within [0, 1) whatever the source holds.
            end.push_back(std::string("frc ") + scratch + ".x, " + ps.source(c, q, swizzle_kind::replicate));
            end.push_back(std::string("mov oDepth, ") + scratch + ".x");
        }
    }
    pair.ps = ps.text(ps.functions(start, end));
    return pair;
}

} // namespace sm3_oracle
