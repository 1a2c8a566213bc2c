/*
 * Weighs one instruction at a time by its opcode. instruction_slots gives the platform's count;
 * compile_units starts from it, replaces it for the opcodes that compile slowly, and adds for
 * predicates and relative addresses. Neither keeps a total, so summing over a program is the
 * caller's work.
 */
#include "Platform/Gpu/sm3_slots.h"

namespace platform::sm3 {

uint32_t instruction_slots(const instruction_t& ins) {
    switch (ins.opcode) {
    case op::dcl:
    case op::def:
    case op::defi:
    case op::defb:
    case op::label:
    case op::comment:
    case op::end:
        return 0;
    case op::sincos:
        return 8;
    case op::m4x4:
    case op::m3x4:
        return 4;
    case op::m4x3:
    case op::m3x3:
    case op::nrm:
    case op::pow:
    case op::lit:
    case op::sgn:
    case op::loop:
    case op::rep:
    case op::if_:
    case op::ifc:
    case op::callnz:
    case op::breakc:
    case op::breakp:
    case op::texldd:
        return 3;
    case op::m3x2:
    case op::crs:
    case op::lrp:
    case op::dp2add:
    case op::call:
    case op::endloop:
    case op::endrep:
    case op::dsx:
    case op::dsy:
    case op::texkill:
    case op::texldl:
        return 2;
    default:
        // Opcodes not listed above, unknown ones included, weigh one.
        return 1;
    }
}

} // namespace platform::sm3

namespace platform::sm3 {

uint32_t compile_units(const instruction_t& ins, uint32_t sampler_type) {
    uint32_t units = instruction_slots(ins);
    switch (ins.opcode) {
    case op::pow:
        units = 8;
        break;
    case op::log:
    case op::logp:
        units = 5;
        break;
    case op::texld:
    case op::texldl:
    case op::texldd:
        // A type that is not known (0) is charged like a cube, the dearest read.
        units = sampler_type == texture_type::two_d ? 4 : sampler_type == texture_type::volume ? 5 : 11;
        break;
    default:
        break;
    }
    // The surcharges add up: a predicated pow with one relative source is 8 + 2 + 2 = 12.
    if (ins.predicated)
        units += 2;
    for (uint32_t s = 0; s < ins.source_count; ++s)
        units += ins.sources[s].relative ? 2 : 0;
    if (ins.has_dest && ins.dest.relative)
        units += 2;
    return units;
}

} // namespace platform::sm3
