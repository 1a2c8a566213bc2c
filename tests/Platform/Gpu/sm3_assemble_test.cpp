// The shader-model-3 assembler: instructions as the platform encodes them, the constant table from the
// listing's comment block, and mistakes named with their line.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/sm3_assemble.h"

using namespace platform;

namespace {

// The instruction tokens after the version and the constant table, the end token left out.
std::vector<uint32_t> instructions(const std::vector<uint8_t>& code) {
    shader_code_t walked;
    // EXPECT rather than ASSERT, since an ASSERT returns without a value and this function must
    // return one; after a failed read the loop below runs over whatever was walked.
    EXPECT_TRUE(shader_code_read(code.data(), code.size(), walked));
    std::vector<uint32_t> out;
    // An instruction's length counts the tokens after its own, so the inner loop runs to k =
    // length inclusive: endif, of length 0, still gives one token. The token field is an index in
    // 32-bit words, hence the factor 4 into the byte vector.
    for (const shader_code_t::instruction_t& ins : walked.instructions)
        for (uint32_t k = 0; k <= ins.length; ++k) {
            uint32_t t;
            std::memcpy(&t, code.data() + (ins.token + k) * 4, 4);
            out.push_back(t);
        }
    return out;
}

// Assembles text that has to be accepted. A refusal is recorded with its line and reason, but the
// code is still returned, so callers check their own reads of it.
std::vector<uint8_t> assembled(const std::string& text) {
    std::vector<uint8_t> code;
    sm3_assembly_error_t error;
    EXPECT_TRUE(sm3_assemble(text, code, &error)) << error.line << ": " << error.reason;
    return code;
}

} // namespace

TEST(Sm3Assemble, InstructionsAsThePlatformEncodesThem) {
    // The comment after the first declaration is inside the literal and reaches the assembler too:
    // it must be skipped without adding a token.
    const std::vector<uint8_t> code = assembled(R"(ps_3_0
dcl_texcoord1 v2.xy   // usage 5, index 1
dcl_cube s3
def c4, 1, 0.5, 0, -2
mul_sat r0.xz, -v2_abs.yxzw, c4[aL]
setp_le p0.x, r0.x, c4.y
(!p0.x) texldb r1, r0, s3
if_gt r0.x, c4.y
endif
)");
    // The low 16 bits of an instruction token are the opcode and bits 24 to 27 the count of tokens
    // after it. mul_sat has 4: destination, first source, c4 and the extra aL token its relative
    // address needs. In its destination 0x80150000 the 5 is the mask .xz and the 1 above it the
    // saturate bit. Comparisons sit from bit 16 up (le is 6, gt is 1). A predicate sets bit 28 and
    // puts its own token right after the destination.
    EXPECT_EQ(instructions(code), (std::vector<uint32_t>{
                                      0x0200001F, 0x80010005, 0x90030002,             // dcl_texcoord1 v2.xy
                                      0x0200001F, 0x98000000, 0xA00F0803,             // dcl_cube s3
                                      0x05000051, 0xA00F0004, 0x3F800000, 0x3F000000, // def
                                      0x00000000, 0xC0000000,                         //
                                      0x04000005, 0x80150000, 0x9CE10002, 0xA0E42004, 0xF0000800, // mul_sat
                                      0x0306005E, 0xB0011000, 0x80000000, 0xA0550004,             // setp_le
                                      0x14020042, 0x800F0001, 0xBD001000, 0x80E40000, 0xA0E40803, // (!p0.x) texldb
                                      0x02010029, 0x80000000, 0xA0550004, 0x0000002B}));
    // The declarations' usages, as the platform's readers find them.
    std::vector<shader_semantic_t> semantics;
    ASSERT_TRUE(shader_input_semantics_read(code.data(), code.size(), semantics));
    // Two declarations went in, but the sampler's is no input, so just v2 is listed.
    ASSERT_EQ(semantics.size(), 1u);
    EXPECT_EQ(semantics[0].usage, 5u);
    EXPECT_EQ(semantics[0].usage_index, 1u);
}

TEST(Sm3Assemble, TheConstantTableComesFromTheListingsBlock) {
    // The parameter lines give types, the register rows give places and sizes, and the two are
    // joined by name. The whole block stands before the version line, which need only be the first
    // line that is not a comment.
    const std::vector<uint8_t> code = assembled(R"(// Parameters:
//
//   row_major float4x4 worldMtx;
//   float4 lights[3];
//   samplerCUBE sky;
//
// Registers:
//
//   Name     Reg   Size
//   -------- ----- ----
//   worldMtx c0       4
//   lights   c4       3
//   count    i1       1
//   sky      s2       1
vs_3_0
dcl_position v0
dcl_position o0
mov o0, v0
)");
    shader_constant_table_data_t table;
    bool found = false;
    ASSERT_TRUE(shader_constant_table_read(code.data(), code.size(), table, found));
    ASSERT_TRUE(found);
    EXPECT_EQ(table.target, "vs_3_0");
    // The order is that of the register rows, with count third although no parameter line names
    // it. ASSERT, because the indexing below needs all four.
    ASSERT_EQ(table.constants.size(), 4u);
    const shader_constant_info_t& m = table.constants[0];
    EXPECT_EQ(m.name, "worldMtx");
    EXPECT_EQ(m.register_set, register_set::float4);
    EXPECT_EQ(m.register_count, 4u);
    EXPECT_EQ(m.parameter_class, parameter_class::matrix_rows);
    EXPECT_EQ(m.rows, 4u);
    EXPECT_EQ(m.columns, 4u);
    // The row "lights c4 3" starts at register 4, just past the four registers of worldMtx, and
    // its three registers are the three elements of the float4 array.
    EXPECT_EQ(table.constants[1].register_index, 4u);
    EXPECT_EQ(table.constants[1].elements, 3u);
    EXPECT_EQ(table.constants[2].register_set, register_set::int4); // no parameter line: from its registers
    EXPECT_EQ(table.constants[2].parameter_type, parameter_type::int_);
    EXPECT_EQ(table.constants[3].register_set, register_set::sampler);
    EXPECT_EQ(table.constants[3].parameter_type, parameter_type::samplercube);
    EXPECT_EQ(table.constants[3].register_index, 2u);
}

TEST(Sm3Assemble, MistakesAreNamedWithTheirLine) {
    const struct {
        const char* text;
        uint32_t line;
        const char* reason;
    } cases[] = {
        {"mov r0, c0\n", 1, "the first line is the version: vs_3_0 or ps_3_0"},
        {"ps_3_0\nmov r0, c0, c1\n", 2, "mov takes 2 operands"},
        {"ps_3_0\n\nfoo r0, c0\n", 3, "unknown instruction: foo"},
        {"ps_3_0\nmov r0.yx, c0\n", 2, "write mask out of order: .yx"},
        {"ps_3_0\nmov o0, c0\n", 2, "register o belongs to the other stage"},
        {"vs_3_0\nmov r0, c[a1.x]\n", 2, "relative address is a0.x (or .y, .z, .w) or aL: c[a1.x]"},
        {"ps_3_0\n(r0) mov r0, c0\n", 2, "an instruction's predicate is p0"},
        {"ps_3_0\ndcl_texcoord99 v0\n", 2, "bad usage index: texcoord99"},
        {"ps_3_0\ndef c0, 1, 2, x, 4\n", 2, "bad float: x"},
        {"ps_3_0\nsetp p0, r0, r1\n", 2, "setp takes a comparison: setp_gt, setp_lt, ..."},
        {"", 1, "no version line (vs_3_0 or ps_3_0)"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> code;
        sm3_assembly_error_t error;
        // Just the refusal and the error are checked; what a failed call leaves in code is not
        // looked at.
        EXPECT_FALSE(sm3_assemble(c.text, code, &error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        // The whole message is compared, not a part of it, so a change of wording in the assembler
        // has to be made in the table as well.
        EXPECT_EQ(error.reason, c.reason) << c.text;
    }
}
