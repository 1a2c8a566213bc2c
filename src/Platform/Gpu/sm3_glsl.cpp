/*
 * Writes a decoded and analysed shader as GLSL 3.30 text. write_glsl makes a writer_t, whose
 * text() first writes main and the subroutines into `body` and then the declarations into a
 * separate head, because the body's instructions record which helpers, texture reads and chunks
 * they used. instruction() either writes flow control straight into the body or builds an
 * expression in `value` and lets write() fit it to the destination's mask, modifiers and
 * predicate. Registers become globals of the text, so subroutines share them without parameters.
 * write_glsl then lists the attributes, samplers, varyings and literals the backend has to match.
 */
#include "Platform/Gpu/sm3_glsl.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Gpu/gl_conventions.h"
#include "Platform/Gpu/gl_varyings.h"
#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/sm3_print.h"

namespace platform::sm3 {
namespace {

// Indexed by component, 0 for x to 3 for w. The type tables that follow are indexed by a count of
// components, with an empty name at 0.
const char letters[] = "xyzw";
const char* const float_types[] = {"", "float", "vec2", "vec3", "vec4"};
const char* const int_types[] = {"", "int", "ivec2", "ivec3", "ivec4"};
const char* const bool_types[] = {"", "bool", "bvec2", "bvec3", "bvec4"};

// GLSL functions the text defines only when an instruction needs them.
namespace helper {
// Bits collected in writer_t::helpers while the body is written. An instruction that calls one of
// these functions must set its bit, or the text calls a function it does not define.
constexpr uint32_t rcp = 2, rsq = 4, log = 8, lit = 16, mova = 32, constant = 64, input = 128, pow = 256, nrm = 512;
}

// A 2D sampler's reads, each through a function of its own: a texture of a depth format that compares
// is read through a shadow sampler (the backend declares the sampler so), which takes the coordinate's
// z as the depth compared.
namespace read_2d {
// Bits collected in writer_t::reads_2d by sample(), one for each pair of functions in the table
// that follows.
constexpr uint32_t plain = 1, bias = 2, proj = 4, lod = 8, grad = 16;
}

// Each read of a 2D sampler for either kind of sampler: a colour, or the comparison in every component.
const struct {
    // Both overloads go into the text together, and GLSL picks one by the type the sampler is
    // declared with. The calls in the body therefore read the same for colour and depth textures.
    uint32_t read;
    const char* text;
} read_2d_functions[] = {
    {read_2d::plain, "vec4 kd_tex2d(sampler2D s, vec3 c) { return texture(s, c.xy); }\n"
                     "vec4 kd_tex2d(sampler2DShadow s, vec3 c) { return vec4(texture(s, c)); }\n"},
    {read_2d::bias, "vec4 kd_tex2d(sampler2D s, vec3 c, float b) { return texture(s, c.xy, b); }\n"
                    "vec4 kd_tex2d(sampler2DShadow s, vec3 c, float b) { return vec4(texture(s, c, b)); }\n"},
    {read_2d::proj, "vec4 kd_tex2dproj(sampler2D s, vec4 c) { return textureProj(s, c); }\n"
                    "vec4 kd_tex2dproj(sampler2DShadow s, vec4 c) { return vec4(textureProj(s, c)); }\n"},
    {read_2d::lod, "vec4 kd_tex2dlod(sampler2D s, vec3 c, float l) { return textureLod(s, c.xy, l); }\n"
                   "vec4 kd_tex2dlod(sampler2DShadow s, vec3 c, float l) { return vec4(textureLod(s, c, l)); }\n"},
    {read_2d::grad,
     "vec4 kd_tex2dgrad(sampler2D s, vec3 c, vec2 x, vec2 y) { return textureGrad(s, c.xy, x, y); }\n"
     "vec4 kd_tex2dgrad(sampler2DShadow s, vec3 c, vec2 x, vec2 y) { return vec4(textureGrad(s, c, x, y)); }\n"},
};

void append_number(std::string& to, int64_t n) {
    // to_chars writes no terminator, so the text is appended up to its end pointer. The longest
    // 64-bit number takes 20 characters.
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, n);
    to.append(text, r.ptr);
}

// A float as GLSL reads it back to the same bits: the shortest decimal that does, else (infinities and
// NaNs) its bits, which a constant expression cannot give everywhere: false then.
bool append_float(std::string& to, uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    char text[40];
    // Nine significant digits are enough to bring any finite float back, so the loop ends with a
    // match at the latest there. 16777216 fails with 6 and 7 digits (1.67772e+07, 1.677722e+07)
    // and passes with 8.
    if (std::isfinite(f))
        for (int digits = 6; digits <= 9; ++digits) {
            std::snprintf(text, sizeof text, "%.*g", digits, double(f));
            // The text is read both straight to float and through double, since a reader may do
            // either and rounding twice can give another neighbour. Comparing bytes and not values
            // also keeps the sign of -0.
            const float single = std::strtof(text, nullptr);
            const float twice = float(std::strtod(text, nullptr));
            if (std::memcmp(&single, &f, 4) != 0 || std::memcmp(&twice, &f, 4) != 0)
                continue;
            to += text;
            // "1" would be an integer in GLSL, so it becomes "1.0"; "1e+10" is a float already.
            if (!std::strpbrk(text, ".e"))
                to += ".0";
            return true;
        }
    std::snprintf(text, sizeof text, "uintBitsToFloat(0x%08Xu)", bits);
    to += text;
    return false;
}

// Lowest component first: mask 0xA gives "yw".
void append_letters(std::string& to, uint32_t mask) {
    for (uint32_t c = 0; c < 4; ++c)
        if (mask >> c & 1)
            to += letters[c];
}

std::string varying_name(uint32_t usage, uint32_t index) { return gl_varying_name(usage, index); }

// The varying's components in their register's: the k-th component the mask names is the varying's k-th.
uint32_t position_in_mask(uint32_t mask, uint32_t component) {
    // Counts the mask's components below this one. With mask 0xC (z and w), w gives popcount(0xC &
    // 7) = 1, so it is the varying's y, and z gives 0, its x.
    return uint32_t(std::popcount(mask & ((1u << component) - 1)));
}

// What `value` holds when write() gets it: masked has as many components as the destination
// writes, scalar has one to be repeated, vector has four from which the mask picks.
enum class shape { masked, scalar, vector };

// A comparison's operator and its component-wise function, by its number (gt 1 .. le 6).
struct comparison_t {
    // The operator carries its own spaces, while the function name ends in an open bracket that
    // the caller has to close.
    const char* scalar;
    const char* vector;
};
// Entry 0 also serves numbers beyond le, so a control outside the table reads as "<=" and the
// index stays in range.
const comparison_t comparisons[] = {{" <= ", "lessThanEqual("}, {" > ", "greaterThan("},   {" == ", "equal("},
                                    {" >= ", "greaterThanEqual("}, {" < ", "lessThan("}, {" != ", "notEqual("},
                                    {" <= ", "lessThanEqual("}};
const char* comparison(uint32_t c) { return comparisons[c <= cmp::le ? c : 0].scalar; }
const char* vector_comparison(uint32_t c) { return comparisons[c <= cmp::le ? c : 0].vector; }

// Holds the text in progress for one shader; text() is meant to run once for each writer. It keeps
// references to the program and the analysis, which must outlive it.
struct writer_t {
    const program_t& p;
    const analysis_t& a;
    const bool vertex;
    // Part of each uniform's and sampler's name, so that the two stages have separate files
    // (kd_vs_c, kd_ps_c) when they are linked into one GL program, where equal names would be one
    // uniform.
    const char* const stage;
    uint32_t reads_2d = 0; // read_2d's functions the text calls
    std::string body;   // the functions' text
    std::string value;  // the instruction's value
    std::string sized;  // the value as many components as the destination takes
    uint32_t helpers = 0;
    bool chunked = false; // stretches written in chunks (function())
    // Starts at 1 because text() writes the braces of each function itself. It affects indentation
    // alone.
    uint32_t depth = 1;
    // How many loops enclose the current instruction. It numbers their variables (kd_n1, kd_n2),
    // so an inner loop does not hide its outer loop's counter; rep and loop raise it, their ends
    // lower it.
    uint32_t loops = 0;

    writer_t(const program_t& program, const analysis_t& analysis)
        : p(program), a(analysis), vertex(analysis.vertex), stage(analysis.vertex ? "vs" : "ps") {}

    void indent() { body.append(size_t(depth) * 4, ' '); }

    uint32_t constant_file() const {
        return vertex ? gpu_vertex_shader_float_registers : gpu_pixel_shader_float_registers;
    }
    uint32_t input_file() const { return vertex ? vertex_inputs : pixel_inputs; }

    // ---- operands

    void address(std::string& to, const operand_t& o) {
        // Gives the index expression, such as "aL" or "a0.y + 4"; an offset of 0 is left out. It
        // has no bounds of its own: the kd_c and kd_input functions and write()'s guard supply
        // them.
        if (o.address_type == reg::loop) {
            to += "aL";
        } else {
            to += "a0.";
            to += letters[o.address_component & 3];
        }
        if (o.number) {
            to += " + ";
            append_number(to, o.number);
        }
    }

    // The register as a vec4.
    void reg(std::string& to, const operand_t& o) {
        // The text is a vec4 for every register type, so that source() can put a swizzle after it
        // without knowing the type. Types not listed are written as the predicate p0.
        switch (o.type) {
        case reg::temp:
            to += 'r';
            append_number(to, o.number);
            break;
        case reg::input:
            // An index known only at run time goes through a function that gives 0 outside the
            // array; a fixed number indexes it directly.
            if (o.relative) {
                helpers |= helper::input;
                to += "kd_input(";
                address(to, o);
                to += ')';
            } else {
                to += "v[";
                append_number(to, o.number);
                to += ']';
            }
            break;
        case reg::constant:
            if (o.relative) {
                helpers |= helper::constant;
                to += "kd_c(";
                address(to, o);
                // A register set by a def is read by its own name, c5 for instance, and not from
                // the uniform array. A relative read cannot tell the two apart, which is why
                // write_glsl also hands such literals to the backend.
                to += ')';
            } else if (float_literal(a, o.number)) {
                to += 'c';
                append_number(to, o.number);
            } else {
                to += "kd_";
                to += stage;
                to += "_c[";
                append_number(to, o.number);
                to += ']';
            }
            break;
        // The integer vector is converted to floats component by component; a boolean, below,
        // becomes 1.0 or 0.0 in all four.
        case reg::const_int:
            to += "vec4(";
            int_register(to, o.number);
            to += ')';
            break;
        case reg::const_bool:
            to += "vec4(";
            bool_register(to, o.number);
            to += ')';
            break;
        case reg::loop:
            to += "vec4(aL)";
            break;
        case reg::address:
            to += "vec4(a0)";
            break;
        case reg::misc:
            if (o.number == 0) {
                to += gl_vpos_glsl;
            } else {
                // gl_vface_glsl directly follows "vec4", so it has to bring its own brackets to
                // make a constructor call.
                to += "vec4";
                to += gl_vface_glsl;
            }
            break;
        default:
            to += "vec4(p0)";
            break;
        }
    }

    // The source's components at the positions `positions` names, as a value of that many components,
    // its modifier applied.
    void source(std::string& to, const operand_t& o, uint32_t positions) {
        // The two combine as "-abs(r1.xy)": abs is applied first and then the sign. Other
        // modifiers, the boolean not among them, are ignored here; condition() and predicate()
        // deal with that one.
        const bool negate = o.modifiers == srcmod::negate || o.modifiers == srcmod::abs_negate;
        const bool abs = o.modifiers == srcmod::abs || o.modifiers == srcmod::abs_negate;
        if (negate)
            to += '-';
        if (abs)
            to += "abs(";
        reg(to, o);
        // The swizzle is applied per position: with .yzxw and positions x and z (0x5) the suffix
        // is ".yx". It is left out when all four are read in their own order, and one position
        // alone yields a float.
        if (positions != 0xF || o.swizzle != identity_swizzle) {
            to += '.';
            for (uint32_t c = 0; c < 4; ++c)
                if (positions >> c & 1)
                    to += letters[o.component(c)];
        }
        if (abs)
            to += ')';
    }

    // An integer or boolean register: its defi or defb literal, else the device's file.
    void int_register(std::string& to, uint32_t n) {
        // The name i3 or b3 exists in the text only if the register is both defined by a literal
        // and read, as text() declares them; all other registers come from the stage's uniform
        // array.
        if (a.int_registers_defined >> n & 1) {
            to += 'i';
        } else {
            to += "kd_";
            to += stage;
            to += "_i[";
            append_number(to, n);
            to += ']';
            return;
        }
        append_number(to, n);
    }
    void bool_register(std::string& to, uint32_t n) {
        if (a.bool_registers_defined >> n & 1) {
            to += 'b';
        } else {
            to += "kd_";
            to += stage;
            to += "_b[";
            append_number(to, n);
            to += ']';
            return;
        }
        append_number(to, n);
    }

    // The one component a scalar instruction reads: its swizzle's last.
    void scalar(std::string& to, const operand_t& o) { source(to, o, 8); }

    // A boolean or predicate condition.
    void condition(std::string& to, const operand_t& o) {
        // GLSL's ! takes a single bool, which this is: one boolean register or one predicate
        // component, taken from the last swizzle position as in scalar().
        if (o.modifiers == srcmod::not_)
            to += '!';
        if (o.type == reg::const_bool) {
            bool_register(to, o.number);
        } else {
            to += "p0.";
            to += letters[o.component(3)];
        }
    }

    // ---- writing a destination

    void target(std::string& to, const operand_t& d) {
        // Gives the name without a mask; write() adds that. Types not listed are written as p0.
        switch (d.type) {
        case reg::temp:
            to += 'r';
            append_number(to, d.number);
            break;
        case reg::output:
            // kd_i is the local index that write() declares in the block around the assignment, so
            // a relative target is valid nowhere else.
            if (d.relative) {
                to += "o[kd_i]";
            } else {
                to += "o[";
                append_number(to, d.number);
                to += ']';
            }
            break;
        case reg::color_out:
            to += "kd_color";
            append_number(to, d.number);
            break;
        case reg::depth_out:
            to += "gl_FragDepth";
            break;
        case reg::address:
            to += "a0";
            break;
        default:
            to += "p0";
            break;
        }
    }

    // The predicate's components for the destination's (negated as the instruction says).
    void predicate(std::string& to, const operand_t& pr, uint32_t mask) {
        // A negated single component is written "!p0.x" and several as "not(p0.xy)", because
        // GLSL's ! does not take vectors. The predicate's swizzle is applied at each masked
        // position.
        const uint32_t k = uint32_t(std::popcount(mask));
        const bool negated = pr.modifiers == srcmod::not_;
        if (negated)
            to += k == 1 ? "!" : "not(";
        to += "p0.";
        for (uint32_t c = 0; c < 4; ++c)
            if (mask >> c & 1)
                to += letters[pr.component(c)];
        if (negated && k > 1)
            to += ')';
    }

    // Writes `value` (of the shape given) into the destination's masked components.
    void write(const instruction_t& ins, shape s, uint32_t mask) {
        const operand_t& d = ins.dest;
        // An empty mask writes nothing, and there would be no type name for zero components.
        if (mask == 0)
            return;
        const uint32_t k = uint32_t(std::popcount(mask));
        sized.clear();
        // Clamping is for float registers; a0 holds integers and p0 booleans, so the bit is
        // ignored for them.
        const bool saturate = (d.modifiers & dstmod::saturate) && d.type != reg::address && d.type != reg::predicate;
        if (saturate)
            sized += "clamp(";
        // Each value bound for a0 is rounded to integers here, whichever instruction it comes
        // from, so mov and mova need no separate treatment.
        if (d.type == reg::address) {
            helpers |= helper::mova;
            sized += "kd_mova(";
        }
        switch (s) {
        case shape::masked:
            sized += value;
            break;
        case shape::scalar:
            // One value for several components is spread by a constructor: three components give
            // "vec3(kd_rcp(r1.x))".
            if (k > 1) {
                sized += float_types[k];
                sized += '(';
            }
            sized += value;
            if (k > 1)
                sized += ')';
            break;
        case shape::vector:
            if (mask == 0xF) {
                sized += value;
            } else {
                // The brackets make the swizzle apply to the whole expression and not to its last
                // operand.
                sized += '(';
                sized += value;
                sized += ").";
                append_letters(sized, mask);
            }
            break;
        }
        if (d.type == reg::address)
            sized += ')';
        if (saturate)
            sized += ", 0.0, 1.0)";

        const auto put_target = [&](uint32_t components) {
            target(body, d);
            // gl_FragDepth is a plain float and takes no swizzle. A full mask needs none either.
            if (d.type != reg::depth_out && components != 0xF) {
                body += '.';
                append_letters(body, components);
            }
        };
        // The plain case is one assignment such as "r0.xy = ...;". A predicate or a relative
        // register needs the block that follows.
        if (!ins.predicated && !d.relative) {
            indent();
            put_target(mask);
            body += " = ";
            body += sized;
            body += ";\n";
            return;
        }
        // The braces give kd_t and kd_i a scope of their own, so the same names serve every such
        // instruction.
        indent();
        body += "{\n";
        ++depth;
        indent();
        const bool floats = d.type != reg::address && d.type != reg::predicate;
        // The temporary has the destination's type and masked size, so the value is complete
        // before any part of the target changes.
        body += d.type == reg::address ? int_types[k] : d.type == reg::predicate ? bool_types[k] : float_types[k];
        body += " kd_t = ";
        body += sized;
        body += ";\n";
        std::string guard;
        // The index is worked out once, so the test and the access use the same number. An index
        // outside the output array drops the write.
        if (d.relative) {
            indent();
            body += "int kd_i = ";
            address(body, d);
            body += ";\n";
            guard = "kd_i >= 0 && kd_i < ";
            append_number(guard, output_registers);
        }
        // Each component takes kd_t where its predicate holds and its old value elsewhere. For two
        // components of a temporary this gives "r0.xy = (mix((r0.xy), (kd_t), p0.xy));", and for
        // a0.x "int(mix(float(a0.x), float(kd_t), p0.x))", since mix with a boolean selector takes
        // floats in GLSL 3.30.
        if (ins.predicated && d.type != reg::depth_out) {
            // One statement, so the predicate is read whole before any component is written (setp may
            // write the very components that predicate it); a0 and p0 blend as floats.
            const char* as_float = floats ? "" : float_types[k];
            const char* back = floats ? "" : d.type == reg::address ? int_types[k] : bool_types[k];
            indent();
            if (!guard.empty())
                body += "if (" + guard + ") ";
            put_target(mask);
            body += " = ";
            body += back;
            body += "(mix(";
            body += as_float;
            body += '(';
            put_target(mask);
            body += "), ";
            body += as_float;
            body += "(kd_t), ";
            predicate(body, ins.predicate, mask);
            body += "));\n";
        } else if (ins.predicated) {
            // Depth has one component, so a plain if is enough and the old depth need not be read
            // back.
            indent();
            body += "if (";
            predicate(body, ins.predicate, mask);
            body += ") ";
            put_target(mask);
            body += " = kd_t;\n";
        } else {
            // Without a predicate the index guard is the one condition left.
            indent();
            body += "if (" + guard + ") ";
            put_target(mask);
            body += " = kd_t;\n";
        }
        --depth;
        indent();
        body += "}\n";
    }

    // ---- instructions

    void binary(const char* op, const instruction_t& ins, uint32_t mask) {
        // Adds no brackets around the result. mad relies on * binding tighter than the + it
        // appends; a caller that puts the result into a tighter context must bracket it.
        source(value, ins.sources[0], mask);
        value += op;
        source(value, ins.sources[1], mask);
    }

    // Passes the same positions of each source, so the arguments agree in size; `sources` can be
    // fewer than the instruction has, as for sgn.
    void call(const char* function, const instruction_t& ins, uint32_t mask, uint32_t sources) {
        value += function;
        value += '(';
        for (uint32_t s = 0; s < sources; ++s) {
            if (s)
                value += ", ";
            source(value, ins.sources[s], mask);
        }
        value += ')';
    }

    // A function of the first source's one component.
    void function_of_scalar(const char* function, const instruction_t& ins) {
        // The name must come with its open bracket, "exp2(" for instance; the closing one is added
        // here.
        value += function;
        scalar(value, ins.sources[0]);
        value += ')';
    }

    // A matrix instruction: a dot product of the vector with each of `rows` registers from the second
    // source's, of `size` components.
    void matrix(const instruction_t& ins, uint32_t size, uint32_t rows) {
        // Three-component forms leave w out of the dot product altogether.
        const uint32_t positions = size == 4 ? 0xF : 0x7;
        value += "vec4(";
        for (uint32_t r = 0; r < 4; ++r) {
            if (r)
                value += ", ";
            // Rows the instruction does not have are filled with 0.0, so the value is a full vec4
            // and the mask picks from it.
            if (r >= rows) {
                value += "0.0";
                continue;
            }
            // The rows are consecutive registers: m4x3 with c4 uses c4, c5 and c6. For a relative
            // operand the number is the offset, so the step works there too, and the swizzle and
            // modifier are repeated for each row.
            operand_t row = ins.sources[1];
            row.number += r;
            value += "dot(";
            source(value, ins.sources[0], positions);
            value += ", ";
            source(value, row, positions);
            value += ')';
        }
        value += ')';
    }

    void sample(const instruction_t& ins) {
        // Source 0 is the coordinate and source 1 the sampler. The analysis supplies the texture
        // type, which decides both the function called and how many components the gradients have.
        const operand_t& s = ins.sources[1];
        const uint32_t type = a.sampler_types[s.number];
        // A 2D read goes through a function that takes the coordinate's z too (read_2d_functions).
        const bool two_d = type == texture_type::two_d;
        const uint32_t coordinates = 0x7, gradients = two_d ? 0x3 : 0x7;
        // Writes the function's name and the sampler argument, and records which 2D functions the
        // text must define. Cube and volume textures use GLSL's own functions and record nothing.
        const auto sampler = [&](const char* function, const char* read_function, uint32_t read) {
            value += two_d ? read_function : function;
            reads_2d |= two_d ? read : 0;
            value += '(';
            value += stage;
            value += "_s";
            append_number(value, s.number);
            value += ", ";
        };
        // GLSL has no projective read of a cube, so a cube with this control falls through to the
        // branches below. The projective read needs all four coordinate components, w being the
        // divisor.
        if (ins.opcode == op::texld && ins.controls == texld_project && type != texture_type::cube) {
            sampler("textureProj", "kd_tex2dproj", read_2d::proj);
            source(value, ins.sources[0], 0xF);
        } else if (ins.opcode == op::texldl || (vertex && ins.opcode == op::texld)) {
            // A vertex shader has no derivatives to choose a level from, so its texld reads level
            // 0. texldl takes the level from the coordinate's w position.
            sampler("textureLod", "kd_tex2dlod", read_2d::lod);
            source(value, ins.sources[0], coordinates);
            value += ", ";
            if (ins.opcode == op::texldl)
                scalar(value, ins.sources[0]);
            else
                value += "0.0";
        } else if (ins.opcode == op::texldd) {
            // Sources 2 and 3 are the x and y gradients: two components for a 2D texture, three
            // for cube and volume.
            sampler("textureGrad", "kd_tex2dgrad", read_2d::grad);
            source(value, ins.sources[0], coordinates);
            value += ", ";
            source(value, ins.sources[2], gradients);
            value += ", ";
            source(value, ins.sources[3], gradients);
        } else {
            // The bias, like texldl's level, is read from the coordinate's w position.
            sampler("texture", "kd_tex2d", ins.controls == texld_bias ? read_2d::bias : read_2d::plain);
            source(value, ins.sources[0], coordinates);
            if (ins.controls == texld_bias) {
                value += ", ";
                scalar(value, ins.sources[0]);
            }
        }
        value += ')';
        // A sampler's swizzle orders the texel's components.
        if (s.swizzle != identity_swizzle) {
            value += '.';
            for (uint32_t c = 0; c < 4; ++c)
                value += letters[s.component(c)];
        }
    }

    void kill(const instruction_t& ins) {
        // The register tested stands in the destination's place. It is read here as a source, so
        // its destination modifier bits, which mean something else, are cleared and its components
        // are taken in their own order.
        operand_t r = ins.dest;
        r.swizzle = identity_swizzle;
        r.modifiers = srcmod::none;
        indent();
        body += "if (";
        bool first = true;
        // The masked components are tested one by one, for mask xy "if (r0.x < 0.0 || r0.y <
        // 0.0)". With a predicate each test becomes "(p0.x && r0.x < 0.0)", so a component whose
        // predicate is false cannot discard.
        for (uint32_t c = 0; c < 4; ++c) {
            if (!(ins.dest.mask >> c & 1))
                continue;
            if (!first)
                body += " || ";
            first = false;
            if (ins.predicated) {
                body += '(';
                predicate(body, ins.predicate, 1u << c);
                body += " && ";
            }
            source(body, r, 1u << c);
            body += " < 0.0";
            if (ins.predicated)
                body += ')';
        }
        // An empty mask leaves no test, and "if ()" would not compile.
        if (first)
            body += "false";
        body += ")\n";
        ++depth;
        indent();
        body += "discard;\n";
        --depth;
    }

    // A loop stops turning once the invocation has run the instructions the platform guarantees
    // (sm3_analyse.h): each round counts its end, and each stretch of instructions between flow control
    // counts itself as it starts (function()), so what is counted never exceeds what runs.
    void executed_bound() {
        // Written into the for's condition after the count. kd_exec is declared only when the
        // analysis found a loop (deepest_loop not 0), so the analysis must count every loop and
        // rep written here.
        body += " && kd_exec < ";
        append_number(body, max_executed_instructions);
    }

    // A loop's or rep's count, start or step (component 0, 1, 2 of its integer register), within the
    // range the platform gives it.
    void loop_value(std::string& to, uint32_t reg, uint32_t component, int32_t low, int32_t high) {
        // A literal register is clamped now and written as a plain number: a count of 300 becomes
        // 255. Any other is clamped in the shader, as in "clamp(kd_ps_i[0].x, 0, 255)".
        if (a.int_registers_defined >> reg & 1) {
            append_number(to, std::clamp(a.int_literals[reg][component], low, high));
            return;
        }
        to += "clamp(";
        int_register(to, reg);
        to += '.';
        to += letters[component];
        to += ", ";
        append_number(to, low);
        to += ", ";
        append_number(to, high);
        to += ')';
    }

    // Continues the current line, so the if or for must already be in the body. Each call needs
    // its close_block, which the matching end instruction or function() supplies.
    void open_block() {
        body += " {\n";
        ++depth;
    }

    void close_block() {
        --depth;
        indent();
        body += "}\n";
    }

    // Flow control and texkill write to the body and return from the switch. The rest build
    // `value`, set its shape and leave the switch for the one call of write() at the end, so
    // masks, saturation and predicates are handled in a single place.
    void instruction(const instruction_t& ins) {
        // Declarations say nothing where they stand, and the ends of blocks are their braces.
        switch (ins.opcode) {
        case op::dcl:
        case op::def:
        case op::defi:
        case op::defb:
        case op::nop:
            return;
        case op::else_:
        case op::endif:
        case op::endrep:
        case op::endloop:
            break;
        default:
            // The instruction's assembly goes above its GLSL as a comment, so the text can be
            // compared with the shader line by line.
            indent();
            body += "// ";
            body += print_instruction(ins, vertex);
            body += '\n';
        }
        // The cases append to `value`, so what the instruction before left there has to go first.
        value.clear();
        // Depth is a single float, so just the lowest masked component is kept: 0xF & -0xF = 1 and
        // 0xC & -0xC = 4. Otherwise a wider value would be assigned to gl_FragDepth.
        const uint32_t mask = ins.has_dest ? (ins.dest.type == reg::depth_out ? ins.dest.mask & (0u - ins.dest.mask)
                                                                               : ins.dest.mask)
                                           : 0;
        const uint32_t k = uint32_t(std::popcount(mask));
        shape s = shape::masked;
        switch (ins.opcode) {
        // Flow control.
        case op::if_:
            indent();
            body += "if (";
            condition(body, ins.sources[0]);
            body += ')';
            open_block();
            return;
        case op::ifc:
            indent();
            body += "if (";
            scalar(body, ins.sources[0]);
            body += comparison(ins.controls);
            scalar(body, ins.sources[1]);
            body += ')';
            open_block();
            return;
        case op::else_:
            // The depth drops for the line with the closing brace and rises again for the branch
            // after it.
            --depth;
            indent();
            body += "} else {\n";
            ++depth;
            return;
        case op::endif:
        case op::endrep:
            // endif and endrep both close one brace, but just endrep leaves a loop.
            if (ins.opcode == op::endrep)
                --loops;
            close_block();
            return;
        case op::rep:
            ++loops;
            indent();
            body += "for (int kd_n";
            append_number(body, loops);
            body += " = 0; kd_n";
            append_number(body, loops);
            body += " < ";
            // Component x of the integer register is the count. The first rep becomes "for (int
            // kd_n1 = 0; kd_n1 < count && kd_exec < limit; ++kd_n1, ++kd_exec) {".
            loop_value(body, ins.sources[0].number, 0, 0, 255);
            executed_bound();
            body += "; ++kd_n";
            append_number(body, loops);
            body += ", ++kd_exec)";
            open_block();
            return;
        case op::loop: {
            // aL is the innermost loop's counter, in the subroutines it calls too; the enclosing
            // loop's is kept and given back at the end.
            const uint32_t i = ins.sources[1].number;
            ++loops;
            indent();
            // This outer block holds the saved aL, so a loop opens two braces and endloop closes
            // two. Its integer register gives the count in x, the start in y and the step in z.
            body += "{\n";
            ++depth;
            indent();
            body += "int kd_aL";
            append_number(body, loops);
            body += " = aL;\n";
            indent();
            body += "aL = ";
            loop_value(body, i, 1, 0, 255);
            body += ";\n";
            indent();
            body += "for (int kd_n";
            append_number(body, loops);
            body += " = 0; kd_n";
            append_number(body, loops);
            body += " < ";
            loop_value(body, i, 0, 0, 255);
            executed_bound();
            body += "; ++kd_n";
            append_number(body, loops);
            // aL advances in the for's last part, after each round's body, so the first round sees
            // the start value: start 4, step 2 gives 4, 6, 8.
            body += ", ++kd_exec, aL += ";
            loop_value(body, i, 2, -128, 127);
            body += ')';
            open_block();
            return;
        }
        case op::endloop:
            // The for is closed first and aL restored after it, so a break also passes the
            // restoring line. The loop number is lowered only then, because the saved variable's
            // name is built from it.
            close_block();
            indent();
            body += "aL = kd_aL";
            append_number(body, loops);
            body += ";\n";
            --loops;
            close_block();
            return;
        case op::break_:
            indent();
            body += "break;\n";
            return;
        // Like ifc, compares one component of each source, the last of its swizzle. The if has no
        // braces, as its one statement is the break.
        case op::breakc:
            indent();
            body += "if (";
            scalar(body, ins.sources[0]);
            body += comparison(ins.controls);
            scalar(body, ins.sources[1]);
            body += ")\n";
            ++depth;
            indent();
            body += "break;\n";
            --depth;
            return;
        case op::breakp:
            indent();
            body += "if (";
            condition(body, ins.sources[0]);
            body += ")\n";
            ++depth;
            indent();
            body += "break;\n";
            --depth;
            return;
        // Source 0 is the label, whose number names the function ("l3();"). callnz has its
        // condition in source 1.
        case op::call:
        case op::callnz:
            indent();
            if (ins.opcode == op::callnz) {
                body += "if (";
                condition(body, ins.sources[1]);
                body += ") ";
            }
            body += 'l';
            append_number(body, ins.sources[0].number);
            body += "();\n";
            return;
        case op::texkill:
            kill(ins);
            return;
        // ret and label yield no statement: text() writes each function from its own range, and
        // the function's braces mark its start and end.
        case op::nop:
        case op::ret:
        case op::label:
        case op::dcl:
        case op::def:
        case op::defi:
        case op::defb:
            return;

        // Component by component.
        case op::mov:
        // Rounding for a0 is done by write(), going by the destination.
        case op::mova:
            source(value, ins.sources[0], mask);
            break;
        case op::add:
            binary(" + ", ins, mask);
            break;
        // The spaces in the operator matter: subtracting a negated source gives "r0 - -r1", where
        // "--" would be read as a decrement.
        case op::sub:
            binary(" - ", ins, mask);
            break;
        case op::mul:
            binary(" * ", ins, mask);
            break;
        case op::mad:
            binary(" * ", ins, mask);
            value += " + ";
            source(value, ins.sources[2], mask);
            break;
        case op::min:
            call("min", ins, mask, 2);
            break;
        case op::max:
            call("max", ins, mask, 2);
            break;
        // One component gives "float(r0.x < r1.x)" and several "vec2(lessThan(r0.xy, r1.xy))",
        // since GLSL's relational operators compare scalars alone.
        case op::slt:
        case op::sge:
            // 1 where the comparison holds, else 0.
            value += float_types[k];
            value += '(';
            if (k == 1)
                binary(ins.opcode == op::slt ? " < " : " >= ", ins, mask);
            else
                call(ins.opcode == op::slt ? "lessThan" : "greaterThanEqual", ins, mask, 2);
            value += ')';
            break;
        case op::setp:
            // The result stays boolean, for p0 is a bvec4. The vector function's name already
            // contains the open bracket that is closed below.
            if (k == 1) {
                binary(comparison(ins.controls), ins, mask);
            } else {
                value += vector_comparison(ins.controls);
                source(value, ins.sources[0], mask);
                value += ", ";
                source(value, ins.sources[1], mask);
                value += ')';
            }
            break;
        case op::lrp: // src0 (src1 - src2) + src2
            source(value, ins.sources[0], mask);
            value += " * (";
            source(value, ins.sources[1], mask);
            value += " - ";
            source(value, ins.sources[2], mask);
            value += ") + ";
            source(value, ins.sources[2], mask);
            break;
        case op::frc: // x - floor(x)
            call("fract", ins, mask, 1);
            break;
        case op::abs:
            call("abs", ins, mask, 1);
            break;
        case op::sgn: // src1 and src2 are the compiler's scratch registers
            call("sign", ins, mask, 1);
            break;
        case op::dsx:
            call("dFdx", ins, mask, 1);
            break;
        case op::dsy: // rows run the same way in GL's memory here (gl_conventions.h)
            call("dFdy", ins, mask, 1);
            break;
        case op::cmp: // src1 where src0 >= 0, else src2
            if (k == 1) {
                value += '(';
                source(value, ins.sources[0], mask);
                value += " >= 0.0 ? ";
                source(value, ins.sources[1], mask);
                value += " : ";
                source(value, ins.sources[2], mask);
                value += ')';
            } else {
                // mix returns its second argument where the selector is true, so src2 comes first.
                // With a boolean selector it picks and does not blend, so an infinity in the
                // operand not chosen has no effect on the result.
                value += "mix(";
                source(value, ins.sources[2], mask);
                value += ", ";
                source(value, ins.sources[1], mask);
                value += ", greaterThanEqual(";
                source(value, ins.sources[0], mask);
                value += ", ";
                value += float_types[k];
                value += "(0.0)))";
            }
            break;

        // One value for every written component.
        case op::rcp: // 1 / x, infinity for 0
            // The helper bit and the call go together here and in the cases below; text() writes
            // out just the functions whose bit is set.
            helpers |= helper::rcp;
            function_of_scalar("kd_rcp(", ins);
            s = shape::scalar;
            break;
        case op::rsq: // 1 / sqrt(|x|), infinity for 0
            helpers |= helper::rsq;
            function_of_scalar("kd_rsq(", ins);
            s = shape::scalar;
            break;
        case op::exp:
        case op::expp: // 2 to the power x (expp with less precision, which GL gives too)
            function_of_scalar("exp2(", ins);
            s = shape::scalar;
            break;
        case op::log:
        case op::logp: // log2 of |x|, minus infinity for 0
            helpers |= helper::log;
            function_of_scalar("kd_log(", ins);
            s = shape::scalar;
            break;
        case op::pow: // |src0| to the power src1
            helpers |= helper::pow;
            value += "kd_pow(";
            scalar(value, ins.sources[0]);
            value += ", ";
            scalar(value, ins.sources[1]);
            value += ')';
            s = shape::scalar;
            break;
        case op::dp3:
        case op::dp4: {
            // dp3 leaves w out; both forms give one number, which is repeated over the mask.
            const uint32_t positions = ins.opcode == op::dp3 ? 0x7 : 0xF;
            value += "dot(";
            source(value, ins.sources[0], positions);
            value += ", ";
            source(value, ins.sources[1], positions);
            value += ')';
            s = shape::scalar;
            break;
        }
        case op::dp2add: // src0.x src1.x + src0.y src1.y + src2
            value += "dot(";
            source(value, ins.sources[0], 0x3);
            value += ", ";
            source(value, ins.sources[1], 0x3);
            value += ") + ";
            // The dot product covers two components of each factor and the addend is one
            // component, the last of its swizzle.
            scalar(value, ins.sources[2]);
            s = shape::scalar;
            break;

        // A vector of four.
        case op::lit:
            helpers |= helper::lit;
            // The whole source is passed whatever the mask, as the helper reads x, y and w to fill
            // any component. nrm passes it too, because its length depends on x, y and z even if
            // one of them alone is written.
            call("kd_lit", ins, 0xF, 1);
            s = shape::vector;
            break;
        case op::dst: // (1, src0.y src1.y, src0.z, src1.w)
            value += "vec4(1.0, ";
            source(value, ins.sources[0], 2);
            value += " * ";
            source(value, ins.sources[1], 2);
            value += ", ";
            source(value, ins.sources[0], 4);
            value += ", ";
            source(value, ins.sources[1], 8);
            value += ')';
            s = shape::vector;
            break;
        // Both read four components from each row; the number in the name after the x is the count
        // of rows.
        case op::m4x4:
        case op::m4x3:
            matrix(ins, 4, ins.opcode == op::m4x4 ? 4 : 3);
            s = shape::vector;
            break;
        case op::m3x4:
        case op::m3x3:
        case op::m3x2:
            matrix(ins, 3, ins.opcode == op::m3x4 ? 4 : ins.opcode == op::m3x3 ? 3 : 2);
            s = shape::vector;
            break;
        case op::crs:
            value += "vec4(cross(";
            source(value, ins.sources[0], 0x7);
            value += ", ";
            source(value, ins.sources[1], 0x7);
            value += "), 0.0)";
            s = shape::vector;
            break;
        case op::nrm: // every component scaled by the reciprocal length of x, y and z
            helpers |= helper::nrm;
            call("kd_nrm", ins, 0xF, 1);
            s = shape::vector;
            break;
        case op::sincos: // cosine in x, sine in y
            value += "vec4(cos(";
            scalar(value, ins.sources[0]);
            value += "), sin(";
            scalar(value, ins.sources[0]);
            value += "), 0.0, 0.0)";
            s = shape::vector;
            break;
        case op::texld:
        case op::texldl:
        case op::texldd:
            // The texel arrives with the sampler's swizzle applied; the destination's mask is
            // applied on top of that by write().
            sample(ins);
            s = shape::vector;
            break;
        default:
            return; // the analysis refused every other number
        }
        write(ins, s, mask);
    }

    // Whether an instruction is flow control (it ends a stretch of instructions that run together),
    // or nothing that runs.
    static bool flow_control(uint32_t opcode) {
        // An instruction that opens or closes a brace, or leaves a block, must be in this list.
        // Otherwise function() would put it inside a chunk and its braces would cross the chunk's.
        switch (opcode) {
        case op::if_:
        case op::ifc:
        case op::else_:
        case op::endif:
        case op::loop:
        case op::rep:
        case op::endloop:
        case op::endrep:
        case op::break_:
        case op::breakc:
        case op::breakp:
        case op::call:
        case op::callnz:
        case op::ret:
        case op::label:
            return true;
        default:
            return false;
        }
    }
    // These are neither counted as executed nor able to open a chunk.
    static bool runs_nothing(uint32_t opcode) {
        return opcode == op::dcl || opcode == op::def || opcode == op::defi || opcode == op::defb || opcode == op::nop;
    }

    // A stretch of instructions between flow control is written in chunks of at most this many, each
    // under `if (!kd_never)` (a uniform never set: false, as every uniform starts). GL's compilers see
    // each chunk apart: over one long stretch whose values feed one another their time grows with a
    // high power of its length (448 dependent dp4 took llvmpipe 18 s, in chunks 0.5 s). Short
    // stretches too: the compiler joins them where it unrolls a loop, writes calls out or drops an if
    // whose condition is a literal.
    static constexpr uint32_t chunk = 32;

    void function(const function_t& f) {
        // Without a loop nothing reads the count, and kd_exec is not declared.
        const bool counted = a.deepest_loop > 0;
        for (size_t i = f.first; i < f.end;) {
            if (flow_control(p.instructions[i].opcode) || runs_nothing(p.instructions[i].opcode)) {
                instruction(p.instructions[i++]);
                continue;
            }
            // The stretch runs up to the next flow control or the function's end. Declarations
            // inside it do not end it and are left out of the count.
            size_t end = i;
            uint32_t n = 0;
            for (; end < f.end && !flow_control(p.instructions[end].opcode); ++end)
                n += runs_nothing(p.instructions[end].opcode) ? 0 : 1;
            // The whole stretch is counted once, before it starts: 70 instructions give "kd_exec
            // += 70;" and then chunks of 32, 32 and 6.
            if (counted) {
                indent();
                body += "kd_exec += ";
                append_number(body, n);
                body += ";\n";
            }
            uint32_t in_chunk = 0;
            for (; i < end; ++i) {
                const bool runs = !runs_nothing(p.instructions[i].opcode);
                // The chunk opens at the first instruction that runs, so a stretch ending in
                // declarations leaves no empty block behind.
                if (runs && in_chunk == 0) {
                    indent();
                    body += "if (!kd_never) {\n";
                    ++depth;
                    chunked = true;
                }
                instruction(p.instructions[i]);
                // Closing on the 32nd instruction resets the counter, and the next one that runs
                // opens a new chunk.
                if (runs && ++in_chunk == chunk) {
                    close_block();
                    in_chunk = 0;
                }
            }
            // Closes a last chunk that was not filled; after an exact multiple of 32 nothing is
            // open.
            if (in_chunk)
                close_block();
        }
    }

    // ---- the text

    // A def's four values as a vec4; false when one needs its bits (not a constant expression everywhere).
    static bool literal(const analysis_t::float_literal_t& f, std::string& text) {
        text = "vec4(";
        bool decimal = true;
        for (int c = 0; c < 4; ++c) {
            if (c)
                text += ", ";
            // append_float stands before the && so that it runs for each component; the other way
            // round, one value that needs its bits would drop the rest of the text.
            decimal = append_float(text, f.bits[c]) && decimal;
        }
        text += ')';
        return decimal;
    }

    void prologue() {
        // These were declared without const and without a value in the head, so they must be set
        // before any instruction reads them.
        for (const analysis_t::float_literal_t& f : a.float_literals) {
            std::string text;
            if (literal(f, text))
                continue;
            indent();
            body += 'c';
            append_number(body, f.reg);
            body += " = " + text + ";\n";
        }
        if (vertex) {
            // Attribute k is the k-th declared input, whatever its register. text() gives it
            // location k and write_glsl lists the same k, so the three must go through a.inputs in
            // the same order.
            for (size_t k = 0; k < a.inputs.size(); ++k) {
                indent();
                body += "v[";
                append_number(body, a.inputs[k].reg);
                body += "] = kd_input";
                append_number(body, int64_t(k));
                body += ";\n";
            }
        } else {
            // Several varyings can share one input register, each with its own part of the mask,
            // so a register is put together component by component.
            for (uint32_t r = 0; r < pixel_inputs; ++r) {
                std::string parts[4];
                bool any = false;
                for (const declaration_t& d : a.inputs)
                    if (d.reg == r)
                        for (uint32_t c = 0; c < 4; ++c)
                            if (d.mask >> c & 1) {
                                // With texcoord1 declared as v2.zw, z takes the varying's x and w
                                // its y, giving "v[2] = vec4(0.0, 0.0, name.x, name.y)".
                                // Components nobody declares read 0.
                                parts[c] = varying_name(d.usage, d.usage_index) + '.' +
                                           letters[position_in_mask(d.mask, c)];
                                any = true;
                            }
                if (!any)
                    continue;
                indent();
                body += "v[";
                append_number(body, r);
                body += "] = vec4(";
                for (uint32_t c = 0; c < 4; ++c) {
                    if (c)
                        body += ", ";
                    body += parts[c].empty() ? "0.0" : parts[c];
                }
                body += ");\n";
            }
            // A colour starts at zero so that components the shader leaves out have a value, and
            // so that a predicated write has an old value to read.
            for (uint32_t c = 0; c < colour_outputs; ++c)
                if (a.colour_outputs_written >> c & 1) {
                    indent();
                    body += "kd_color";
                    append_number(body, c);
                    body += " = vec4(0.0);\n";
                }
            // GL leaves the depth undefined on paths that do not set it once a shader writes
            // gl_FragDepth anywhere, so it starts as the fragment's own depth.
            if (a.depth_written) {
                indent();
                body += "gl_FragDepth = gl_FragCoord.z;\n";
            }
        }
    }

    // The outputs' registers into their varyings, each usage's components from the first.
    void epilogue() {
        // A pixel shader's outputs are written directly by its instructions and need no copying.
        if (!vertex)
            return;
        bool position = false;
        for (const declaration_t& d : a.outputs) {
            indent();
            // Usage 0 with index 0 is the position, which has GL's built-in output. Any other
            // index of usage 0 is an ordinary varying.
            if (d.usage == 0 && d.usage_index == 0) {
                body += "gl_Position = ";
                position = true;
            } else {
                body += varying_name(d.usage, d.usage_index);
                body += " = ";
            }
            // The masked components are moved to the front and the rest filled: o3.zw gives
            // "vec4(o[3].zw, 0.0, 0.0)". prologue() reads varyings by the same rule through
            // position_in_mask.
            const uint32_t k = uint32_t(std::popcount(d.mask));
            body += "vec4(o[";
            append_number(body, d.reg);
            body += "]";
            if (d.mask != 0xF) {
                body += '.';
                append_letters(body, d.mask);
            }
            for (uint32_t c = k; c < 4; ++c)
                body += ", 0.0";
            body += ");\n";
        }
        // A shader that declares no position still leaves gl_Position defined.
        if (!position) {
            indent();
            body += "gl_Position = vec4(0.0);\n";
        }
    }

    std::string text() {
        // The functions first, so that the declarations know which helpers they need.
        body.reserve(4096);
        body += "void main()\n{\n";
        prologue();
        function(a.functions[0]);
        // Control reaches this because a ret writes no return statement; one inside main would
        // skip the copying of the outputs.
        epilogue();
        body += "}\n";
        // functions[0] is main's range; the others are subroutines named by their label.
        for (size_t f = 1; f < a.functions.size(); ++f) {
            body += "\nvoid l";
            append_number(body, a.functions[f].label);
            body += "()\n{\n";
            function(a.functions[f]);
            body += "}\n";
        }

        std::string head;
        head.reserve(body.size() + 2048);
        head += "#version 330\n// ";
        head += vertex ? "vs_3_0" : "ps_3_0";
        head += ", translated from its token stream\n";
        // A relative read can reach any register, so the array then spans the whole file.
        // Otherwise it ends at constants_end, and no array is declared for 0, which GLSL would
        // refuse.
        const uint32_t constants = a.constants_relative ? constant_file() : a.constants_end;
        if (constants) {
            head += "uniform vec4 kd_";
            head += stage;
            head += "_c[";
            append_number(head, constants);
            head += "];\n";
        }
        for (const analysis_t::float_literal_t& f : a.float_literals) {
            // A literal that needs its bits is set as main starts (prologue).
            std::string text;
            const bool decimal = literal(f, text);
            // A literal with a value that needs its bits stays a plain global without an
            // initialiser; prologue() asks literal() the same question and sets exactly those.
            head += decimal ? "const vec4 c" : "vec4 c";
            append_number(head, f.reg);
            if (decimal) {
                head += " = ";
                head += text;
            }
            head += ";\n";
        }
        // Integer and boolean registers a literal sets are constants of the text; the others the
        // device's files, as the API sets them.
        for (uint32_t i = 0; i < int_registers; ++i)
            if ((a.int_registers_read & a.int_registers_defined) >> i & 1) {
                // Just registers that are both defined and read are declared, which covers each
                // use that int_register and bool_register write by name.
                head += "const ivec4 i";
                append_number(head, i);
                head += " = ivec4(";
                for (int c = 0; c < 4; ++c) {
                    if (c)
                        head += ", ";
                    append_number(head, a.int_literals[i][size_t(c)]);
                }
                head += ");\n";
            }
        for (uint32_t b = 0; b < bool_registers; ++b)
            if ((a.bool_registers_read & a.bool_registers_defined) >> b & 1) {
                head += "const bool b";
                append_number(head, b);
                head += a.bool_literals[b] ? " = true;\n" : " = false;\n";
            }
        // One register read without a literal is enough to declare the whole array, so its indices
        // are the device's register numbers.
        if (a.int_registers_read & ~a.int_registers_defined) {
            head += "uniform ivec4 kd_";
            head += stage;
            head += "_i[";
            append_number(head, int_registers);
            head += "];\n";
        }
        if (a.bool_registers_read & ~a.bool_registers_defined) {
            head += "uniform bool kd_";
            head += stage;
            head += "_b[";
            append_number(head, bool_registers);
            head += "];\n";
        }
        for (uint32_t s = 0; s < pixel_samplers; ++s) {
            // Type 0 marks a sampler the shader does not use.
            if (!a.sampler_types[s])
                continue;
            // A type that is neither cube nor volume is declared as 2D.
            head += a.sampler_types[s] == texture_type::cube     ? "uniform samplerCube "
                    : a.sampler_types[s] == texture_type::volume ? "uniform sampler3D "
                                                                 : "uniform sampler2D ";
            head += stage;
            head += "_s";
            append_number(head, s);
            head += ";\n";
        }
        if (vertex) {
            for (size_t k = 0; k < a.inputs.size(); ++k) {
                head += "layout(location = ";
                append_number(head, int64_t(k));
                head += ") in vec4 kd_input";
                append_number(head, int64_t(k));
                head += ";\n";
            }
            // The position is left out, as it goes to gl_Position and not to a varying.
            for (const declaration_t& d : a.outputs)
                if (d.usage != 0 || d.usage_index != 0)
                    head += "out vec4 " + varying_name(d.usage, d.usage_index) + ";\n";
        } else {
            for (const declaration_t& d : a.inputs)
                head += (d.centroid ? "centroid in vec4 " : "in vec4 ") + varying_name(d.usage, d.usage_index) + ";\n";
            for (uint32_t c = 0; c < colour_outputs; ++c)
                if (a.colour_outputs_written >> c & 1) {
                    head += "layout(location = ";
                    append_number(head, c);
                    head += ") out vec4 kd_color";
                    append_number(head, c);
                    head += ";\n";
                }
        }
        // Temporaries are globals because subroutines take no parameters. They start at zero, so
        // one read before it is written gives 0 and not an undefined value.
        for (uint32_t r = 0; r < temp_registers; ++r)
            if (a.temps >> r & 1) {
                head += "vec4 r";
                append_number(head, r);
                head += " = vec4(0.0);\n";
            }
        // GLSL 3.30's array constructor wants each element written out, so the size appears twice
        // and the zeros are listed.
        const auto zero_array = [&](const char* name, uint32_t size) {
            head += "vec4 ";
            head += name;
            head += '[';
            append_number(head, size);
            head += "] = vec4[";
            append_number(head, size);
            head += "](";
            for (uint32_t i = 0; i < size; ++i)
                head += i ? ", vec4(0.0)" : "vec4(0.0)";
            head += ");\n";
        };
        for (const auto& f : read_2d_functions)
            if (reads_2d & f.read)
                head += f.text;
        // Must come before kd_input, which indexes this array. Registers that prologue() does not
        // fill keep these zeros.
        zero_array("v", input_file());
        if (vertex)
            zero_array("o", output_registers);
        // Declared in each shader, used or not, because the body may name them from any function.
        head += "ivec4 a0 = ivec4(0);\nint aL = 0;\nbvec4 p0 = bvec4(false);\n";
        if (a.deepest_loop)
            head += "int kd_exec = 0;\n";
        if (chunked)
            head += "uniform bool kd_never;\n";
        // 0x7F800000 is the bit pattern of positive infinity, 0xFF800000 that of negative
        // infinity. The zero case is tested because GLSL 3.30 leaves dividing by 0 undefined.
        if (helpers & helper::rcp)
            head += "float kd_rcp(float x) { return x == 0.0 ? uintBitsToFloat(0x7F800000u) : 1.0 / x; }\n";
        if (helpers & helper::rsq)
            head += "float kd_rsq(float x) { return x == 0.0 ? uintBitsToFloat(0x7F800000u) : inversesqrt(abs(x)); }\n";
        if (helpers & helper::log)
            head += "float kd_log(float x) { return x == 0.0 ? uintBitsToFloat(0xFF800000u) : log2(abs(x)); }\n";
        // Rounds to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        // One overload for each width lets write() call it without regard to the mask.
        if (helpers & helper::mova)
            head += "int kd_mova(float x) { return int(sign(x) * floor(abs(x) + 0.5)); }\n"
                    "ivec2 kd_mova(vec2 x) { return ivec2(sign(x) * floor(abs(x) + 0.5)); }\n"
                    "ivec3 kd_mova(vec3 x) { return ivec3(sign(x) * floor(abs(x) + 0.5)); }\n"
                    "ivec4 kd_mova(vec4 x) { return ivec4(sign(x) * floor(abs(x) + 0.5)); }\n";
        // What the drivers give where GL leaves it open: 0 to the power 0 is 1, and a vector of length 0
        // normalised is 0.
        if (helpers & helper::pow)
            head += "float kd_pow(float x, float y) { return y == 0.0 ? 1.0 : pow(abs(x), y); }\n";
        // Squared length first, tested for 0 before the division; w is scaled along with the
        // others.
        if (helpers & helper::nrm)
            head += "vec4 kd_nrm(vec4 s)\n{\n    float d = dot(s.xyz, s.xyz);\n"
                    "    return d == 0.0 ? vec4(0.0) : s * inversesqrt(d);\n}\n";
        // Without branches: GL's compiler writes a function out at every call, and branches in it slowly.
        if (helpers & helper::lit)
            head += "vec4 kd_lit(vec4 s)\n{\n"
                    "    bool lit = s.x > 0.0;\n"
                    "    float power = lit && s.y > 0.0 ? pow(s.y, clamp(s.w, -127.9961, 127.9961)) : 0.0;\n"
                    "    return vec4(1.0, lit ? s.x : 0.0, power, 1.0);\n}\n";
        if (helpers & helper::constant) {
            // A relative read: past the file, 0. A def's register reads its literal, which the backend
            // places in the file it sends (sm3_translation_t::literals): a comparison a literal here,
            // written out at every read, would swamp GL's compiler.
            head += "vec4 kd_c(int i) { return uint(i) < ";
            // uint(i) turns -1 into 4294967295, so one comparison refuses both ends. The clamp
            // keeps the index inside the array even where the compiler evaluates both sides of the
            // choice.
            append_number(head, constants);
            head += "u ? kd_";
            head += stage;
            head += "_c[clamp(i, 0, ";
            append_number(head, constants - 1);
            head += ")] : vec4(0.0); }\n";
        }
        if (helpers & helper::input) {
            // The same bounds for the input array: an index outside it reads as zero.
            head += "vec4 kd_input(int i)\n{\n    return i >= 0 && i < ";
            append_number(head, input_file());
            head += " ? v[clamp(i, 0, ";
            append_number(head, input_file() - 1);
            head += ")] : vec4(0.0);\n}\n";
        }
        // Prototypes, since main comes first in the body and calls subroutines defined after it,
        // and these may call one another.
        for (size_t f = 1; f < a.functions.size(); ++f) {
            head += "void l";
            append_number(head, a.functions[f].label);
            head += "();\n";
        }
        head += body;
        return head;
    }
};

} // namespace

// Fills `out` by appending to its lists, so it should arrive with them empty. The lists must agree
// with the text in names, locations and order, as the backend binds by them.
void write_glsl(const program_t& program, const analysis_t& analysis, sm3_translation_t& out) {
    writer_t w(program, analysis);
    out.program.vertex = analysis.vertex;
    out.program.text = w.text();
    // The index k is the location text() gave the input; usage and index tell the backend which
    // vertex element feeds it.
    if (analysis.vertex)
        for (size_t k = 0; k < analysis.inputs.size(); ++k)
            out.program.attributes.push_back(
                {uint8_t(k), uint8_t(analysis.inputs[k].usage), uint8_t(analysis.inputs[k].usage_index)});
    // The name is built here a second time and must match what sample() and the declarations
    // write, "ps_s0" for sampler 0 of a pixel shader.
    for (uint32_t s = 0; s < pixel_samplers; ++s)
        if (analysis.sampler_types[s])
            out.samplers.push_back({std::string(analysis.vertex ? "vs_s" : "ps_s") + std::to_string(s), s,
                                    analysis.sampler_types[s]});
    // The side that meets the other stage: what a vertex shader gives or a pixel shader takes. For
    // a vertex shader the position is in the list too, though the text has no varying for it.
    for (const declaration_t& d : analysis.vertex ? analysis.outputs : analysis.inputs)
        out.varyings.push_back({d.usage, d.usage_index, d.reg, d.mask});
    out.colour_outputs = analysis.colour_outputs_written;
    out.depth_output = analysis.depth_written;
    // Directly read literals are constants of the text. Just relative reads go to the uniform
    // array, so only then must the backend write these values into it.
    if (analysis.constants_relative)
        for (const analysis_t::float_literal_t& f : analysis.float_literals) {
            sm3_literal_t l{f.reg, {}};
            // Copied as bits, so infinities, NaNs and -0 arrive unchanged.
            std::memcpy(l.value, f.bits, sizeof l.value);
            out.literals.push_back(l);
        }
}

} // namespace platform::sm3
