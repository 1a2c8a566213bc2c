// The OpenGL program a compiled shader carries beside its constant table: written and read back whole,
// absent from code made without it, and refused with the byte of the damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/shader_program.h"
#include "Platform/Gpu/sm3_assemble.h"

using namespace platform;

namespace {

shader_program_t vertex_program() {
    shader_program_t p;
    p.attributes = {{0, gpu_declusage::position, 0}, {3, gpu_declusage::texcoord, 2}};
    p.text = "#version 330\nlayout(location = 0) in vec4 p;\nvoid main()\n{\n    gl_Position = p;\n}\n";
    return p;
}

std::vector<uint8_t> code_with(const std::vector<uint8_t>& block, bool vertex = true) {
    shader_code_layout_t layout;
    layout.vertex = vertex;
    layout.constants = {{"worldMtx", register_set::float4, 0, 4, parameter_class::matrix_rows, parameter_type::float_, 4,
                         4, 1, {}}};
    layout.program_tag = shader_program_fourcc;
    layout.program = block;
    return shader_code_write(layout);
}

// The program block's first byte (after its comment token and tag) in code written as above.
size_t block_start(const std::vector<uint8_t>& code) {
    shader_code_t walked;
    EXPECT_TRUE(shader_code_read(code.data(), code.size(), walked));
    for (const shader_code_t::comment_t& c : walked.comments) {
        uint32_t tag;
        std::memcpy(&tag, code.data() + c.first * 4, 4);
        if (tag == shader_program_fourcc)
            return (c.first + 1) * 4;
    }
    return 0;
}

} // namespace

TEST(ShaderProgram, ReadsBackWhatWasWrittenBesideTheConstantTable) {
    const shader_program_t written = vertex_program();
    const std::vector<uint8_t> code = code_with(shader_program_write(written));
    shader_program_t read;
    bool found = false;
    ASSERT_TRUE(shader_program_read(code.data(), code.size(), read, found));
    ASSERT_TRUE(found);
    EXPECT_TRUE(read.vertex);
    EXPECT_EQ(read.attributes, written.attributes);
    EXPECT_EQ(read.text, written.text);
    // The table beside it reads as before.
    shader_constant_table_data_t table;
    bool has_table = false;
    ASSERT_TRUE(shader_constant_table_read(code.data(), code.size(), table, has_table));
    ASSERT_TRUE(has_table);
    EXPECT_EQ(table.constants.at(0).name, "worldMtx");

    const std::vector<uint8_t> plain = shader_code_write(shader_code_layout_t{});
    ASSERT_TRUE(shader_program_read(plain.data(), plain.size(), read, found));
    EXPECT_FALSE(found);
}

TEST(ShaderProgram, DamageIsRefusedAtItsByte) {
    const std::vector<uint8_t> good = code_with(shader_program_write(vertex_program()));
    const size_t start = block_start(good);
    ASSERT_GT(start, 0u);
    const auto patched = [&](size_t at, uint32_t word) {
        std::vector<uint8_t> c = good;
        std::memcpy(c.data() + at, &word, 4);
        return c;
    };
    const size_t text_at = start + 12 + 2 * 4; // version, stage, count, two attributes, then the text's length
    struct case_t {
        std::vector<uint8_t> code;
        size_t offset;
        const char* reason;
    };
    std::vector<uint8_t> nul = good;
    nul[text_at + 4 + 3] = 0;
    const case_t cases[] = {
        {patched(start, 2), start + 4, "unknown version"},
        {patched(start + 4, 1), start + 8, "other stage"},
        {patched(start + 8, 17), start + 12, "attribute count"},
        {patched(start + 12, 0x00000010), start + 12, "attribute out of range"}, // location 16
        {patched(start + 12, 0x00000E00), start + 12, "attribute out of range"}, // usage 14
        {patched(text_at, 0x100000), text_at + 4, "text past the block"},
        {nul, text_at + 4, "holds a NUL"},
    };
    for (const case_t& c : cases) {
        shader_program_t read;
        bool found = false;
        shader_read_error_t error;
        EXPECT_FALSE(shader_program_read(c.code.data(), c.code.size(), read, found, &error)) << c.reason;
        EXPECT_EQ(error.offset, c.offset) << c.reason;
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
    }
    // A pixel shader's block in a vertex shader's code is the other stage's too.
    shader_program_t pixel = vertex_program();
    pixel.vertex = false;
    pixel.attributes.clear();
    const std::vector<uint8_t> mixed = code_with(shader_program_write(pixel), true);
    shader_program_t read;
    bool found = false;
    EXPECT_FALSE(shader_program_read(mixed.data(), mixed.size(), read, found));
}

// Assembled code given its program after the constant table: the program reads back, and the token
// stream, the table and the inputs read as they did; code that carries a program already, or does not
// read, is refused.
TEST(ShaderProgram, AttachedToAssembledCodeBesideItsTokenStream) {
    const char* assembly = "// Parameters:\n//   row_major float4x4 worldMtx;\n// Registers:\n//   worldMtx c0 4\n"
                           "vs_3_0\ndcl_position v0\ndcl_texcoord2 v1\ndcl_position o0\nm4x4 o0, v0, c0\n";
    std::vector<uint8_t> code;
    sm3_assembly_error_t error;
    ASSERT_TRUE(sm3_assemble(assembly, code, &error)) << error.line << ": " << error.reason;
    const shader_program_t program = vertex_program();
    const std::vector<uint8_t> both = shader_program_attach(code.data(), code.size(), program);
    ASSERT_EQ(both.size(), code.size() + 8 + shader_program_write(program).size());

    shader_program_t read;
    bool found = false;
    ASSERT_TRUE(shader_program_read(both.data(), both.size(), read, found));
    ASSERT_TRUE(found);
    EXPECT_EQ(read.attributes, program.attributes);
    EXPECT_EQ(read.text, program.text);
    // The block sits after the table: the code from the first instruction on is the same bytes.
    shader_code_t before, after;
    ASSERT_TRUE(shader_code_read(code.data(), code.size(), before));
    ASSERT_TRUE(shader_code_read(both.data(), both.size(), after));
    ASSERT_EQ(after.instructions.size(), before.instructions.size());
    const size_t first_before = before.instructions.front().token * 4, first_after = after.instructions.front().token * 4;
    EXPECT_TRUE(std::equal(code.begin() + ptrdiff_t(first_before), code.end(), both.begin() + ptrdiff_t(first_after),
                           both.end()));
    shader_constant_table_data_t table;
    bool has_table = false;
    ASSERT_TRUE(shader_constant_table_read(both.data(), both.size(), table, has_table));
    ASSERT_TRUE(has_table);
    EXPECT_EQ(table.constants.at(0).name, "worldMtx");
    std::vector<shader_semantic_t> inputs;
    ASSERT_TRUE(shader_input_semantics_read(both.data(), both.size(), inputs));
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1].usage, gpu_declusage::texcoord);
    EXPECT_EQ(inputs[1].usage_index, 2u);

    EXPECT_TRUE(shader_program_attach(both.data(), both.size(), program).empty()) << "a second program";
    EXPECT_TRUE(shader_program_attach(code.data(), code.size() - 4, program).empty()) << "no end token";
}
