/*
 * Writes shader code from a described layout and reads it back through the constant table, input
 * semantics and sampler readers. Intact code must return what the layout said. Damaged code, made
 * by patching words, cutting the end or flipping bits, must be refused or must yield data that
 * stays inside its own bytes. Most tests start from one shared layout and alter a copy, so
 * expected counts and offsets follow from that layout.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Gpu/data_buffer.h"
#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/shader_reflection.h"

namespace {

using namespace platform;

// A vertex shader with every kind of constant the renderer meets and three inputs.
shader_code_layout_t full_layout() {
    // The float constants fill registers without overlap: the matrix takes 0 to 3, the lights 4 to
    // 11 and the fog 12. Tests elsewhere rely on the six constants, three inputs and three filler
    // instructions set here, so changing them shifts the expected numbers.
    shader_code_layout_t s;
    s.creator = "test compiler 1.0";
    shader_layout_constant_t matrix{"worldMtx", register_set::float4, 0, 4, parameter_class::matrix_columns,
                                  parameter_type::float_, 4, 4, 1, {}};
    shader_layout_constant_t lights{"light_positions", register_set::float4, 4, 8, parameter_class::vector,
                                  parameter_type::float_, 1, 4, 8, {}};
    shader_layout_constant_t sampler{"QOR_TEXTURE_DIFFUSE", register_set::sampler, 2, 1, parameter_class::object,
                                   parameter_type::sampler2d, 1, 1, 1, {}};
    // The one constant with a default value, which the read-back test looks for by name.
    shader_layout_constant_t fog{"fog_default", register_set::float4, 12, 1, parameter_class::vector,
                               parameter_type::float_, 1, 4, 1, shader_default_floats({1.0f, 2.0f, 3.0f, 4.0f})};
    shader_layout_constant_t flag{"use_fog", register_set::bool_, 3, 1, parameter_class::scalar, parameter_type::bool_,
                                1, 1, 1, {}};
    shader_layout_constant_t loops{"loop_count", register_set::int4, 1, 1, parameter_class::vector,
                                   parameter_type::int_, 1, 4, 1, {}};
    s.constants = {matrix, lights, sampler, fog, flag, loops};
    // The second input has usage index 1, so a reader that drops the index is noticed.
    s.inputs = {{gpu_declusage::position, 0, 0}, {gpu_declusage::texcoord, 1, 1}, {gpu_declusage::color, 0, 2}};
    s.filler_instructions = 3;
    return s;
}

TEST(ShaderBytecode, TheConstantTableReadsBackEveryKindOfConstant) {
    const std::vector<uint8_t> code = shader_code_write(full_layout());
    shader_constant_table_t* table = nullptr;
    ASSERT_EQ(get_shader_constant_table(code.data(), code.size(), &table), gpu_ok);
    shader_constant_table_desc_t desc;
    ASSERT_EQ(table->get_desc(&desc), gpu_ok);
    EXPECT_EQ(desc.constants, 6u);
    EXPECT_STREQ(desc.creator, "test compiler 1.0");
    EXPECT_EQ(desc.version, 0xFFFE0300u);
    // A lower bound: a header of 28 bytes, then for each of the six constants a record of 20 and a
    // type description of 16, 244 in all. Names, the creator text and the default come on top.
    EXPECT_GE(table->get_buffer_size(), 28u + 6 * 36);

    const struct {
        const char* name;
        uint32_t set, index, count, bytes;
        bool has_default;
    } expected[] = {
        {"worldMtx", register_set::float4, 0, 4, 64, false},
        {"light_positions", register_set::float4, 4, 8, 128, false},
        {"QOR_TEXTURE_DIFFUSE", register_set::sampler, 2, 1, 4, false},
        {"fog_default", register_set::float4, 12, 1, 16, true},
        {"use_fog", register_set::bool_, 3, 1, 4, false},
        {"loop_count", register_set::int4, 1, 1, 16, false},
    };
    // Constants come back in the order the layout lists them, so the index serves both the table
    // and the expected rows.
    for (uint32_t j = 0; j < 6; ++j) {
        shader_constant_handle h = table->get_constant(nullptr, j);
        ASSERT_NE(h, nullptr);
        shader_constant_desc_t d;
        // Goes in as the room for descriptions and comes back as the number written.
        uint32_t n = 1;
        ASSERT_EQ(table->get_constant_desc(h, &d, &n), gpu_ok);
        EXPECT_EQ(n, 1u);
        EXPECT_STREQ(d.name, expected[j].name);
        EXPECT_EQ(d.register_set, expected[j].set) << d.name;
        EXPECT_EQ(d.register_index, expected[j].index) << d.name;
        EXPECT_EQ(d.register_count, expected[j].count) << d.name;
        // Sizes are rows * columns * elements * 4 bytes: the matrix has 4 * 4 * 1 * 4 = 64 and the
        // lights 1 * 4 * 8 * 4 = 128. The sampler counts as a single 4-byte value.
        EXPECT_EQ(d.bytes, expected[j].bytes) << d.name;
        EXPECT_EQ(d.default_value != nullptr, expected[j].has_default) << d.name;
    }
    shader_constant_desc_t d;
    ASSERT_EQ(table->get_constant_desc(table->get_constant_by_name(nullptr, "fog_default"), &d, nullptr), gpu_ok);
    float values[4];
    // The default is an untyped pointer into the table, so its four floats are copied out before
    // being read.
    std::memcpy(values, d.default_value, 16);
    EXPECT_EQ(values[2], 3.0f);
    ASSERT_EQ(table->get_constant_desc(table->get_constant(nullptr, 0), &d, nullptr), gpu_ok);
    EXPECT_EQ(d.parameter_class, parameter_class::matrix_columns);
    EXPECT_EQ(d.rows, 4u);
    EXPECT_EQ(d.columns, 4u);

    // Six constants have indices 0 to 5, so 6 is the first one past the end.
    EXPECT_EQ(table->get_constant(nullptr, 6), nullptr);
    EXPECT_EQ(table->get_constant(table->get_constant(nullptr, 0), 0), nullptr); // no structure members
    EXPECT_EQ(table->get_constant_by_name(nullptr, "missing"), nullptr);
    EXPECT_EQ(table->get_constant_desc(nullptr, &d, nullptr), gpu_err_invalid_call);
    // The address of a local is a valid pointer but no handle of this table, so the table has to
    // recognise its own handles instead of following what it is given.
    const int foreign = 0;
    EXPECT_EQ(table->get_constant_desc(&foreign, &d, nullptr), gpu_err_invalid_call);
    // The table starts with one reference, held by the caller. The last release returns 0, after
    // which neither the table nor names and defaults read from it may be used.
    EXPECT_EQ(table->add_ref(), 2u);
    EXPECT_EQ(table->release(), 1u);
    EXPECT_EQ(table->release(), 0u);
}

TEST(ShaderBytecode, InputSemanticsAreTheInputDeclarationsInOrder) {
    const std::vector<uint8_t> code = shader_code_write(full_layout());
    uint32_t count = 0;
    // With no array given, the call just reports how many inputs there are.
    ASSERT_EQ(get_shader_input_semantics(code.data(), code.size(), nullptr, &count), gpu_ok);
    EXPECT_EQ(count, 3u);
    shader_semantic_t s[64];
    count = 64;
    ASSERT_EQ(get_shader_input_semantics(code.data(), code.size(), s, &count), gpu_ok);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(s[0].usage, gpu_declusage::position);
    EXPECT_EQ(s[0].usage_index, 0u);
    EXPECT_EQ(s[1].usage, gpu_declusage::texcoord);
    EXPECT_EQ(s[1].usage_index, 1u);
    EXPECT_EQ(s[2].usage, gpu_declusage::color);
    // Two places for three inputs: the call fails as a whole instead of returning the first two.
    count = 2;
    EXPECT_EQ(get_shader_input_semantics(code.data(), code.size(), s, &count), gpu_err_invalid_call);

    // Pixel shaders declare inputs the same way; shader model 1 code is walked without lengths.
    shader_code_layout_t ps = full_layout();
    ps.vertex = false;
    ps.inputs = {{gpu_declusage::texcoord, 3, 0}};
    const std::vector<uint8_t> pixel = shader_code_write(ps);
    count = 64;
    ASSERT_EQ(get_shader_input_semantics(pixel.data(), pixel.size(), s, &count), gpu_ok);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(s[0].usage_index, 3u);
    shader_code_layout_t old = full_layout();
    old.major = 1;
    old.minor = 1;
    const std::vector<uint8_t> v11 = shader_code_write(old);
    shader_code_t walked;
    ASSERT_TRUE(shader_code_read(v11.data(), v11.size(), walked));
    // Three input declarations and three filler instructions make six. The sampler constant adds
    // none, since model 1 code does not declare samplers.
    EXPECT_EQ(walked.instructions.size(), 6u);
    // The walk must end exactly at the last byte, at 4 bytes a token; a wrong guess at one
    // instruction's length would shift this.
    EXPECT_EQ(walked.tokens * 4, v11.size());
    count = 64;
    ASSERT_EQ(get_shader_input_semantics(v11.data(), v11.size(), s, &count), gpu_ok);
    EXPECT_EQ(count, 3u);
}

// Two cases a caller must tell apart: code with no table gives "not found" and a null pointer,
// while a table holding no constants is a success with a count of 0.
TEST(ShaderBytecode, CodeWithoutATableHasNone) {
    shader_code_layout_t code_layout = full_layout();
    code_layout.constant_table = false;
    const std::vector<uint8_t> code = shader_code_write(code_layout);
    shader_constant_table_t* table = nullptr;
    EXPECT_EQ(get_shader_constant_table(code.data(), code.size(), &table), gpu_err_not_found);
    EXPECT_EQ(table, nullptr);
    code_layout.constant_table = true;
    code_layout.constants.clear();
    const std::vector<uint8_t> empty = shader_code_write(code_layout);
    ASSERT_EQ(get_shader_constant_table(empty.data(), empty.size(), &table), gpu_ok);
    shader_constant_table_desc_t desc;
    table->get_desc(&desc);
    EXPECT_EQ(desc.constants, 0u);
    table->release();
}

// Patches a 32-bit word of the code.
std::vector<uint8_t> patched(std::vector<uint8_t> code, size_t at, uint32_t value) {
    std::memcpy(code.data() + at, &value, 4);
    return code;
}

uint32_t word(const std::vector<uint8_t>& code, size_t at) {
    // Copied byte by byte because the position in a byte vector need not suit a direct 32-bit
    // read.
    uint32_t v;
    std::memcpy(&v, code.data() + at, 4);
    return v;
}

// Only a default value occupies bytes of the table: the engine's skinning constant (float4x4 x 50,
// 3,200 bytes) sits in a table of about a hundred bytes, and a default must lie inside it.
TEST(ShaderBytecode, AConstantIsBoundedByWhatTheTableStores) {
    shader_code_layout_t skinned;
    // Fifty 4x4 matrices take 50 * 4 = 200 registers and 50 * 16 * 4 = 3200 bytes, though the
    // table stores no value for them.
    skinned.constants = {{"bone_matrices", register_set::float4, 4, 200, parameter_class::matrix_columns,
                          parameter_type::float_, 4, 4, 50, {}}};
    const std::vector<uint8_t> code = shader_code_write(skinned);
    shader_constant_table_data_t data;
    bool found = false;
    shader_read_error_t error;
    ASSERT_TRUE(shader_constant_table_read(code.data(), code.size(), data, found, &error)) << error.reason;
    EXPECT_LT(data.block.size(), 3200u);
    ASSERT_EQ(data.constants.size(), 1u);
    EXPECT_EQ(data.constants[0].bytes, 3200u);
    EXPECT_EQ(data.constants[0].register_count, 200u);
    EXPECT_FALSE(data.constants[0].has_default);

    // A size past 32 bits, and a default that does not fit the table, are damage.
    const size_t block = 12;
    // Offsets in the table count from the start of its header. The header is 28 bytes, and the
    // first record keeps the offset of its type description at byte 12.
    const size_t type_info = block + word(code, block + 28 + 12);
    shader_code_layout_t huge = skinned;
    // 65535 * 65535 * 65535 * 4 is about 1.1e15, far past 32 bits. A product kept in 32 bits would
    // wrap to a harmless-looking size. The names and counts are unchanged, so the offset worked
    // out above still applies.
    huge.constants[0].rows = huge.constants[0].columns = huge.constants[0].elements = 0xFFFF;
    const std::vector<uint8_t> huge_code = shader_code_write(huge);
    EXPECT_FALSE(shader_constant_table_read(huge_code.data(), huge_code.size(), data, found, &error));
    EXPECT_EQ(error.offset, type_info);
    EXPECT_EQ(error.reason, "constant size past 32 bits");
    shader_code_layout_t with_default = skinned;
    // Sixteen bytes of default for a constant of 3200: reading the whole constant would run off
    // the table. The error points at the record's default field, at 12 + 28 + 16 = 56.
    with_default.constants[0].default_value = shader_default_floats({1, 2, 3, 4});
    const std::vector<uint8_t> short_default = shader_code_write(with_default);
    EXPECT_FALSE(shader_constant_table_read(short_default.data(), short_default.size(), data, found, &error));
    EXPECT_EQ(error.offset, block + 28 + 16);
    EXPECT_EQ(error.reason, "default value outside the table");
    // Grown to the constant's full size, the default fits and the same layout is accepted.
    with_default.constants[0].default_value.resize(3200);
    const std::vector<uint8_t> whole_default = shader_code_write(with_default);
    EXPECT_TRUE(shader_constant_table_read(whole_default.data(), whole_default.size(), data, found, &error));
}

// Sampler constants are declared in the code as compilers declare them, and read back from it.
TEST(ShaderBytecode, SamplerRegistersAreTheSamplerDeclarations) {
    shader_code_layout_t layout = full_layout();
    // Two registers from s14 cover s14 and s15, the last ones allowed. With s2 from the shared
    // layout the mask is 0xC004.
    layout.constants.push_back({"QOR_TEXTURE_NORMAL", register_set::sampler, 14, 2, parameter_class::object,
                                parameter_type::sampler2d, 1, 1, 1, {}});
    const std::vector<uint8_t> code = shader_code_write(layout);
    uint32_t mask = 0;
    ASSERT_TRUE(shader_sampler_registers_read(code.data(), code.size(), mask));
    EXPECT_EQ(mask, 1u << 2 | 1u << 14 | 1u << 15);
    std::vector<shader_semantic_t> inputs;
    ASSERT_TRUE(shader_input_semantics_read(code.data(), code.size(), inputs));
    EXPECT_EQ(inputs.size(), 3u) << "sampler declarations are not inputs";

    layout.constants.back().register_count = 3; // s14 to s16
    const std::vector<uint8_t> past = shader_code_write(layout);
    shader_read_error_t error;
    EXPECT_FALSE(shader_sampler_registers_read(past.data(), past.size(), mask, &error));
    EXPECT_EQ(error.reason, "sampler register past 15");
    layout.major = 1; // no declarations before shader model 2
    const std::vector<uint8_t> old = shader_code_write(layout);
    // The layout still asks for s16, but no declaration is written for model 1, so the read
    // succeeds. The mask is set to 0 and does not keep the bits of the earlier read.
    ASSERT_TRUE(shader_sampler_registers_read(old.data(), old.size(), mask));
    EXPECT_EQ(mask, 0u);
}

// Each row spoils one word of good code and names the byte offset the error must carry. That is
// the place of the faulty field, not the place it points to; a record area that runs outside is
// reported at the count.
TEST(ShaderBytecode, DamageIsReportedWhereItIs) {
    const std::vector<uint8_t> code = shader_code_write(full_layout());
    const size_t block = 12; // version, comment token, 'CTAB'
    const uint32_t info = word(code, block + 16);
    const size_t first_record = block + info;
    // The upper half of the comment token holds the comment's length in words.
    const size_t comment_words = word(code, 4) >> 16;
    // Skips the version and comment tokens, 8 bytes, and then the comment itself.
    const size_t first_instruction = 8 + comment_words * 4;
    // Some values sit just at the edge. The table is 4 bytes shorter than the comment, which also
    // holds the tag, so a record offset of the comment's full length lies 4 bytes past the end. A
    // default placed 8 bytes before the comment's length leaves 4 bytes for a matrix that needs
    // 64. The row on the last word replaces the end token with an instruction claiming 15 more
    // words.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t offset;
    } rows[] = {
        {"empty", {}, 0},
        {"not a version", patched(code, 0, 0x12345678), 0},
        {"version 4", patched(code, 0, 0xFFFE0400), 0},
        {"comment too long", patched(code, 4, 0xFFFE | 0x7FFF0000u), 4},
        {"creator outside", patched(code, block + 4, 0x7FFFFFFF), block + 4},
        {"count too large", patched(code, block + 12, 0x40000000), block + 12},
        {"records outside", patched(code, block + 16, uint32_t(comment_words * 4)), block + 12},
        {"target outside", patched(code, block + 24, 0xFFFFFF00), block + 24},
        {"name outside", patched(code, first_record, 0x00FFFFFF), first_record},
        {"register set 4", patched(code, first_record + 4, word(code, first_record + 4) | 4), first_record + 4},
        {"type outside", patched(code, first_record + 12, 0xFFFFFFF0), first_record + 12},
        {"default outside", patched(code, first_record + 16, uint32_t(comment_words * 4 - 8)), first_record + 16},
        {"instruction past the end", patched(code, code.size() - 4, 0x0F000001), code.size() - 4},
        {"not an instruction", patched(code, first_instruction, 0x80000001), first_instruction},
    };
    // An empty vector may give a null pointer; a real address makes this row test a size of zero
    // instead.
    static const uint8_t nothing = 0;
    for (const auto& r : rows) {
        const uint8_t* bytes = r.bytes.empty() ? &nothing : r.bytes.data();
        shader_constant_table_data_t data;
        bool found = false;
        shader_read_error_t error;
        EXPECT_FALSE(shader_constant_table_read(bytes, r.bytes.size(), data, found, &error)) << r.what;
        EXPECT_EQ(error.offset, r.offset) << r.what << ": " << error.reason;
        EXPECT_FALSE(error.reason.empty());
        shader_constant_table_t* table = nullptr;
        // The same bytes through the public call: the detailed reason is folded into one error
        // code and no table is handed out.
        const gpu_result result = get_shader_constant_table(bytes, r.bytes.size(), &table);
        EXPECT_TRUE(result == gpu_err_invalid_data) << r.what;
        EXPECT_EQ(table, nullptr);
    }

    // Inputs: an unknown usage, and more than 64 declarations.
    std::vector<uint8_t> bad_usage = code;
    // The first instruction declares an input, and the word after its opcode holds the usage.
    const size_t usage_token = first_instruction + 4;
    bad_usage = patched(bad_usage, usage_token, 0x80000000u | 14);
    std::vector<shader_semantic_t> found;
    shader_read_error_t error;
    EXPECT_FALSE(shader_input_semantics_read(bad_usage.data(), bad_usage.size(), found, &error));
    EXPECT_EQ(error.offset, usage_token);
    shader_code_layout_t many = full_layout();
    many.inputs.clear();
    // Each input gets a different pair of usage and index, the last being 4 and 6, so the refusal
    // comes from the number of inputs and not from a repeated one.
    for (int i = 0; i < 65; ++i)
        many.inputs.push_back({uint8_t(i % 10), uint8_t(i / 10), uint16_t(i)});
    const std::vector<uint8_t> crowded = shader_code_write(many);
    uint32_t count = 0;
    EXPECT_EQ(get_shader_input_semantics(crowded.data(), crowded.size(), nullptr, &count), gpu_err_invalid_data);
    // With one taken away, 64 remain, and the limit itself is accepted.
    many.inputs.pop_back();
    const std::vector<uint8_t> full = shader_code_write(many);
    EXPECT_EQ(get_shader_input_semantics(full.data(), full.size(), nullptr, &count), gpu_ok);
    EXPECT_EQ(count, 64u);
}

// Every cut and every flipped byte: the readers fail or give what lies inside the bytes, under
// the sanitizers, and never read past the end.
TEST(ShaderBytecode, EveryTruncationAndFlippedByteIsHandled) {
    const std::vector<uint8_t> code = shader_code_write(full_layout());
    for (size_t n = 0; n < code.size(); ++n) {
        // An exact copy, so a read past n is a read past the allocation.
        std::vector<uint8_t> cut(code.begin(), code.begin() + long(n));
        shader_code_t walked;
        EXPECT_FALSE(shader_code_read(cut.data(), cut.size(), walked)) << n; // the end token is last
        shader_constant_table_t* table = nullptr;
        // A cut may leave the table whole and lose just the instructions after it; that must fail
        // too.
        EXPECT_TRUE(gpu_failed(get_shader_constant_table(cut.data(), cut.size(), &table))) << n;
        uint32_t count = 0;
        EXPECT_TRUE(gpu_failed(get_shader_input_semantics(cut.data(), cut.size(), nullptr, &count))) << n;
    }
    // Counts the damaged copies whose table still reads. Were it 0, the checks inside the loop
    // would never have run and the test would pass without proving anything.
    int accepted = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        // Flips the lowest bit, the highest bit and all eight, which gives small steps, large
        // jumps and inverted values in each field.
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> damaged = code;
            damaged[i] ^= flip;
            shader_constant_table_t* table = nullptr;
            if (gpu_succeeded(get_shader_constant_table(damaged.data(), damaged.size(), &table))) {
                ++accepted;
                shader_constant_table_desc_t desc;
                table->get_desc(&desc);
                // A table that was accepted has to be usable throughout, so each constant it
                // claims is looked up and described.
                for (uint32_t j = 0; j < desc.constants; ++j) {
                    shader_constant_desc_t d;
                    ASSERT_EQ(table->get_constant_desc(table->get_constant(nullptr, j), &d, nullptr), gpu_ok);
                    const auto* base = static_cast<const uint8_t*>(table->get_buffer_pointer());
                    // A name without its terminator inside the table would make this scan run on
                    // past it.
                    EXPECT_LT(std::strlen(d.name), table->get_buffer_size());
                    // The end of the default is checked with the size the description reports,
                    // since a caller would copy that many bytes.
                    if (d.default_value) {
                        EXPECT_LE(static_cast<const uint8_t*>(d.default_value) + d.bytes,
                                  base + table->get_buffer_size());
                    }
                }
                table->release();
            }
            shader_semantic_t s[64];
            uint32_t count = 64;
            if (gpu_succeeded(get_shader_input_semantics(damaged.data(), damaged.size(), s, &count))) {
                // The count may be altered by the damage but must not exceed the 64 places
                // offered.
                EXPECT_LE(count, 64u);
            }
        }
    }
    EXPECT_GT(accepted, 0); // flips inside names and values leave a readable table
}

// A buffer is created with one reference, which the caller gives back by release.
TEST(DataBuffer, HoldsZeroedBytesOfItsSize) {
    data_buffer_t* b = nullptr;
    ASSERT_EQ(create_buffer(100, &b), gpu_ok);
    EXPECT_EQ(b->get_buffer_size(), 100u);
    const auto* p = static_cast<const uint8_t*>(b->get_buffer_pointer());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0);
    EXPECT_EQ(b->add_ref(), 2u);
    EXPECT_EQ(b->release(), 1u);
    EXPECT_EQ(b->release(), 0u);
    // A size of zero is a valid buffer, which still has to be released.
    ASSERT_EQ(create_buffer(0, &b), gpu_ok);
    EXPECT_EQ(b->get_buffer_size(), 0u);
    b->release();
    // Without a place to store the buffer the call is refused.
    EXPECT_EQ(create_buffer(4, nullptr), gpu_err_invalid_call);
}

} // namespace
