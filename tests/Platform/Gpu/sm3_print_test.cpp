// The decoder, the printer and the assembler agree on every instruction form: printed programs read
// back to the same tokens, and the translator takes every form.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Gpu/sm3_assemble.h"
#include "Platform/Gpu/sm3_decode.h"
#include "Platform/Gpu/sm3_print.h"
#include "Platform/Gpu/sm3_translate.h"
#include "sm3_forms.h"

using namespace platform;

namespace {

std::vector<uint8_t> assemble_forms(const std::string& text) {
    std::vector<uint8_t> code;
    sm3_assembly_error_t error;
    EXPECT_TRUE(sm3_assemble(text, code, &error)) << error.line << ": " << error.reason;
    return code;
}

std::vector<uint32_t> encoded(const sm3::program_t& program) {
    std::vector<uint32_t> tokens;
    for (const sm3::instruction_t& ins : program.instructions)
        sm3::encode(ins, tokens);
    return tokens;
}

} // namespace

TEST(Sm3Print, EveryFormPrintsAsWrittenAndReadsBackToItsTokens) {
    for (const char* text : {sm3_forms::vertex, sm3_forms::pixel}) {
        const std::vector<uint8_t> code = assemble_forms(text);
        sm3::program_t program;
        sm3::decode_error_t error;
        ASSERT_TRUE(sm3::decode(code.data(), code.size(), program, &error)) << error.offset << ": " << error.reason;
        // Encoding the decoded instructions gives the assembler's words.
        const size_t table_words = code.size() / 4 - 1 - encoded(program).size() - 1;
        std::vector<uint32_t> words(code.size() / 4);
        std::memcpy(words.data(), code.data(), code.size());
        EXPECT_EQ(encoded(program), std::vector<uint32_t>(words.begin() + 1 + ptrdiff_t(table_words), words.end() - 1));
        // The printed program is the text, and assembles to the same instructions.
        const std::string printed = sm3::print_program(program);
        EXPECT_EQ(printed, text);
        sm3::program_t again;
        const std::vector<uint8_t> reassembled = assemble_forms(printed);
        ASSERT_TRUE(sm3::decode(reassembled.data(), reassembled.size(), again));
        EXPECT_EQ(encoded(again), encoded(program));

        sm3_translation_t translation;
        std::string why;
        EXPECT_TRUE(sm3_translate(code.data(), code.size(), translation, why)) << why;
    }
}

// Words the decoder does not take: parameters short of or past an instruction's form, a declaration
// cut short, an instruction shader model 3 has not.
TEST(Sm3Print, DecodingRefusesWhatNoFormHas) {
    const struct {
        std::vector<uint32_t> tokens;
        const char* reason;
    } cases[] = {
        {{0x02000002, 0x800F0000, 0x80E40000}, "fewer parameters than its form takes"},
        {{0x04000001, 0x800F0000, 0x80E40000, 0x80E40000, 0x80E40000}, "mov with more parameters than its form takes"},
        {{0x0100001F, 0x80000000}, "a declaration of other than its two words"},
        {{0x02000001, 0x800F0000, 0x00E40000}, "a parameter token without its top bit"},
        {{0x02000001, 0x800F0000, 0xA0E42000}, "a relative address cut short"},
        {{0x02000040, 0x800F0000, 0x80E40000}, "instruction 64, which shader model 3 has not"},
    };
    for (const auto& c : cases) {
        sm3::instruction_t ins;
        std::string reason;
        EXPECT_FALSE(sm3::decode_instruction(c.tokens.data(), uint32_t(c.tokens.size() - 1), ins, reason));
        EXPECT_EQ(reason, c.reason);
    }
}
