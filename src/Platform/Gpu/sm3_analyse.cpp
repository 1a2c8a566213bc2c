/*
 * Checks a decoded shader model 3 program against the rules of its stage and gathers what it uses
 * into an analysis_t. analyse turns away other versions, then runs analyser_t::structure, which
 * reads the instructions once in order, sending declarations to declare and the others to operands
 * while it tracks blocks and splits the code into functions. It then combines nesting and cost
 * over the calls, callees before callers. A broken rule throws through refuse, and analyse turns
 * that into the reason text. Since one pass both records and checks, a sampler's declaration must
 * come before its first read.
 */
#include "Platform/Gpu/sm3_analyse.h"

#include <algorithm>

#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/sm3_print.h"
#include "Platform/Gpu/sm3_slots.h"

namespace platform::sm3 {
namespace {

// Carries the reason from a failed check up to analyse, the one place that catches it; no check
// has to pass a failure back by hand.
struct refusal_t {
    std::string reason;
};

[[noreturn]] void refuse(std::string why) { throw refusal_t{std::move(why)}; }

// Rows of a matrix instruction's second source.
uint32_t matrix_rows(uint32_t opcode) {
    switch (opcode) {
    case op::m4x4:
    case op::m3x4:
        return 4;
    case op::m4x3:
    case op::m3x3:
        return 3;
    case op::m3x2:
        return 2;
    // Operands takes 1 from this, so an ordinary instruction gets no extra rows.
    default:
        return 1;
    }
}

bool texture_instruction(uint32_t opcode) {
    return opcode == op::texld || opcode == op::texldl || opcode == op::texldd;
}

bool is_declaration(uint32_t opcode) {
    return opcode == op::dcl || opcode == op::def || opcode == op::defi || opcode == op::defb;
}

// Works directly on the caller's analysis: a is a reference, so what was noted before a refusal
// stays in it. The checks rely on their order, in_file coming before any use of a register number
// as an index or a bit position.
struct analyser_t {
    const program_t& program;
    analysis_t& a;
    const bool vertex;
    const instruction_t* at = nullptr; // the instruction being read, for reasons

    std::string name(const operand_t& o) const { return print_register(o, vertex); }

    uint32_t float_constants() const {
        return vertex ? gpu_vertex_shader_float_registers : gpu_pixel_shader_float_registers;
    }

    // The number of registers of a kind the stage has (0: none).
    uint32_t file_size(uint32_t type) const {
        // A size of 0 is how in_file learns that the stage lacks the register kind altogether, so
        // a kind not listed here is refused as well.
        switch (type) {
        case reg::temp:
            return temp_registers;
        case reg::input:
            return vertex ? vertex_inputs : pixel_inputs;
        case reg::constant:
            return float_constants();
        case reg::address:
            return vertex ? 1 : 0;
        case reg::output:
            return vertex ? output_registers : 0;
        case reg::const_int:
            return int_registers;
        case reg::color_out:
            return vertex ? 0 : colour_outputs;
        case reg::depth_out:
            return vertex ? 0 : 1;
        case reg::sampler:
            return vertex ? vertex_samplers : pixel_samplers;
        case reg::const_bool:
            return bool_registers;
        case reg::loop:
            return 1;
        case reg::misc:
            return vertex ? 0 : 2;
        case reg::label:
            return labels;
        case reg::predicate:
            return 1;
        default:
            return 0;
        }
    }

    // Checks that a register, and the extra_rows registers after it, exist in this stage, and that
    // a relative address is one the register may have. In a file of 256, register 252 with 3 extra
    // rows ends at 255 and passes, while 253 reaches 256 and is refused. The sum is made in 64
    // bits so that a huge number cannot wrap back into range.
    void in_file(const operand_t& o, uint32_t extra_rows = 0) {
        const uint32_t size = file_size(o.type);
        if (size == 0)
            refuse("register " + name(o) + ", which a " + (vertex ? "vertex" : "pixel") + " shader has not");
        if (uint64_t(o.number) + extra_rows >= size)
            refuse("register " + name(o) + (extra_rows ? " and the rows after it" : "") + " past the " +
                   std::to_string(size) + " of its file");
        // For a relative operand the check above covers only the base number; the register reached
        // at run time is not known here.
        if (!o.relative)
            return;
        const bool through_a0 = o.address_type == reg::address && vertex;
        const bool through_al = o.address_type == reg::loop;
        const bool addressable = o.type == reg::constant || o.type == reg::input || (o.type == reg::output && vertex);
        // Constants may be indexed by a0 (vertex only) or aL; inputs and vertex outputs by aL
        // alone; nothing else takes a relative address.
        if (!addressable || (!through_a0 && !through_al) || (o.type != reg::constant && !through_al))
            refuse("register " + name(o) + ": a relative address this register or stage has not");
        if (through_a0)
            a.address = true;
        else
            a.loop_counter = true;
    }

    // A source read as a value (not a sampler, label or condition).
    void value(const operand_t& o, uint32_t extra_rows = 0) {
        switch (o.type) {
        case reg::temp:
        case reg::input:
        case reg::constant:
        case reg::const_int:
        case reg::const_bool:
        case reg::loop:
        case reg::address:
        case reg::misc:
        case reg::predicate:
            break;
        default:
            refuse("register " + name(o) + " read as a value");
        }
        // Only negation, absolute value and the two together are taken on values. The ! modifier
        // belongs to conditions and is handled there.
        if (o.modifiers != srcmod::none && o.modifiers != srcmod::negate && o.modifiers != srcmod::abs &&
            o.modifiers != srcmod::abs_negate)
            refuse("source modifier " + std::to_string(o.modifiers) + ", which shader model 3 has not, on " + name(o));
        in_file(o, extra_rows);
        note_read(o, extra_rows);
    }

    // Records a read so that later stages know which registers the code needs. The caller must
    // have run in_file with the same extra_rows first, because the register number becomes a shift
    // count here.
    void note_read(const operand_t& o, uint32_t extra_rows = 0) {
        switch (o.type) {
        case reg::temp:
            for (uint32_t k = 0; k <= extra_rows; ++k)
                a.temps |= 1u << (o.number + k);
            break;
        case reg::constant:
            // A relative read could land on any constant, so it sets a flag and leaves
            // constants_end alone. A direct one moves the end past its last row: a four-row matrix
            // at c10 gives 10 + 3 + 1 = 14.
            if (o.relative)
                a.constants_relative = true;
            else
                a.constants_end = std::max(a.constants_end, o.number + extra_rows + 1);
            break;
        case reg::input:
            a.inputs_relative = a.inputs_relative || o.relative;
            break;
        case reg::const_int:
            for (uint32_t k = 0; k <= extra_rows; ++k)
                a.int_registers_read |= 1u << (o.number + k);
            break;
        case reg::const_bool:
            for (uint32_t k = 0; k <= extra_rows; ++k)
                a.bool_registers_read |= 1u << (o.number + k);
            break;
        case reg::address:
            a.address = true;
            break;
        case reg::loop:
            a.loop_counter = true;
            break;
        case reg::predicate:
            a.predicate = true;
            break;
        case reg::misc:
            (o.number == 0 ? a.position : a.face) = true;
            break;
        default:
            break;
        }
    }

    // A boolean or predicate source of if, callnz and a predicated instruction.
    void condition(const operand_t& o, bool predicate_only) {
        // A predicate register always serves as a condition; a boolean constant serves only where
        // predicate_only is false, which is if and callnz, not breakp or a predicated instruction.
        if (o.type != reg::predicate && (predicate_only || o.type != reg::const_bool))
            refuse("register " + name(o) + " as a condition");
        if (o.modifiers != srcmod::none && o.modifiers != srcmod::not_)
            refuse("a condition modified other than by !");
        in_file(o);
        note_read(o);
    }

    // Requires one exact register kind with no modifiers, for operands whose kind the instruction
    // fixes. It still notes the read, so a loop marks aL as used and its integer register as read;
    // labels leave no note.
    void of_kind(const operand_t& o, uint32_t type, const char* what) {
        if (o.type != type || o.modifiers != 0)
            refuse(std::string(what) + " where " + name(o) + " stands");
        in_file(o);
        note_read(o);
    }

    // Checks where an instruction writes and records it. The register must exist before its number
    // is used as a bit position below, so in_file comes first.
    void destination(const instruction_t& ins) {
        const operand_t& d = ins.dest;
        if (d.mask == 0)
            refuse("a destination of no components");
        if (d.shift)
            refuse("a result shift, which shader model 3 has not");
        if (d.modifiers & ~(dstmod::saturate | dstmod::partial_precision | dstmod::centroid))
            refuse("destination modifier 8, which shader model 3 has not");
        in_file(d);
        const bool mova = ins.opcode == op::mova, setp = ins.opcode == op::setp, kill = ins.opcode == op::texkill;
        // The comparison works both ways: mova must write the address register, and no other
        // instruction may. The setp test below ties the predicate register in the same manner.
        if (mova != (d.type == reg::address))
            refuse(mova ? "mova into " + name(d) : "a write to a0 other than by mova");
        if (setp != (d.type == reg::predicate))
            refuse(setp ? "setp into " + name(d) : "a write to p0 other than by setp");
        // texkill keeps the register it tests in the destination slot but reads it. It is
        // therefore noted as a read, and it returns early because the switch below would refuse an
        // input register as a write.
        if (kill) {
            if (d.type != reg::temp && d.type != reg::input)
                refuse("texkill of " + name(d));
            note_read(d);
            return;
        }
        switch (d.type) {
        case reg::temp:
            a.temps |= 1u << d.number;
            break;
        case reg::output:
            a.outputs_relative = a.outputs_relative || d.relative;
            break;
        case reg::color_out:
            a.colour_outputs_written |= 1u << d.number;
            break;
        case reg::depth_out:
            a.depth_written = true;
            break;
        case reg::address:
            a.address = true;
            break;
        case reg::predicate:
            a.predicate = true;
            break;
        // Inputs, constants, samplers, aL and the other kinds left over can be read or named but
        // not written.
        default:
            refuse("a write to " + name(d));
        }
    }

    // Handles both literals (def, defi, defb) and dcl. Literals are stored by register number and
    // return early; a dcl goes on to the sampler, misc, or input and output rules. The numbers
    // index arrays and bit masks, so in_file must pass first.
    void declare(const instruction_t& ins) {
        const operand_t& d = ins.dest;
        if (ins.controls || ins.predicated)
            refuse("a declaration with controls or a predicate");
        if (d.mask == 0)
            refuse("a declaration of no components of " + name(d));
        in_file(d);
        if (ins.opcode == op::def || ins.opcode == op::defi || ins.opcode == op::defb) {
            // Each literal instruction may only fill its own file: def the float constants, defi
            // the integers, defb the booleans.
            const uint32_t want = ins.opcode == op::def ? reg::constant : ins.opcode == op::defi ? reg::const_int : reg::const_bool;
            if (d.type != want || d.modifiers || d.shift)
                refuse("a literal of " + name(d) + (d.type == want ? " with modifiers" : ""));
            if (ins.opcode == op::def) {
                analysis_t::float_literal_t f{d.number, {}};
                std::copy(ins.values, ins.values + 4, f.bits);
                const auto same = [&](const analysis_t::float_literal_t& l) { return l.reg == d.number; };
                // A second def of the same register replaces the first, which keeps one entry per
                // register, as float_literal relies on.
                a.float_literals.erase(std::remove_if(a.float_literals.begin(), a.float_literals.end(), same),
                                       a.float_literals.end());
                a.float_literals.push_back(f);
            } else if (ins.opcode == op::defi) {
                // The words are carried as unsigned and read here as signed, so 0xFFFFFFFF becomes
                // -1.
                for (int k = 0; k < 4; ++k)
                    a.int_literals[d.number][size_t(k)] = int32_t(ins.values[k]);
                a.int_registers_defined |= 1u << d.number;
            } else {
                a.bool_literals[d.number] = ins.values[0] != 0;
                a.bool_registers_defined |= 1u << d.number;
            }
            return;
        }
        if (d.shift || (d.modifiers & ~(dstmod::partial_precision | dstmod::centroid)))
            refuse("a declaration modified other than by _pp and _centroid");
        // The first test is true when exactly one side of the pairing is missing: a sampler
        // without a texture type, or another register with one. The second keeps usages off
        // samplers.
        if ((d.type == reg::sampler) == (ins.texture_type == 0) || (d.type == reg::sampler && (ins.usage || ins.usage_index)))
            refuse(d.type == reg::sampler ? "sampler " + name(d) + " declared with a usage or without a texture type"
                                          : "register " + name(d) + " declared with a texture type");
        if (d.type == reg::sampler) {
            if (ins.texture_type != texture_type::two_d && ins.texture_type != texture_type::cube &&
                ins.texture_type != texture_type::volume)
                refuse("sampler " + name(d) + " declared of texture type " + std::to_string(ins.texture_type));
            // Zero in sampler_types stands for undeclared, both here and when operands checks a
            // sampler before it is read.
            if (a.sampler_types[d.number])
                refuse("sampler " + name(d) + " declared twice");
            a.sampler_types[d.number] = ins.texture_type;
            return;
        }
        // Position and face registers need no entry; note_read marks them when the code reads
        // them.
        if (d.type == reg::misc) {
            if (ins.usage || ins.usage_index)
                refuse(name(d) + " declared with a usage");
            return;
        }
        if (d.type != reg::input && d.type != reg::output)
            refuse("a declaration of " + name(d));
        if (ins.usage > 13)
            refuse("usage " + std::to_string(ins.usage) + ", which the platform has not");
        std::vector<declaration_t>& list = d.type == reg::input ? a.inputs : a.outputs;
        for (const declaration_t& other : list) {
            if (other.usage == ins.usage && other.usage_index == ins.usage_index)
                refuse("two declarations of one usage and index (" + name(d) + ")");
            // Two declarations may share a register when their components are apart, such as o1.xy
            // (mask 0x3) with o1.zw (mask 0xC). A vertex input may not be shared even then.
            if (other.reg == d.number && ((other.mask & d.mask) || (vertex && d.type == reg::input)))
                refuse("two declarations of " + name(d) + "'s components");
        }
        if (d.mask == 0)
            refuse("a declaration of no components of " + name(d));
        list.push_back({d.number, d.mask, ins.usage, ins.usage_index, (d.modifiers & dstmod::centroid) != 0});
        // Usage 0 with index 0 is the position and is left out of the count. The declaration just
        // added is already in the list, so max_varyings others pass and one more is refused.
        if (d.type == reg::output &&
            std::count_if(list.begin(), list.end(), [](const declaration_t& o) { return o.usage || o.usage_index; }) >
                int(max_varyings))
            refuse("more than " + std::to_string(max_varyings) + " outputs besides the position, which GL does not carry");
    }

    // Checks one instruction that is not a declaration: predicate, controls, destination, stage,
    // then sources. structure calls it before using the operands itself, so labels, calls and
    // samplers are known to be of the right kind by then.
    void operands(const instruction_t& ins) {
        const uint32_t opcode = ins.opcode;
        const bool texture = texture_instruction(opcode);
        if (ins.predicated) {
            if (!ins.has_dest)
                refuse("a predicated instruction without a destination");
            condition(ins.predicate, true);
        }
        const uint32_t controls = ins.controls;
        // The controls field holds a comparison for these three instructions and the sampling
        // variant for texld. Any other instruction must leave it 0.
        if (opcode == op::ifc || opcode == op::breakc || opcode == op::setp) {
            if (controls < cmp::gt || controls > cmp::le)
                refuse("comparison " + std::to_string(controls) + ", which shader model 3 has not");
        } else if (opcode == op::texld) {
            if (controls > texld_bias)
                refuse("texld with controls " + std::to_string(controls));
        } else if (controls) {
            refuse("controls " + std::to_string(controls) + " on an instruction that takes none");
        }
        if (ins.has_dest)
            destination(ins);
        switch (opcode) {
        case op::sincos:
            // Mask bits run x 1, y 2, z 4, w 8, so 0xC covers z and w, and the 0x8 for crs covers
            // w.
            if (ins.dest.mask & 0xC)
                refuse("sincos writing z or w");
            break;
        case op::crs:
            if (ins.dest.mask & 0x8)
                refuse("crs writing w");
            break;
        default:
            break;
        }
        // dsx, dsy, texld, texldd and texkill depend on pixel neighbours or on discarding a pixel,
        // which a vertex shader does not have; texldl names its level itself.
        if (vertex && (opcode == op::texkill || opcode == op::dsx || opcode == op::dsy ||
                       opcode == op::texld || opcode == op::texldd))
            refuse(std::string(form_of(opcode)->name) + " in a vertex shader (texldl samples there)");
        // Flow control takes labels, conditions and loop registers instead of values, so each of
        // these returns before the general loop over sources, where value would refuse a label.
        switch (opcode) {
        case op::call:
        case op::label:
            of_kind(ins.sources[0], reg::label, "a label");
            return;
        case op::callnz:
            of_kind(ins.sources[0], reg::label, "a label");
            condition(ins.sources[1], false);
            return;
        case op::if_:
            condition(ins.sources[0], false);
            return;
        case op::breakp:
            condition(ins.sources[0], true);
            return;
        case op::loop:
            of_kind(ins.sources[0], reg::loop, "aL");
            of_kind(ins.sources[1], reg::const_int, "an integer register");
            return;
        case op::rep:
            of_kind(ins.sources[0], reg::const_int, "an integer register");
            return;
        default:
            break;
        }
        for (uint32_t s = 0; s < ins.source_count; ++s) {
            const operand_t& o = ins.sources[s];
            // The second source of a texture instruction is the sampler, which is not a value and
            // takes neither a relative address nor a modifier.
            if (texture && s == 1) {
                if (o.type != reg::sampler || o.relative || o.modifiers != srcmod::none)
                    refuse(std::string(form_of(opcode)->name) + " sampling " + name(o));
                in_file(o);
                if (!a.sampler_types[o.number])
                    refuse("sampler " + name(o) + " read without its declaration");
                continue;
            }
            // Only the second source of a matrix instruction spans several registers: m4x4 gives 4
            // - 1 = 3 rows after the named one, while an add gives 0.
            value(o, s == 1 ? matrix_rows(opcode) - 1 : 0);
        }
    }

    // A call as it stands: its function, its label, and the loops and if blocks open around it.
    struct call_t {
        size_t from = 0;
        uint32_t label = 0;
        uint32_t loops = 0, ifs = 0;
    };

    // What a function comes to, through the calls it makes: the deepest loop and if nesting, the
    // deepest chain of calls, and its compile units with every call written out.
    struct reach_t {
        uint32_t loops = 0, ifs = 0, calls = 0;
        // units is the function's own cost; written starts from it and adds the written cost of
        // the callee at each call.
        uint64_t units = 0, written = 0;
    };

    // Blocks, functions and calls.
    void structure() {
        // Opcodes of the blocks still open, innermost last. An ending instruction must match the
        // last entry.
        std::vector<uint32_t> open;
        std::vector<call_t> calls;
        std::vector<reach_t> reach;
        bool ended = false;
        function_t current{true, 0, 0, 0};
        uint32_t loops = 0, ifs = 0, slots = 0;
        reach_t here;
        // Keeps reach in step with a.functions, so one index serves both, and clears the counts
        // for the function that follows.
        const auto close_function = [&](size_t end) {
            current.end = end;
            a.functions.push_back(current);
            reach.push_back(here);
            here = {};
        };
        const std::vector<instruction_t>& list = program.instructions;
        size_t ret_at = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            const instruction_t& ins = list[i];
            at = &ins;
            slots += instruction_slots(ins);
            if (slots > max_instruction_slots)
                refuse("code of more than " + std::to_string(max_instruction_slots) + " instruction slots");
            if (ins.opcode == op::label) {
                operands(ins);
                if (!open.empty())
                    refuse("a label inside a block");
                // The end index is exclusive: a function stops before its ret, or before the next
                // label when it has none.
                close_function(ended ? ret_at : i);
                // The function just closed is already in the list, so two neighbouring subroutines
                // with one label are caught too.
                for (const function_t& f : a.functions)
                    if (!f.main && f.label == ins.sources[0].number)
                        refuse("label l" + std::to_string(f.label) + " defined twice");
                current = {false, ins.sources[0].number, i + 1, 0};
                ended = false;
                continue;
            }
            if (is_declaration(ins.opcode)) {
                declare(ins);
                continue;
            }
            // Once a function has returned, only nops, further rets, declarations and a new label
            // may follow; a label starts the next function and clears ended.
            if (ins.opcode != op::nop && ended && ins.opcode != op::ret)
                refuse("an instruction after ret outside a subroutine");
            operands(ins);
            // A repeated ret stops here, so ret_at keeps the first one, and nothing after it adds
            // to the function's cost.
            if (ins.opcode == op::nop || ended)
                continue;
            // The sampler index can be used because operands has just checked that the second
            // source is a declared sampler. Its texture type is handed on to the cost; other
            // instructions pass 0.
            here.units += compile_units(ins, texture_instruction(ins.opcode) ? a.sampler_types[ins.sources[1].number] : 0);
            switch (ins.opcode) {
            case op::ret:
                if (!open.empty())
                    refuse("ret inside a block");
                ended = true;
                ret_at = i;
                break;
            case op::if_:
            case op::ifc:
                open.push_back(op::if_);
                if (++ifs > max_if_nesting)
                    refuse("if blocks nested deeper than " + std::to_string(max_if_nesting));
                here.ifs = std::max(here.ifs, ifs);
                break;
            case op::else_:
                if (open.empty() || open.back() != op::if_)
                    refuse("else without its if");
                // Replacing the entry, not adding one, lets endif close either form with one pop
                // and makes a second else for the same if fail.
                open.back() = op::else_;
                break;
            case op::endif:
                if (open.empty() || (open.back() != op::if_ && open.back() != op::else_))
                    refuse("endif without its if");
                open.pop_back();
                --ifs;
                break;
            case op::loop:
            case op::rep:
                open.push_back(ins.opcode);
                if (++loops > max_loop_nesting)
                    refuse("loops nested deeper than " + std::to_string(max_loop_nesting));
                here.loops = std::max(here.loops, loops);
                break;
            case op::endloop:
            case op::endrep:
                // loop pairs only with endloop and rep only with endrep, though both count as one
                // loop level.
                if (open.empty() || open.back() != (ins.opcode == op::endloop ? op::loop : op::rep))
                    refuse(std::string(ins.opcode == op::endloop ? "endloop" : "endrep") + " without its start");
                open.pop_back();
                --loops;
                break;
            case op::break_:
            case op::breakc:
            case op::breakp:
                // The count is used instead of the innermost block, so a break within an if inside
                // a loop is accepted. A label cannot stand inside a block, so the count is back at
                // 0 when a function begins.
                if (loops == 0)
                    refuse("break outside a loop of its own function");
                break;
            case op::call:
            case op::callnz:
                // The current function is not yet in a.functions, so the list's size is the index
                // it will get on closing. The open loops and ifs are kept because the callee's own
                // nest inside them.
                calls.push_back({a.functions.size(), ins.sources[0].number, loops, ifs});
                break;
            default:
                break;
            }
        }
        // The checks from here on concern whole functions, so analyse must not blame the last
        // instruction read.
        at = nullptr;
        if (!open.empty())
            refuse("a block without its end");
        close_function(ended ? ret_at : list.size());

        // Every call reaches a subroutine, and none reaches itself.
        const auto function_of = [&](uint32_t label) -> size_t {
            for (size_t f = 0; f < a.functions.size(); ++f)
                if (!a.functions[f].main && a.functions[f].label == label)
                    return f;
            refuse("a call to label l" + std::to_string(label) + ", which no code defines");
        };
        // For each function, its calls as callee index and call record. The pointers into calls
        // hold because nothing is added to that vector any more.
        std::vector<std::vector<std::pair<size_t, const call_t*>>> callees(a.functions.size());
        for (const call_t& c : calls)
            callees[c.from].push_back({function_of(c.label), &c});
        // Callees are reached before their callers: what a call opens inside the loops and ifs around
        // it nests in them, and the instructions a function comes to with its calls written out (as GL
        // compiles calls) are bounded, however the subroutines call one another.
        const uint64_t most_units = max_compile_units;
        for (size_t f : callees_first(callees)) {
            reach_t& r = reach[f];
            r.written = r.units;
            for (const auto& [callee, c] : callees[f]) {
                const reach_t& in = reach[callee];
                // A call standing inside 2 loops to a subroutine whose own depth is 1 makes the
                // caller 3 deep. The ifs add up likewise, and each call lengthens the chain by 1.
                r.loops = std::max(r.loops, c->loops + in.loops);
                r.ifs = std::max(r.ifs, c->ifs + in.ifs);
                r.calls = std::max(r.calls, 1 + in.calls);
                // Capped one past the limit, so the sum still fails the check below but cannot
                // overflow. Without the cap, subroutines that each call the next one twice would
                // double the cost at each level.
                r.written = std::min<uint64_t>(r.written + in.written, most_units + 1);
            }
            const std::string through = " through the calls of " + function_name(f);
            if (r.loops > max_loop_nesting)
                refuse("loops nested deeper than " + std::to_string(max_loop_nesting) + through);
            if (r.ifs > max_if_nesting)
                refuse("if blocks nested deeper than " + std::to_string(max_if_nesting) + through);
            if (r.calls > max_call_nesting)
                refuse("calls nested deeper than " + std::to_string(max_call_nesting) + " from " + function_name(f));
            if (r.written > most_units)
                refuse("code that comes to more than " + std::to_string(most_units) +
                       " units of GL's compile time with its calls written out, in " + function_name(f));
            // Covers each function, including subroutines that main never calls.
            a.deepest_loop = std::max(a.deepest_loop, r.loops);
        }
        a.slots = slots;
        // Main is the first function closed, so index 0 is its cost with its calls written out;
        // subroutines it does not reach are not in this number.
        a.compile_units = reach[0].written;
    }

    std::string function_name(size_t f) const {
        return a.functions[f].main ? std::string("main") : "subroutine l" + std::to_string(a.functions[f].label);
    }

    // The functions in an order that has every callee before its callers; refused where a subroutine
    // reaches itself.
    template <class callee_list_t>
    std::vector<size_t> callees_first(const std::vector<callee_list_t>& callees) {
        // A depth-first walk with its own stack, so a long chain of calls does not deepen the
        // native one. A function joins order once its callees are done: if main calls l1 and l1
        // calls l2, the order is l2, l1, main.
        std::vector<size_t> order;
        std::vector<int> state(a.functions.size(), 0); // 0 unseen, 1 on the path, 2 done
        std::vector<std::pair<size_t, size_t>> stack;  // (function, next callee)
        // Starting from each function in turn also reaches subroutines nobody calls, so a cycle
        // among those is refused too.
        for (size_t root = 0; root < a.functions.size(); ++root) {
            if (state[root])
                continue;
            stack.push_back({root, 0});
            state[root] = 1;
            while (!stack.empty()) {
                auto& [f, next] = stack.back();
                if (next == callees[f].size()) {
                    state[f] = 2;
                    order.push_back(f);
                    stack.pop_back();
                    continue;
                }
                // The step to the next callee must happen before the push below, since a push may
                // move the stack's storage and leave f and next dangling.
                const size_t callee = callees[f][next++].first;
                // State 1 means the callee is still on the current path, so it reaches itself,
                // either directly or through others. State 2 is a finished function shared by
                // several callers, which is allowed.
                if (state[callee] == 1)
                    refuse("subroutine l" + std::to_string(a.functions[callee].label) + " calls itself");
                if (state[callee] == 0) {
                    state[callee] = 1;
                    stack.push_back({callee, 0});
                }
            }
        }
        return order;
    }
};

} // namespace

// Returns true with out filled, or false with reason set. out is reset at the start, and after a
// failure it may hold part of the results, so it should be used only on true.
bool analyse(const program_t& program, analysis_t& out, std::string& reason) {
    out = {};
    out.vertex = program.vertex();
    if (program.major() != 3 || program.minor() != 0) {
        reason = "shader model " + std::to_string(program.major()) + "." + std::to_string(program.minor()) +
                 ": only vs_3_0 and ps_3_0 code is translated";
        return false;
    }
    analyser_t analyser{program, out, out.vertex};
    try {
        analyser.structure();
    } catch (const refusal_t& r) {
        reason = r.reason;
        // at is set only while the instructions are being read. token counts 32-bit words, so
        // token 12 is reported as byte 48.
        if (analyser.at)
            reason += " (instruction at byte " + std::to_string(analyser.at->token * 4) + ": " +
                      print_instruction(*analyser.at, out.vertex) + ")";
        return false;
    }
    return true;
}

// Gives the def literal of a constant register, or null when the code defines none. The pointer
// leads into a.float_literals and holds only while that list is unchanged.
const analysis_t::float_literal_t* float_literal(const analysis_t& a, uint32_t reg) {
    for (const analysis_t::float_literal_t& f : a.float_literals)
        if (f.reg == reg)
            return &f;
    return nullptr;
}

} // namespace platform::sm3
