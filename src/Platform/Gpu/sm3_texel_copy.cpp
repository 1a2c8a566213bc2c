/*
 * Recognises a pixel shader made of one texture read into a temporary and one mov of that
 * temporary to oC0. texel_copy_sampler walks the instructions once, remembers the read and the
 * copy, and gives up at the first instruction that does not fit.
 */
#include "Platform/Gpu/sm3_texel_copy.h"

#include "Platform/Gpu/sm3_tokens.h"

namespace platform::sm3 {

namespace {

bool plain_destination(const instruction_t& ins) {
    return ins.has_dest && !ins.predicated && !ins.dest.relative && ins.dest.mask == 0xF && ins.dest.modifiers == 0 &&
           ins.dest.shift == 0;
}

bool plain_source(const operand_t& s) {
    return !s.relative && s.modifiers == srcmod::none && s.swizzle == identity_swizzle;
}

} // namespace

int32_t texel_copy_sampler(const program_t& program) {
    if (program.vertex() || program.major() != 3)
        return -1;
    const instruction_t* read = nullptr;
    const instruction_t* copy = nullptr;
    // For example, "texld r0, v0, s3" then "mov oC0, r0" gives 3.
    for (const instruction_t& ins : program.instructions) {
        switch (ins.opcode) {
        case op::dcl:
        case op::def:
        case op::defi:
        case op::defb:
        case op::nop:
            continue;
        case op::texld:
            // Coordinates and controls are not looked at, as they only affect which texel is read.
            if (read || copy || !plain_destination(ins) || ins.dest.type != reg::temp ||
                ins.sources[1].type != reg::sampler)
                return -1;
            read = &ins;
            continue;
        case op::mov:
            if (!read || copy || !plain_destination(ins) || ins.dest.type != reg::color_out || ins.dest.number != 0 ||
                !plain_source(ins.sources[0]) || ins.sources[0].type != reg::temp ||
                ins.sources[0].number != read->dest.number)
                return -1;
            copy = &ins;
            continue;
        case op::ret:
            // An earlier ret could end the shader before the copy, so it is accepted only as the
            // last instruction.
            if (&ins != &program.instructions.back())
                return -1;
            continue;
        default:
            return -1;
        }
    }
    return read && copy ? int32_t(read->sources[1].number) : -1;
}

} // namespace platform::sm3
